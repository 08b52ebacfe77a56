// The registry writer, the edition switches and UTxGUID.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "qzcontrol.h"
#include "qziid.h"
#include "utxatomicfile.h"
#include "utxguid.h"
#include "utxpath.h"
#include "utxpref_reg.h"
#include "utxutil.h"

namespace {

const wchar_t kBase[] = L"Software\\QzUtilitiesTest";

// A null value name reads the key's default value. Any failure gives "<absent>": a missing key or
// value, a type other than string, or text too long for the buffer. The size passed in counts
// bytes, not characters.
std::wstring ReadDefault(const std::wstring& key) {
  WCHAR data[256] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, &type, data, &size) != ERROR_SUCCESS)
    return L"<absent>";
  return data;
}

// Any failure to open counts as missing, so a key that exists but cannot be read also gives false.
bool KeyExists(const std::wstring& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

class PrefReg : public ::testing::Test {
 protected:
  // The child goes first because a key that still has a child is not deleted. Deleting a missing
  // key succeeds, so this also suits tests that created nothing or cleaned up themselves.
  void TearDown() override {
    UTxPref_Reg::DeleteKey(HKEY_CURRENT_USER, child_.c_str());
    UTxPref_Reg::DeleteKey(HKEY_CURRENT_USER, kBase);
  }
  std::wstring child_ = std::wstring(kBase) + L"\\Child";
};

TEST_F(PrefReg, CreateWriteCloseAndDeleteChildrenFirst) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(ERROR_SUCCESS, UTxPref_Reg::CreateKey(HKEY_CURRENT_USER, child_.c_str(), &key, &disposition));
  EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
  // A null name writes the default value, which the log shows as @.
  EXPECT_EQ(ERROR_SUCCESS, UTxPref_Reg::Write(key, nullptr, L"child data"));
  // Empty text is valid data, not a request to delete; its log line ends after the equals sign.
  EXPECT_EQ(ERROR_SUCCESS, UTxPref_Reg::Write(key, L"Named", L""));
  EXPECT_EQ(ERROR_SUCCESS, UTxPref_Reg::CloseKey(key));
  EXPECT_EQ(L"child data", ReadDefault(child_));

  // Opening an existing key again is no creation, and the data stays until overwritten.
  ASSERT_EQ(ERROR_SUCCESS, UTxPref_Reg::CreateKey(HKEY_CURRENT_USER, child_.c_str(), &key, &disposition));
  EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
  EXPECT_EQ(ERROR_SUCCESS, UTxPref_Reg::CloseKey(key));

  EXPECT_NE(ERROR_SUCCESS, UTxPref_Reg::DeleteKey(HKEY_CURRENT_USER, kBase));  // still has a child
  EXPECT_TRUE(KeyExists(kBase));
  EXPECT_EQ(ERROR_SUCCESS, UTxPref_Reg::DeleteKey(HKEY_CURRENT_USER, child_.c_str()));
  EXPECT_EQ(ERROR_SUCCESS, UTxPref_Reg::DeleteKey(HKEY_CURRENT_USER, kBase));
  EXPECT_FALSE(KeyExists(kBase));

  // Opening an existing key is logged as a create as well, hence two create lines. The refused
  // delete of the base key leaves no entry, and neither do closing and reading.
  const std::vector<std::string> log = {
      "create Software\\QzUtilitiesTest\\Child", "write Software\\QzUtilitiesTest\\Child @ = child data",
      "write Software\\QzUtilitiesTest\\Child Named = ", "create Software\\QzUtilitiesTest\\Child",
      "delete Software\\QzUtilitiesTest\\Child", "delete Software\\QzUtilitiesTest"};
  EXPECT_EQ(log, QzControl::LogEntries("UTxPref_Reg"));
}

TEST_F(PrefReg, DeletingAMissingKeyCountsAsDone) {
  // The parent "Never" is missing too, so the whole path may be absent and the delete still
  // succeeds.
  EXPECT_EQ(ERROR_SUCCESS, UTxPref_Reg::DeleteKey(HKEY_CURRENT_USER, L"Software\\QzUtilitiesTest\\Never\\There"));
}

