// Self-registration: the per-user table row for row, the OEM edition, library paths that cannot
// be registered, a failure at any row, and the unregister walk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pandelimodule.h"
#include "qzcontrol.h"
#include "qztext.h"

namespace {

// The class id under which the table enters the application, with the command that starts it as a
// local server.
const std::wstring kApp = L"{F87D26AD-C724-4674-82EF-D8BE45BED31A}";
// The class id of the API server, whose InprocServer32 row holds the path of the library itself.
const std::wstring kServer = L"{55F1B0A8-BD32-4D29-AC92-AEE152425524}";
const std::wstring kClasses = L"Software\\Classes\\";

// The table with the published ids; data "-1" and "-3" stand for the two path markers.
struct Row {
  // The key path is relative to HKEY_CURRENT_USER, and the data is the key's default value.
  std::wstring key;
  std::wstring data;
};
// A parent key comes before its children, so walking the table backwards deletes children first.
// The tests pick rows by index: 6 is the server command and 10 the library path, which are rows 7
// and 11 in the 1-based count used for failures and deletes.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {kClasses + L"Talmaris.Application", L"Talmaris Application"},
      {kClasses + L"Talmaris.Application\\CLSID", kApp},
      {kClasses + L"Talmaris.Application\\CurVer", L"Talmaris.Application.1"},
      {kClasses + L"Talmaris.Application.1", L""},
      {kClasses + L"Talmaris.Application.1\\CLSID", kApp},
      {kClasses + L"CLSID\\" + kApp, L"Talmaris Application Object"},
      {kClasses + L"CLSID\\" + kApp + L"\\LocalServer32", L"-3"},
      {kClasses + L"CLSID\\" + kApp + L"\\ProgID", L"Talmaris.Application.1"},
      {kClasses + L"CLSID\\" + kApp + L"\\VersionIndependentProgID", L"Talmaris.Application"},
      {kClasses + L"CLSID\\" + kServer, L"Pandeli API Server"},
      {kClasses + L"CLSID\\" + kServer + L"\\InprocServer32", L"-1"},
  };
  return rows;
}

std::string Utf8(const std::wstring& text) { return QzText::ToUtf8(text); }

// Any failure to open the key counts as absent, not just a missing key.
bool KeyExists(const std::wstring& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// The marker text keeps a missing value apart from an empty one. Row 4 has empty data, so
// returning an empty string for both would hide a write that did not happen.
std::wstring ReadDefault(const std::wstring& key) {
  std::vector<WCHAR> data(1024);
  // The registry call takes the buffer size in bytes, not in characters.
  DWORD size = static_cast<DWORD>(data.size() * sizeof(WCHAR));
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, data.data(), &size) != ERROR_SUCCESS)
    return L"<absent>";
  return data.data();
}

// Keeps the log's order and picks the entries that begin with the verb. Callers pass it with its
// trailing space, so it matches as a whole word.
std::vector<std::string> Entries(const char* verb) {
  std::vector<std::string> out;
  for (const std::string& e : QzControl::LogEntries("UTxPref_Reg"))
    if (e.rfind(verb, 0) == 0) out.push_back(e);
  return out;
}

// Builds the delete entries of a backward walk: Deletes(11, 7) gives rows 11, 10, 9, 8 and 7, and
// Deletes(0, 1) gives an empty list, which is the case when nothing had been created.
std::vector<std::string> Deletes(int fromRow, int toRow) {  // 1-based, fromRow >= toRow
  std::vector<std::string> out;
  for (int r = fromRow; r >= toRow; --r) out.push_back("delete " + Utf8(Rows()[r - 1].key));
  return out;
}

std::string LibraryPath() {
  const char* bin = std::getenv("QZ_TEST_BIN");
  return std::string(bin ? bin : ".") + "/libPandeli.so";
}

// A stand-in for GetModuleFileNameW with its documented behaviour: a path that does not fit is cut
// to size - 1 characters, the result is size and the last error ERROR_INSUFFICIENT_BUFFER.
std::wstring g_fakePath;
bool g_fakeFails = false;
// Both records are filled by the fake during the call, so a test can check afterwards which module
// was asked for and which module state was current at that moment.
HMODULE g_askedFor = nullptr;
AFX_MODULE_STATE* g_stateDuringCall = nullptr;

