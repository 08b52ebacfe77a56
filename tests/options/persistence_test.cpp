// The application options in the registry: a put saves, a server restart reads them again, a
// second process reads them from the registry file, a refused put leaves the file as it was, and a
// damaged value gives its default with a log entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <fwxpreferences.h>
#include <svxapp.h>

#include "options_fixture.h"
#include "qztest_hygiene.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace QzOptionsTest;

// Binary mode keeps the bytes as they are on disk, with no newline translation. A file that cannot
// be opened gives an empty string and not an error, so callers have to check for that themselves.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Plants a raw value under the File key, creating the key when it is missing, so a test can store
// types and numbers that the options themselves would not write. The size is in bytes, so a string
// passes sizeof and includes its terminator. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void SetValue(const wchar_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CURRENT_USER, kFileKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size));
  RegCloseKey(key);
}

class OptionsPersistence : public OptionsSession {
 protected:
  // Returns void because ASSERT_NE needs a void function. Interface pointers taken before the
  // restart are left alone, and the first test goes on reading through one of them.
  void Restart() {
    SVxApp::TerminateServer();
    ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
  }
};

TEST_F(OptionsPersistence, APutWritesTheRegistryAndARestartReadsItBack) {
  CComPtr<IDispatch> save = Object(app_, L"SaveOptions");
  ASSERT_EQ(S_OK, Write(save, L"SaveFlag9", CComVariant(true)));
  ASSERT_EQ(S_OK, Write(save, L"SaveChoice", CComVariant(0x1A501L)));
  EXPECT_EQ(1, SavedDword(L"SaveFlag9"));
  // The interface constant 0x1A501 is kept as the framework's own number 0, and that number is
  // what reaches the registry.
  EXPECT_EQ(0, SavedDword(L"SaveChoice"));
  // One write of the registry for each of the two puts; nothing is batched.
  EXPECT_EQ(2, Entries("framework.preferences", "WriteApplicationOptionsToRegistry"));

  // Changed in memory only: a restart takes the saved values again, and a template folder that was
  // never saved is lost.
  File().saveFlag9 = false;
  File().saveChoice = 2;
  File().SetTemplateDir(L"/nowhere/templates");
  Restart();
  EXPECT_TRUE(File().saveFlag9);
  EXPECT_EQ(0u, File().saveChoice);
  EXPECT_EQ(L"", File().templateDir);
  // This object was obtained before the restart and still reads the reloaded value.
  EXPECT_EQ(VARIANT_TRUE, Read(save, L"SaveFlag9").boolVal);
}

#if !defined(_WIN32)
// Reads what ASecondProcessReadsTheSavedOptions saved; runs only as that test's child.
TEST(OptionsSecondProcess, Reader) {
  // Without the variable the test skips itself, since an ordinary run of the whole program has
  // none of the expected values saved.
  if (!std::getenv("QZ_OPTIONS_READER")) GTEST_SKIP() << "runs as a child process only";
  // This process's store was loaded from the registry on first use.
  const FWxFilePreferences& file = FWxPreferences::Store().file;
  EXPECT_TRUE(file.saveFlag14);
  EXPECT_EQ(321u, file.saveNumber);
  EXPECT_TRUE(file.presentationFileFlag);
  // The parent put 0xE403; the store holds it as 2.
  EXPECT_EQ(2u, FWxPreferences::Store().part.partChoice3);
  EXPECT_EQ(77u, FWxPreferences::Store().assembly.assemblyLiteMinimumDocCount);
}

TEST_F(OptionsPersistence, ASecondProcessReadsTheSavedOptions) {
  CComPtr<IDispatch> save = Object(app_, L"SaveOptions");
  ASSERT_EQ(S_OK, Write(save, L"SaveFlag14", CComVariant(true)));
  ASSERT_EQ(S_OK, Write(save, L"SaveNumber", CComVariant(321.0)));
  ASSERT_EQ(S_OK, Write(Object(app_, L"PresentationOptions"), L"PresentationFileFlag", CComVariant(true)));
  ASSERT_EQ(S_OK, Write(Object(app_, L"PartOptions"), L"PartChoice3", CComVariant(LONG(0xE403))));
  ASSERT_EQ(S_OK, Write(Object(app_, L"AssemblyOptions"), L"AssemblyLiteMinimumDocCount", CComVariant(LONG(77))));
  // A forked child still has the parent's loaded store in memory. Only the exec below gives a
  // process that has to read the registry file.
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    // Set after the fork, so the parent's environment stays without it and its own Reader test
    // still skips.
    setenv("QZ_OPTIONS_READER", "1", 1);
    execl("/proc/self/exe", "options_tests", "--gtest_filter=OptionsSecondProcess.Reader", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves without running the parent's exit handlers a
    // second time, and 127 makes the exit status check below fail.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  // WEXITSTATUS has a meaning only for a child that exited; one killed by a signal stops here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}
#endif

TEST_F(OptionsPersistence, ARefusedPutLeavesTheRegistryFileByteForByte) {
  CComPtr<IDispatch> save = Object(app_, L"SaveOptions");
  // This successful put makes sure there is a file to compare with.
  ASSERT_EQ(S_OK, Write(save, L"SaveFlag1", CComVariant(true)));
  const std::string before = FileBytes(QzTest::TemporaryRegistryPath());
  // Two empty strings would compare equal, so a missing file must not get as far as the
  // comparison.
  ASSERT_FALSE(before.empty());
  // The fault is used up by one request, so it is armed again before the second put.
  QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, static_cast<int32_t>(E_FAIL));
  EXPECT_EQ(E_FAIL, Write(save, L"SaveFlag2", CComVariant(true)));
  QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, static_cast<int32_t>(E_FAIL));
  EXPECT_EQ(E_FAIL, Write(Object(app_, L"PresentationOptions"), L"PresentationFileFlag", CComVariant(true)));
  EXPECT_FALSE(File().saveFlag2);
  EXPECT_FALSE(File().presentationFileFlag);
  EXPECT_EQ(before, FileBytes(QzTest::TemporaryRegistryPath()));
}