TEST_F(PrefReg, BadArgumentsAreRefused) {
  // Starts non-null to show that a refused CreateKey clears the handle, so a caller cannot go on
  // to use a stale one.
  HKEY key = reinterpret_cast<HKEY>(0x1);
  EXPECT_EQ(ERROR_INVALID_PARAMETER, UTxPref_Reg::CreateKey(HKEY_CURRENT_USER, nullptr, &key, nullptr));
  EXPECT_EQ(nullptr, key);
  EXPECT_EQ(ERROR_INVALID_PARAMETER, UTxPref_Reg::CreateKey(HKEY_CURRENT_USER, kBase, nullptr, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, UTxPref_Reg::Write(nullptr, nullptr, L"x"));
  // In the registry functions an empty subkey stands for the root key itself, so it must not reach
  // a delete.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, UTxPref_Reg::DeleteKey(HKEY_CURRENT_USER, L""));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, UTxPref_Reg::DeleteKey(HKEY_CURRENT_USER, nullptr));
  // The calls that named the base key were refused before they could create it.
  EXPECT_FALSE(KeyExists(kBase));
}

TEST_F(PrefReg, FaultPointsFailOneNamedKey) {
  const std::string path = "Software\\QzUtilitiesTest\\Child";
  // The key's path is part of the fault name, so the fault waits for this key and calls on others
  // pass it by.
  QzControl::FailNext("UTxPref_Reg.CreateKey:" + path, 1, ERROR_ACCESS_DENIED);
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED, UTxPref_Reg::CreateKey(HKEY_CURRENT_USER, child_.c_str(), &key, nullptr));
  EXPECT_FALSE(KeyExists(child_));
  // Other keys are not affected.
  ASSERT_EQ(ERROR_SUCCESS, UTxPref_Reg::CreateKey(HKEY_CURRENT_USER, kBase, &key, nullptr));
  EXPECT_EQ(ERROR_SUCCESS, UTxPref_Reg::CloseKey(key));

  ASSERT_EQ(ERROR_SUCCESS, UTxPref_Reg::CreateKey(HKEY_CURRENT_USER, child_.c_str(), &key, nullptr));
  QzControl::FailNext("UTxPref_Reg.Write:" + path, 1, ERROR_WRITE_FAULT);
  // The failed write leaves the handle open, so it still has to be closed; the default value was
  // never set.
  EXPECT_EQ(ERROR_WRITE_FAULT, UTxPref_Reg::Write(key, nullptr, L"lost"));
  EXPECT_EQ(ERROR_SUCCESS, UTxPref_Reg::CloseKey(key));
  EXPECT_EQ(L"<absent>", ReadDefault(child_));

  // Armed for one call, so it is used up here and TearDown can delete the same key.
  QzControl::FailNext("UTxPref_Reg.DeleteKey:" + path, 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(ERROR_ACCESS_DENIED, UTxPref_Reg::DeleteKey(HKEY_CURRENT_USER, child_.c_str()));
  EXPECT_TRUE(KeyExists(child_));
}

// Unset, empty and "0" mean off, while "1" and "yes" mean on. Each variable may switch its own
// edition only, so the other one is checked in every row.
TEST(UTxUtilEditions, SwitchedByTheEnvironmentOffByDefault) {
  struct Case {
    const char* value;  // null: unset
    bool on;
  };
  const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const char* name : {"TALMARIS_EDITION_OEM", "TALMARIS_EDITION_X"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + "=" + (c.value ? c.value : "<unset>"));
      // setenv needs a real string, so the null row removes the variable instead.
      if (c.value)
        setenv(name, c.value, 1);
      else
        unsetenv(name);
      bool oem = std::string(name) == "TALMARIS_EDITION_OEM";
      EXPECT_EQ(oem && c.on, UTxUtil::IsTalmarisOEM());
      EXPECT_EQ(!oem && c.on, UTxUtil::IsTalmarisX());
    }
    // Keeps the last "yes" from leaking into the rounds of the other variable and into later
    // tests.
    unsetenv(name);
  }
}

