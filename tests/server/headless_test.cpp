// The headless session of examples/, run twice in one process: every step as expected, and
// nothing left alive after either run.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "headless_session.h"
#include "qzcontrol.h"
#include "qzutil.h"
#include "server_fixture.h"
#include "svxapp.h"
#include "svxutil.h"

namespace {

// Both runs share one apartment and one process, so anything the first run leaves behind either
// upsets the second run's steps or shows in the checks at the end of the loop body.
TEST(HeadlessSession, RunsEveryStepTwiceInOneProcessAndLeavesNothingAlive) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  QzControl::SetSetting("UTxUtil.Server", "1");
  // The count before the first run is the baseline for both runs: objects alive for other reasons
  // do not matter, while one object left by a run makes the comparison fail.
  const int64_t apiObjects = QzControl::Live("api.objects");
  // These are the texts before the first colon of each reported line, in the order the session
  // reports them. A new or renamed step must be entered here at its place.
  const std::vector<std::string> steps = {"folder",       "register",     "activation context", "ProgID",
                                          "server",       "project",      "new part",           "new assembly",
                                          "open with options", "transaction", "options",          "for each",
                                          "shut down",    "unregister"};
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::vector<std::string> lines;
    HeadlessSessionSetup setup;
    setup.library = QzServerTest::LibraryFile();
    const int failures = RunHeadlessSession(setup, [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(0, failures);
    std::vector<std::string> seen;
    for (const std::string& line : lines) {
      // A line such as "unregister: done" yields "unregister". A line without a colon is taken
      // whole, because find returns npos and substr then runs to the end.
      seen.push_back(line.substr(0, line.find(':')));
      EXPECT_EQ(std::string::npos, line.find("(FAILED)")) << line;
    }
    // Comparing the whole lists catches a step that is missing, repeated or out of order, which
    // the checks on single lines below would let pass.
    EXPECT_EQ(steps, seen);
    for (const std::string& line : lines) {
      // rfind with position 0 can match at the start of the line alone, so this is a prefix test.
      // The details are checked inside the prefix tests; that the lines exist at all follows from
      // the list comparison above.
      if (line.rfind("for each:", 0) == 0) {
        EXPECT_NE(std::string::npos, line.find("3 documents")) << line;
      }
      if (line.rfind("open with options:", 0) == 0) {
        EXPECT_NE(std::string::npos, line.find("bracket.zpf<Large>")) << line;
      }
      // Document types show their names beside the numbers.
      if (line.rfind("new part:", 0) == 0) {
        EXPECT_NE(std::string::npos, line.find("type 12290 (kPartDocumentObject)")) << line;
      }
      if (line.rfind("new assembly:", 0) == 0) {
        EXPECT_NE(std::string::npos, line.find("type 12291 (kAssemblyDocumentObject)")) << line;
      }
      if (line.rfind("unregister:", 0) == 0) {
        EXPECT_EQ("unregister: done", line);
      }
    }
    // The framework application, its document manager and the COM application must all be gone
    // after each run, not just after the last, or the second run would start on leftovers.
    EXPECT_EQ(nullptr, SVxApp::Get());
    EXPECT_EQ(nullptr, SVxUtil::GetDocManager());
    IDispatch* application = nullptr;
    EXPECT_EQ(E_FAIL, QzUtil::GetApplication(&application));
    EXPECT_EQ(apiObjects, QzControl::Live("api.objects"));
  }
  CoUninitialize();
}

// A registration the user had before the run stays as it was: the run neither rewrites nor
// removes it.
TEST(HeadlessSession, KeepsARegistrationMadeBeforeTheRun) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  QzControl::SetSetting("UTxUtil.Server", "1");
  const std::wstring library = QzServerTest::LibraryFile();
  // The test loads the library itself and keeps it loaded to the end, because the two entry points
  // below are addresses inside it and are called both before and after the session.
  HMODULE module = LoadLibraryW(library.c_str());
  ASSERT_NE(nullptr, module);
  using Entry = HRESULT(STDAPICALLTYPE*)();
  // The cast goes through void (*)() because GCC's check of function type casts accepts that type
  // as a go-between, where a direct cast from FARPROC to another signature would be reported.
  auto registerServer = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
  auto unregisterServer =
      reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllUnregisterServer")));
  ASSERT_TRUE(registerServer && unregisterServer);
  ASSERT_EQ(S_OK, registerServer());
  const std::vector<std::wstring> keys = {L"Software\\Classes\\Talmaris.Application",
                                          L"Software\\Classes\\CLSID\\{55F1B0A8-BD32-4D29-AC92-AEE152425524}\\InprocServer32"};
  // Counts the keys that can be opened: 2 is a full registration and 0 is none. A half-made or
  // half-removed one gives 1 and fails either check.
  auto present = [&] {
    int n = 0;
    for (const std::wstring& key : keys) {
      HKEY opened = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
        ++n;
        RegCloseKey(opened);
      }
    }
    return n;
  };
  ASSERT_EQ(2, present());
  // Drops whatever the registration above has logged, so that the UTxPref_Reg log read after the
  // session holds the session's own entries.
  QzControl::ClearAllLogs();

  std::vector<std::string> lines;
  HeadlessSessionSetup setup;
  setup.library = library;
  EXPECT_EQ(0, RunHeadlessSession(setup, [&](const std::string& line) { lines.push_back(line); }));
  EXPECT_EQ(2, present()) << "the registration is still there";
  EXPECT_TRUE(QzControl::LogEntries("UTxPref_Reg").empty()) << "nothing was written or deleted";
  // With no lines at all the loop below would check nothing and still pass.
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    if (line.rfind("register:", 0) == 0) {
      // A result of 0 means the line begins with this text, so more may follow it. The unregister
      // line is compared whole instead.
      EXPECT_EQ(0u, line.find("register: already registered")) << line;
    }
    if (line.rfind("unregister:", 0) == 0) {
      EXPECT_EQ("unregister: kept the registration made before the run", line);
    }
  }
  // The session kept the registration, so the test has to remove what it made. This must come
  // before FreeLibrary, since unregisterServer points into the module.
  EXPECT_EQ(S_OK, unregisterServer());
  EXPECT_EQ(0, present());
  FreeLibrary(module);
  CoUninitialize();
}

}  // namespace