DWORD WINAPI FakeModuleFileName(HMODULE module, LPWSTR fileName, DWORD size) {
  g_askedFor = module;
  g_stateDuringCall = AfxGetModuleState();
  if (g_fakeFails || size == 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  size_t n = g_fakePath.size();
  // The length leaves out the terminator, so with a buffer of 260 a path of 259 characters still
  // fits and one of 260 is cut.
  if (n >= size) {
    g_fakePath.copy(fileName, size - 1);
    // The copy call writes no terminator, so both branches set it themselves.
    fileName[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  g_fakePath.copy(fileName, n);
  fileName[n] = L'\0';
  return static_cast<DWORD>(n);
}

class Registration : public ::testing::Test {
 protected:
  // The edition variable goes first, because an unregister under the OEM edition would leave old
  // keys in place. The logs are cleared after the unregister, so its own entries do not count in
  // the test.
  void SetUp() override {
    unsetenv("TALMARIS_EDITION_OEM");
    DllUnregisterServer();
    QzControl::ClearAllLogs();
    QzControl::ResetFaults();
  }
  // Faults are lifted before the unregister, since one still armed could stop the walk and leave
  // keys for the next test.
  void TearDown() override {
    PandeliModule::SetModuleFileNameSource(nullptr);
    unsetenv("TALMARIS_EDITION_OEM");
    QzControl::ResetFaults();
    DllUnregisterServer();
  }
  // The fake reads the globals when it is called, so a test may switch paths repeatedly. TearDown
  // takes the fake out again.
  void UseFakePath(const std::wstring& path, bool fails = false) {
    g_fakePath = path;
    g_fakeFails = fails;
    PandeliModule::SetModuleFileNameSource(&FakeModuleFileName);
  }
  void ExpectNoKeys() {
    for (const Row& row : Rows()) EXPECT_FALSE(KeyExists(row.key)) << Utf8(row.key);
  }
};

TEST_F(Registration, WritesTheTableRowForRowWithTheLibraryItsFolderAndTheServerCommand) {
  ASSERT_EQ(S_OK, DllRegisterServer());
  std::wstring inproc = ReadDefault(Rows()[10].key);
  ASSERT_NE(L"<absent>", inproc);
  // Compared as files and not as text, because the loader may spell the same path differently from
  // the environment variable.
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(Utf8(inproc)), LibraryPath())) << Utf8(inproc);
  // The folder keeps its trailing separator, so the program name can be appended directly.
  const std::wstring folder = inproc.substr(0, inproc.find_last_of(L"/\\") + 1);

  // Each row must log its create directly before its write, so the 11 rows give 22 entries in
  // table order.
  std::vector<std::string> expectedLog;
  for (const Row& row : Rows()) {
    std::wstring data = row.data == L"-1" ? inproc : row.data == L"-3" ? folder + L"Talmaris.exe /Automation" : row.data;
    EXPECT_EQ(Utf8(data), Utf8(ReadDefault(row.key))) << Utf8(row.key);
    expectedLog.push_back("create " + Utf8(row.key));
    expectedLog.push_back("write " + Utf8(row.key) + " @ = " + Utf8(data));
  }
  EXPECT_EQ(expectedLog, QzControl::LogEntries("UTxPref_Reg"));
}

TEST_F(Registration, ReachedThroughTheExportsAsAClientWould) {
  std::wstring path = QzText::FromUtf8(LibraryPath());
  HMODULE library = LoadLibraryW(path.c_str());
  ASSERT_NE(nullptr, library);
  using Entry = HRESULT (*)();
  // The detour through a plain void function type avoids the compiler's warning about casting
  // between unrelated function types.
  auto reg = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(library, "DllRegisterServer")));
  auto unreg = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(library, "DllUnregisterServer")));
  ASSERT_NE(nullptr, reg);
  ASSERT_NE(nullptr, unreg);
  EXPECT_EQ(S_OK, reg());
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(Utf8(ReadDefault(Rows()[10].key))), LibraryPath()));
  EXPECT_EQ(S_OK, unreg());
  ExpectNoKeys();
  FreeLibrary(library);
}

TEST_F(Registration, AsksForItsOwnModuleUnderItsOwnModuleState) {
  AFX_MODULE_STATE caller(FALSE);
  // A caller with a state of its own, to show that registration switches to the library's state
  // for the path lookup and restores the caller's afterwards.
  AFX_MODULE_STATE* before = AfxSetModuleState(&caller);
  UseFakePath(L"/opt/talmaris/bin/libPandeli.so");
  ASSERT_EQ(S_OK, DllRegisterServer());
  EXPECT_EQ(&caller, AfxGetModuleState());
  ASSERT_NE(nullptr, g_stateDuringCall);
  EXPECT_EQ(&theApp, g_stateDuringCall->m_pCurrentWinApp);
  EXPECT_TRUE(g_stateDuringCall->m_bDLL);

  std::wstring path = QzText::FromUtf8(LibraryPath());
  HMODULE library = LoadLibraryW(path.c_str());
  ASSERT_NE(nullptr, library);
  // The handle must be the library's, because the program's handle would register the path of the
  // host program instead.
  EXPECT_EQ(library, g_askedFor);
  FreeLibrary(library);
  // The caller's state is a local of this test, so it must not stay installed on the thread.
  AfxSetModuleState(before);
}