TEST(UTxUtilLoader, RefusesEmptyNamesAndRemembersNothingThatFailed) {
  EXPECT_EQ(nullptr, UTxUtil::LoadModule(nullptr));
  EXPECT_EQ(nullptr, UTxUtil::LoadModule(L""));
  // A failed load must not be stored; otherwise FreeLibraries would log a release for it below.
  EXPECT_EQ(nullptr, UTxUtil::LoadModule(L"/nonexistent/libQzNothing.so"));
  UTxUtil::FreeLibraries();
  EXPECT_TRUE(QzControl::LogEntries("utilities.libraries").empty());
}

TEST(UTxGUIDValue, NilByDefaultAndOrderedByBytes) {
  const GUID a = {0x00000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  const GUID b = {0x00000002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  EXPECT_TRUE(UTxGUID().IsNil());
  EXPECT_EQ(UTxGUID::Nil(), UTxGUID(GUID_NULL));
  EXPECT_FALSE(UTxGUID(a).IsNil());
  EXPECT_EQ(UTxGUID(a), UTxGUID(a));
  EXPECT_NE(UTxGUID(a), UTxGUID(b));
  EXPECT_TRUE(UTxGUID() < UTxGUID(a));
  EXPECT_TRUE(UTxGUID(a) < UTxGUID(b));
  // The order of QzGuidLess, so both can key the same maps.
  const GUID c = {0x00000100, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  // As numbers c is larger than a, but in little-endian memory c starts 00 01 and a starts 01 00,
  // so byte by byte c comes first. The pair would therefore reveal one comparison using numbers
  // while the other uses bytes.
  EXPECT_EQ(QzGuidLess()(c, a), UTxGUID(c) < UTxGUID(a));
  EXPECT_EQ(QzGuidLess()(a, c), UTxGUID(a) < UTxGUID(c));
  // The second a is equivalent to the first under the ordering, so the set drops it and keeps two,
  // with a as the smallest.
  std::set<UTxGUID> set = {UTxGUID(b), UTxGUID(a), UTxGUID(a)};
  EXPECT_EQ(2u, set.size());
  EXPECT_EQ(a, static_cast<const GUID&>(*set.begin()));
}

}  // namespace

// The documents the object database opens itself; a 2D-format file opens through its own support.
TEST(UTxPathDocuments, OnlyTheDatabasesOwnDocumentExtensions) {
  // The extension counts in either case and with a "<Large>" suffix behind it. In "/w.zpf/readme"
  // it belongs to a folder, so the file does not count.
  const struct {
    const wchar_t* path;
    bool document;
  } rows[] = {
      {L"/w/bolt.zpf", true},   {L"C:\\w\\FRAME.ZAF", true}, {L"/w/sheet.zdf", true},
      {L"/w/show.zxf", true},   {L"/w/frame.zaf<Large>", true}, {L"/w/plan.gzd", false},
      {L"/w/PLAN.GZD", false},  {L"/w/notes.txt", false},     {L"/w.zpf/readme", false},
      {L"/w/noextension", false},
  };
  for (const auto& row : rows) EXPECT_EQ(row.document, UTxPath::FileNameIsTalmarisDocument(row.path)) << row.path;
}

// What is already at a temporary name beside the file (a stale temporary file, a link planted to
// make the write land elsewhere) is left alone: the write takes a name of its own.
TEST(UTxAtomicFileWrite, LeavesWhatIsAtTheTemporaryNames) {
  namespace fs = std::filesystem;
  // The process id keeps parallel runs apart, and the removal below clears what an earlier run
  // with the same id left behind.
  const fs::path root = fs::temp_directory_path() / ("qz_atomic_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  // The stream is a temporary that closes at the end of the statement, so the text is written out
  // before the next step looks at the file.
  auto put = [](const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
  auto get = [](const fs::path& path) {
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
  };
  const fs::path file = root / "words.cus";
  put(file, "old");
  put(root / "victim", "victim");
  // A write that opened this name would follow the link and overwrite "victim", which is why that
  // file's text is checked afterwards.
  fs::create_symlink(root / "victim", root / "words.cus.tmp");
  put(root / "words.cus.1.tmp", "stale");
  EXPECT_EQ(S_OK, UTxAtomicFile::Write(file, "new", "Test.Write"));
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ("new", get(file));
  EXPECT_EQ("victim", get(root / "victim"));
  EXPECT_TRUE(fs::is_symlink(root / "words.cus.tmp"));
  EXPECT_EQ("stale", get(root / "words.cus.1.tmp"));
  // No further temporary file stays behind after a successful write.
  EXPECT_FALSE(fs::exists(root / "words.cus.2.tmp"));
  // Every name taken: the write fails and the file stays as it was.
  for (int n = 2; n < 16; ++n) put(root / ("words.cus." + std::to_string(n) + ".tmp"), "taken");
  // With the link, the stale file and the loop above, ".tmp" and ".1.tmp" to ".15.tmp" are all
  // taken. Write finds no free name and gives up before touching the file.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), UTxAtomicFile::Write(file, "newer", "Test.Write"));
  EXPECT_EQ("new", get(file));
  fs::remove_all(root);
}

// The markers are filled in one pass over the template. Replacing one after another would go wrong
// for the arguments "%2" and "%1": the first step gives "%2 (%2)" and the second "%1 (%1)", where
// "%2 (%1)" is expected.
TEST(UTxUtilMessages, ArgumentsReplaceTheirMarkersInOrderOnce) {
  using UTxMessages::kDriverVersion;
  EXPECT_EQ(L"Driver version: 31.0 (today)", UTxUtil::LoadUTxMessageN(kDriverVersion, {L"31.0", L"today"}));
  // An argument's own text is not searched again; a marker without an argument stays.
  EXPECT_EQ(L"Driver version: %2 (%1)", UTxUtil::LoadUTxMessageN(kDriverVersion, {L"%2", L"%1"}));
  EXPECT_EQ(L"Driver version: 1 (%2)", UTxUtil::LoadUTxMessageN(kDriverVersion, {L"1"}));
  // An unknown message id gives empty text, and its arguments are dropped.
  EXPECT_EQ(L"", UTxUtil::LoadUTxMessageN(0x1234, {L"x"}));
  // The setting outlives this test unless it is cleared, and later tests would then read German
  // messages.
  QzControl::SetSetting("UTxUtil.LanguageShort", "de");
  EXPECT_EQ(L"Farbtiefe: 8 Bit pro Pixel", UTxUtil::LoadUTxMessageN(UTxMessages::kDriverColorDepth, {L"8"}));
  QzControl::ClearSetting("UTxUtil.LanguageShort");
}

TEST(UTxPathFolders, OnlyExistingFolders) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qz_folder_exists";
  std::filesystem::create_directories(folder);
  // Writes one byte so that a real file exists; the temporary stream closes at once.
  std::ofstream(folder / "file").put('x');
  const std::wstring wide = folder.wstring();
  EXPECT_TRUE(UTxPath::FolderExists(wide));
  EXPECT_FALSE(UTxPath::FolderExists(wide + L"/file"));
  EXPECT_FALSE(UTxPath::FolderExists(wide + L"/missing"));
  EXPECT_FALSE(UTxPath::FolderExists(L""));
  // Proves the file is there, so FolderExists refused the same path above because it is no folder
  // and not because it is missing.
  EXPECT_TRUE(UTxPath(wide + L"/file").FileExists());
  std::error_code ec;
  // The overload with an error code does not throw for file system errors, so a failed clean-up
  // does not fail the test.
  std::filesystem::remove_all(folder, ec);
}
