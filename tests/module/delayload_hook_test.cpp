// The library's delay-load hook and its exit processing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pandelimodule.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "svxutil.h"
#include "utxutil.h"

namespace {

std::string TargetPath() {
  const char* bin = std::getenv("QZ_TEST_BIN");
  return std::string(bin ? bin : ".") + "/libqz_test_delaytarget.so";
}

TEST(PandeliDelayLoad, LoadsOnFirstUseThroughTheNamedLoaderAndTheUtilities) {
  const std::string path = TargetPath();
  QzDelayLoad::Import import(path.c_str(), &g_pandeliDelayLoadHooks);
  QzDelayLoad::Function<int(int, int)> add(import, "QzDelayTargetAdd");
  int (*fn)(int, int) = nullptr;
  ASSERT_EQ(S_OK, add.Get(&fn));
  EXPECT_EQ(11, fn(5, 6));
  const std::string tail = " " + path + " QzDelayTargetAdd";
  const std::vector<std::string> expected = {
      "QzPandeliDelayLoader dliStartProcessing" + tail, "QzPandeliDelayLoader dliNotePreLoadLibrary" + tail,
      "QzPandeliDelayLoader dliNotePreGetProcAddress" + tail, "QzPandeliDelayLoader dliNoteEndProcessing" + tail};
  EXPECT_EQ(expected, QzControl::LogEntries("delayload"));

  // A library that is not there reaches the same hook as the failure notification.
  QzControl::ClearLog("delayload");
  const std::string absent = path + ".absent";
  QzDelayLoad::Import missing(absent.c_str(), &g_pandeliDelayLoadHooks);
  QzDelayLoad::Function<int(int, int)> none(missing, "QzDelayTargetAdd");
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), none.Get(&fn));
  const std::vector<std::string> log = QzControl::LogEntries("delayload");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ("QzPandeliDelayLoader dliFailLoadLib " + absent + " QzDelayTargetAdd", log.back());

  UTxUtil::FreeLibraries();
  EXPECT_EQ(std::vector<std::string>{"free " + path}, QzControl::LogEntries("utilities.libraries"));
}

// The module object runs its exit processing once per process, and this test asks for it early: it
// runs in a child, so the libraries the other tests load stay loaded and the program can run again.
void ExitEarlyAndCheck() {
  const std::wstring path = QzText::FromUtf8(TargetPath());
  if (!UTxUtil::LoadModule(path.c_str()) || !SVxUtil::AfxLoadLibrary(path.c_str())) {
    std::fprintf(stderr, "the target library did not load\n");
    std::_Exit(2);
  }
  const int code = theApp.ExitInstance();
  const std::vector<std::string> freed = {"free " + QzText::ToUtf8(path)};
  const bool ok = code == 0 && freed == QzControl::LogEntries("utilities.libraries") &&
                  freed == QzControl::LogEntries("framework.libraries");
  if (!ok) std::fprintf(stderr, "exit processing did not free the library once through each loader\n");
  // No static destruction in the child: the parent owns the process's state.
  std::_Exit(ok ? 0 : 1);
}

TEST(PandeliExit, ExitInstanceFreesWhatBothLoadersBroughtIn) {
  EXPECT_EXIT(ExitEarlyAndCheck(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