TEST_F(Registration, PathsTheLoaderCanGiveWithEitherSeparator) {
  // The leading slash, 244 letters and the 14 characters of the last part make 259, the longest
  // path that fits in MAX_PATH with its terminator. Its command is 246 characters of folder plus
  // 24 of program and switch, 270 in all, so the command must not be limited to MAX_PATH.
  const std::wstring longest = L"/" + std::wstring(MAX_PATH - 2 - 14, L'd') + L"/libPandeli.so";  // 259 characters
  ASSERT_EQ(static_cast<size_t>(MAX_PATH - 1), longest.size());
  struct Case {
    std::wstring path;
    std::wstring command;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Talmaris\\Bin\\Pandeli.dll", L"C:\\Program Files\\Talmaris\\Bin\\Talmaris.exe /Automation"},
      {L"/opt/talmaris/bin/libPandeli.so", L"/opt/talmaris/bin/Talmaris.exe /Automation"},
      {L"C:\\Talmaris/bin\\Pandeli.dll", L"C:\\Talmaris/bin\\Talmaris.exe /Automation"},
      {longest, longest.substr(0, longest.size() - 13) + L"Talmaris.exe /Automation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    UseFakePath(c.path);
    // The folder ends at the last separator of either kind, as the mixed path shows: its forward
    // slash comes earlier and must not be taken for the end.
    ASSERT_EQ(S_OK, DllRegisterServer());
    EXPECT_EQ(Utf8(c.path), Utf8(ReadDefault(Rows()[10].key)));
    EXPECT_EQ(Utf8(c.command), Utf8(ReadDefault(Rows()[6].key)));
    ASSERT_EQ(S_OK, DllUnregisterServer());
  }
}

TEST_F(Registration, PathsThatCannotBeRegisteredWriteNothing) {
  struct Case {
    const char* name;
    std::wstring path;
    bool fails;
  };
  // Without a separator there is no folder for the server command. The one-too-long path has 1 +
  // 245 + 14 = 260 characters, one more than the longest accepted path, and the fake reports it as
  // cut.
  const Case cases[] = {
      {"no separator", L"libPandeli.so", false},
      {"cut short", L"/" + std::wstring(MAX_PATH + 40, L'x') + L"/libPandeli.so", false},
      {"exactly one too long", L"/" + std::wstring(MAX_PATH - 1 - 14, L'x') + L"/libPandeli.so", false},
      {"no file name", L"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QzControl::ClearAllLogs();
    UseFakePath(c.path, c.fails);
    EXPECT_EQ(SELFREG_E_CLASS, DllRegisterServer());
    // An empty log shows that the path is checked before the first row, so there is nothing to
    // unwind.
    EXPECT_TRUE(QzControl::LogEntries("UTxPref_Reg").empty());
    ExpectNoKeys();
  }
}

TEST_F(Registration, OemEditionTouchesNothing) {
  // A key of the table that exists already must survive the OEM unregister too.
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, Rows()[9].key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                           &key, nullptr));
  // The key was made directly through the registry, so the log checked below stays empty unless
  // the library itself acts.
  RegCloseKey(key);
  setenv("TALMARIS_EDITION_OEM", "1", 1);
  EXPECT_EQ(S_OK, DllRegisterServer());
  EXPECT_FALSE(KeyExists(Rows()[0].key));
  EXPECT_EQ(S_OK, DllUnregisterServer());
  EXPECT_TRUE(KeyExists(Rows()[9].key));
  EXPECT_TRUE(QzControl::LogEntries("UTxPref_Reg").empty());
  unsetenv("TALMARIS_EDITION_OEM");
  // The same call now removes the key, which shows that the edition is looked up at each call and
  // not remembered from the first.
  EXPECT_EQ(S_OK, DllUnregisterServer());
  EXPECT_FALSE(KeyExists(Rows()[9].key));
}