TEST_F(OptionsPersistence, ADamagedOrWronglyTypedValueGivesTheDefaultAndALogEntry) {
  // 300 lies above 255, the highest SaveNumberEnabled that the round-trip test stores.
  const DWORD outOfRange = 300;
  const DWORD notABoolean = 2;
  const wchar_t text[] = L"yes";
  const DWORD good = 77;
  SetValue(L"SaveNumberEnabled", REG_DWORD, &outOfRange, sizeof outOfRange);
  SetValue(L"SaveFlag4", REG_DWORD, &notABoolean, sizeof notABoolean);
  SetValue(L"SaveFlag5", REG_SZ, text, sizeof text);
  // The byte equals the default choice of 1, so the value read back cannot show the refusal; only
  // the log entry can.
  SetValue(L"SaveChoice", REG_BINARY, "\x01", 1);
  // A good value among the damaged ones shows that the load goes on past them.
  SetValue(L"SaveNumber", REG_DWORD, &good, sizeof good);
  // Cleared just before the load, so the counts below belong to this one load.
  QzControl::ClearAllLogs();
  FWxPreferences::Store().LoadFromRegistry();
  EXPECT_EQ(1, File().saveNumberEnabled);
  EXPECT_FALSE(File().saveFlag4);
  EXPECT_FALSE(File().saveFlag5);
  EXPECT_EQ(1u, File().saveChoice);
  EXPECT_EQ(77u, File().saveNumber);
  for (const char* name : {"SaveNumberEnabled", "SaveFlag4", "SaveFlag5", "SaveChoice"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(1, Entries("framework.preferences", std::string("preference File\\") + name +
                                                      " of the wrong type or out of range"));
  }
  // The trailing space ends the name; without it the entry for SaveNumberEnabled would match as
  // well.
  EXPECT_EQ(0, Entries("framework.preferences", "preference File\\SaveNumber "));
}

TEST_F(OptionsPersistence, EveryDeclaredValueRoundTripsThroughTheRegistry) {
  // Backslashes, accented letters and quotes are the characters most easily lost when text is
  // written to a file and parsed again.
  File().SetTemplateDir(L"C:\\Templates\\\u00e9t\u00e9 \"quoted\"");
  File().saveFlag17 = true;
  // All 32 bits set, which would not survive a pass through a signed or narrower number.
  File().saveNumber = 0xFFFFFFFFu;
  File().saveNumberEnabled = 255;
  File().saveChoice = 7;
  File().fileFlagE = true;
  FWxPreferences::Store().GetDisplayPreferences().activeDisplayStyles = 0x80020001u;
  ASSERT_TRUE(FWxPreferences::WriteApplicationOptionsToRegistry());
  // A copy, because Reset below wipes the live store that File() refers to.
  const FWxFilePreferences saved = File();
  // Without the reset the old values would still be in memory, and a load that read nothing would
  // pass.
  FWxPreferences::Store().Reset();
  FWxPreferences::Store().LoadFromRegistry();
  EXPECT_EQ(saved.templateDir, File().templateDir);
  EXPECT_TRUE(File().saveFlag17);
  EXPECT_EQ(0xFFFFFFFFu, File().saveNumber);
  EXPECT_EQ(255, File().saveNumberEnabled);
  EXPECT_EQ(7u, File().saveChoice);
  EXPECT_TRUE(File().fileFlagE);
  EXPECT_EQ(0x80020001u, FWxPreferences::Store().GetDisplayPreferences().activeDisplayStyles);
}

}  // namespace
