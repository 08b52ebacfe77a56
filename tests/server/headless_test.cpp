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

TEST(HeadlessSession, RunsEveryStepTwiceInOneProcessAndLeavesNothingAlive) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  QzControl::SetSetting("UTxUtil.Server", "1");
  const int64_t apiObjects = QzControl::Live("api.objects");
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
      seen.push_back(line.substr(0, line.find(':')));
      EXPECT_EQ(std::string::npos, line.find("(FAILED)")) << line;
    }
    EXPECT_EQ(steps, seen);
    for (const std::string& line : lines) {
      if (line.rfind("for each:", 0) == 0) {
        EXPECT_NE(std::string::npos, line.find("3 documents")) << line;
      }
      if (line.rfind("open with options:", 0) == 0) {
        EXPECT_NE(std::string::npos, line.find("bracket.zpf<Large>")) << line;
      }
    }
    EXPECT_EQ(nullptr, SVxApp::Get());
    EXPECT_EQ(nullptr, SVxUtil::GetDocManager());
    IDispatch* application = nullptr;
    EXPECT_EQ(E_FAIL, QzUtil::GetApplication(&application));
    EXPECT_EQ(apiObjects, QzControl::Live("api.objects"));
  }
  CoUninitialize();
}

}  // namespace