// A failure at row k, in creating the key or in writing it: nothing after row k is attempted, the
// unregister walk visits every row from the last down and removes what was written, and the
// result is SELFREG_E_CLASS.
TEST_F(Registration, FailureAtAnyRowStopsAndUnwinds) {
  const int rows = static_cast<int>(Rows().size());
  for (const char* operation : {"CreateKey", "Write"}) {
    const bool createFails = std::string(operation) == "CreateKey";
    for (int k = 1; k <= rows; ++k) {
      SCOPED_TRACE(std::string(operation) + " fails at row " + std::to_string(k));
      // The exact call counts below hold only if nothing is carried over from the round before.
      QzControl::ClearAllLogs();
      QzControl::ResetFaults();
      // Armed for one call on one key, so the earlier rows go through and the unwinding is not
      // disturbed.
      QzControl::FailNext(std::string("UTxPref_Reg.") + operation + ":" + Utf8(Rows()[k - 1].key), 1,
                          ERROR_ACCESS_DENIED);

      EXPECT_EQ(SELFREG_E_CLASS, DllRegisterServer());

      // A failed write leaves its key behind, a failed create does not. With k = 7 a create
      // failure leaves 6 keys and 6 writes, a write failure 7 keys and 6 writes.
      const int created = createFails ? k - 1 : k;
      EXPECT_EQ(static_cast<size_t>(created), Entries("create ").size());
      EXPECT_EQ(static_cast<size_t>(k - 1), Entries("write ").size());
      for (int j = k + 1; j <= rows; ++j)
        EXPECT_EQ(0, QzControl::CallCount("UTxPref_Reg.CreateKey:" + Utf8(Rows()[j - 1].key))) << "row " << j;
      // The walk tries each row once, even those that were not created, whereas the delete entries
      // compared next list just the keys that existed.
      for (int j = 1; j <= rows; ++j)
        EXPECT_EQ(1, QzControl::CallCount("UTxPref_Reg.DeleteKey:" + Utf8(Rows()[j - 1].key))) << "row " << j;
      EXPECT_EQ(Deletes(created, 1), Entries("delete "));
      ExpectNoKeys();
    }
  }
}

TEST_F(Registration, UnregisterRemovesEveryKeyChildrenFirst) {
  ASSERT_EQ(S_OK, DllRegisterServer());
  QzControl::ClearAllLogs();
  EXPECT_EQ(S_OK, DllUnregisterServer());
  EXPECT_EQ(Deletes(static_cast<int>(Rows().size()), 1), Entries("delete "));
  ExpectNoKeys();
  // The walk removes the table's own keys and must leave the shared parent above them.
  EXPECT_TRUE(KeyExists(L"Software\\Classes"));
  // Nothing left: a second walk succeeds too.
  EXPECT_EQ(S_OK, DllUnregisterServer());
}

TEST_F(Registration, UnregisterStopsAtTheFirstKeyItCannotDelete) {
  ASSERT_EQ(S_OK, DllRegisterServer());
  QzControl::ClearAllLogs();
  // Row 6 is the application's class key. By the time the walk reaches it, its three children,
  // rows 7 to 9, are already gone.
  QzControl::FailNext("UTxPref_Reg.DeleteKey:" + Utf8(Rows()[5].key), 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(S_FALSE, DllUnregisterServer());
  EXPECT_EQ(Deletes(11, 7), Entries("delete "));
  // Row 6 survives because its delete failed, rows 1 to 5 because the walk ended there.
  for (int j = 1; j <= 6; ++j) EXPECT_TRUE(KeyExists(Rows()[j - 1].key)) << "row " << j;
  for (int j = 1; j <= 5; ++j)
    EXPECT_EQ(0, QzControl::CallCount("UTxPref_Reg.DeleteKey:" + Utf8(Rows()[j - 1].key))) << "row " << j;
}

TEST_F(Registration, AForeignSubkeyKeepsItsParentAndStopsTheWalk) {
  ASSERT_EQ(S_OK, DllRegisterServer());
  // Placed under row 1, which the backward walk visits last, so rows 11 to 2 are already deleted
  // when the walk meets it.
  const std::wstring foreign = Rows()[0].key + L"\\Shell";
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CURRENT_USER, foreign.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
  RegCloseKey(key);
  EXPECT_EQ(S_FALSE, DllUnregisterServer());
  EXPECT_TRUE(KeyExists(foreign));
  for (int j = 2; j <= 11; ++j) EXPECT_FALSE(KeyExists(Rows()[j - 1].key)) << "row " << j;
  // Removed by hand, because it is not in the table and would keep TearDown from deleting its
  // parent.
  RegDeleteKeyW(HKEY_CURRENT_USER, foreign.c_str());
}

}  // namespace
