// Delay loading: the notification order of the Windows helper, what the hooks can supply, the
// failures as results, and the shared hook with a named loader that loads through the utilities.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qzcontrol.h"
#include "qzdelayload.h"
#include "utxdelayloader.h"
#include "utxutil.h"

namespace {

// The library is looked for in the folder named by QZ_TEST_BIN, or in the current directory when
// that is unset. It has to be built there before these tests run.
std::string TargetPath() {
  const char* bin = std::getenv("QZ_TEST_BIN");
  return std::string(bin ? bin : ".") + "/libqz_test_delaytarget.so";
}

// One notification as it stood when the hook ran. The names are copied into strings, and the
// module and function are kept as flags, so the tests can compare the state at each step
// afterwards.
struct Seen {
  unsigned notify;
  std::string dll;
  std::string proc;
  bool hasModule;
  bool hasFunction;
  DWORD lastError;
};

// What the recording hooks saw, and what they answer for which notification.
std::vector<Seen> g_seen;
// This value matches no notification code, so by default the hook answers null and the helper
// carries on by itself.
unsigned g_answerAt = ~0u;
FARPROC g_answer = nullptr;

// Serves as both the notify and the failure hook, so all codes land in one list in the order they
// came. A null return lets the helper do its normal step; at g_answerAt the prepared answer takes
// that step's place.
FARPROC WINAPI RecordingHook(unsigned dliNotify, PDelayLoadInfo pdli) {
  EXPECT_EQ(sizeof(DelayLoadInfo), pdli->cb);
  // The name shares a union with the ordinal, so szProcName can be read only for an import by
  // name.
  EXPECT_TRUE(pdli->dlp.fImportByName);
  g_seen.push_back({dliNotify, pdli->szDll, pdli->dlp.szProcName, pdli->hmodCur != nullptr, pdli->pfnCur != nullptr,
                    pdli->dwLastError});
  return dliNotify == g_answerAt ? g_answer : nullptr;
}

std::vector<unsigned> Codes() {
  std::vector<unsigned> codes;
  for (const Seen& s : g_seen) codes.push_back(s.notify);
  return codes;
}

// The extra factor shows which function ran: 3 and 4 give 120 here but 12 from the library's own
// version.
int Times(int a, int b) { return a * b * 10; }

class DelayLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    g_answerAt = ~0u;
    g_answer = nullptr;
    path_ = TargetPath();
  }
  // Frees each recorded handle once, so a test must record one entry per load that it owns.
  void TearDown() override {
    for (HMODULE m : loaded_) FreeLibrary(m);
  }
  // Hands the import's module to TearDown. An import that loaded nothing adds no entry, and
  // modules that the utilities release must not be passed here.
  void Loaded(QzDelayLoad::Import& import) {
    if (import.Module()) loaded_.push_back(import.Module());
  }

  QzDelayLoad::Hooks hooks_{&RecordingHook, &RecordingHook};
  std::string path_;
  std::vector<HMODULE> loaded_;
};

TEST_F(DelayLoad, FirstCallLoadsAndNotifiesInOrderLaterCallsAreDirect) {
  QzDelayLoad::Import import(path_.c_str(), &hooks_);
  QzDelayLoad::Function<int(int, int)> add(import, "QzDelayTargetAdd");
  int (*fn)(int, int) = nullptr;
  ASSERT_EQ(S_OK, add.Get(&fn));
  // Recorded straight after the load, so the module is freed even if a later assertion ends the
  // test.
  Loaded(import);
  EXPECT_EQ(7, fn(3, 4));
  const std::vector<unsigned> first = {dliStartProcessing, dliNotePreLoadLibrary, dliNotePreGetProcAddress,
                                       dliNoteEndProcessing};
  EXPECT_EQ(first, Codes());
  EXPECT_EQ(path_, g_seen[0].dll);
  EXPECT_EQ("QzDelayTargetAdd", g_seen[0].proc);
  // Follows the state through the steps: no module before the load, a module when the function is
  // looked up, and a function address at the end.
  EXPECT_FALSE(g_seen[1].hasModule);
  EXPECT_TRUE(g_seen[2].hasModule);
  EXPECT_TRUE(g_seen[3].hasFunction);

  // With the list emptied, a repeated Get that went through the helper again would show up here.
  g_seen.clear();
  ASSERT_EQ(S_OK, add.Get(&fn));
  EXPECT_TRUE(g_seen.empty());

  // A second function of the loaded library needs no load.
  QzDelayLoad::Function<int(int, int)> times(import, "QzDelayTargetTimes");
  ASSERT_EQ(S_OK, times.Get(&fn));
  EXPECT_EQ(12, fn(3, 4));
  const std::vector<unsigned> second = {dliStartProcessing, dliNotePreGetProcAddress, dliNoteEndProcessing};
  EXPECT_EQ(second, Codes());
}

TEST_F(DelayLoad, FailuresReachTheFailureHookAndBecomeResults) {
  struct Case {
    const char* name;
    bool missingLibrary;
    std::vector<unsigned> codes;
    HRESULT hr;
  };
  // A missing library stops before any function lookup, while a missing function gets through the
  // load first. In both cases the failure code is the last notification, with no end notification
  // after it.
  const Case cases[] = {
      {"missing library", true, {dliStartProcessing, dliNotePreLoadLibrary, dliFailLoadLib},
       HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"missing function", false, {dliStartProcessing, dliNotePreLoadLibrary, dliNotePreGetProcAddress, dliFailGetProc},
       HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_seen.clear();
    // Held in a named string declared before the import, so the characters passed by pointer
    // outlive it.
    std::string dll = c.missingLibrary ? path_ + ".absent" : path_;
    QzDelayLoad::Import import(dll.c_str(), &hooks_);
    QzDelayLoad::Function<int(int, int)> fn(import, "QzDelayTargetAbsent");
    // Starts as a non-null value, so the null check below proves that Get clears the output on
    // failure.
    int (*p)(int, int) = reinterpret_cast<int (*)(int, int)>(0x1);
    EXPECT_EQ(c.hr, fn.Get(&p));
    Loaded(import);
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(c.codes, Codes());
    EXPECT_NE(0u, g_seen.back().lastError);
  }
}

TEST_F(DelayLoad, HooksCanSupplyTheFunctionOrTheModule) {
  // At the start: nothing is loaded at all.
  g_answerAt = dliStartProcessing;
  // The hook can return nothing but a FARPROC, so the function is cast on the way out and called
  // through its real type again once Get has delivered it.
  g_answer = reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&Times));
  QzDelayLoad::Import bypassed(path_.c_str(), &hooks_);
  QzDelayLoad::Function<int(int, int)> fn(bypassed, "QzDelayTargetTimes");
  int (*p)(int, int) = nullptr;
  ASSERT_EQ(S_OK, fn.Get(&p));
  EXPECT_EQ(120, p(3, 4));
  // No module was loaded, so this import has nothing to record for TearDown.
  EXPECT_EQ(nullptr, bypassed.Module());
  EXPECT_EQ((std::vector<unsigned>{dliStartProcessing, dliNoteEndProcessing}), Codes());

  // The failure hook answers for a library that cannot be found with one that can.
  HMODULE real = LoadLibraryW(std::wstring(path_.begin(), path_.end()).c_str());
  ASSERT_NE(nullptr, real);
  // The rescued import below receives this same handle without a load of its own, so it is
  // recorded here once and not again through Loaded().
  loaded_.push_back(real);
  g_seen.clear();
  g_answerAt = dliFailLoadLib;
  // A module travels through the same return type as a function; at this notification the helper
  // takes it as the library handle.
  g_answer = reinterpret_cast<FARPROC>(real);
  std::string absent = path_ + ".absent";
  QzDelayLoad::Import rescued(absent.c_str(), &hooks_);
  QzDelayLoad::Function<int(int, int)> add(rescued, "QzDelayTargetAdd");
  ASSERT_EQ(S_OK, add.Get(&p));
  EXPECT_EQ(9, p(4, 5));
  EXPECT_EQ(real, rescued.Module());
}

TEST_F(DelayLoad, WorksWithoutHooks) {
  QzDelayLoad::Import import(path_.c_str(), nullptr);
  QzDelayLoad::Function<int(int, int)> add(import, "QzDelayTargetAdd");
  int (*p)(int, int) = nullptr;
  ASSERT_EQ(S_OK, add.Get(&p));
  Loaded(import);
  EXPECT_EQ(2, p(1, 1));
  // A null output is refused even though the function has already been resolved.
  EXPECT_EQ(E_POINTER, add.Get(nullptr));
}

// The shared hook logs every notification under the loader's name; a loader that loads through the
// utilities supplies the module itself, so UTxUtil::FreeLibraries releases it at exit.
FARPROC WINAPI ThroughUtilities(unsigned dliNotify, PDelayLoadInfo pdli) {
  // A hook has no parameter for its own data, so the named loader is a static made at the first
  // notification. The true flag makes it supply the module through the utilities.
  static UTxDelayLoader loader("TestLoader", true);
  return MervilSharedDelayLoader::DelayLoadHook(dliNotify, pdli, &loader);
}
FARPROC WINAPI Plain(unsigned dliNotify, PDelayLoadInfo pdli) {
  static UTxDelayLoader loader("PlainLoader", false);
  return MervilSharedDelayLoader::DelayLoadHook(dliNotify, pdli, &loader);
}

// The module is not recorded with Loaded(): UTxUtil holds it, and a FreeLibrary from TearDown
// would release it a second time.
TEST_F(DelayLoad, SharedHookLogsAndLoadsThroughTheUtilities) {
  QzDelayLoad::Hooks shared{&ThroughUtilities, &ThroughUtilities};
  QzDelayLoad::Import import(path_.c_str(), &shared);
  QzDelayLoad::Function<int(int, int)> add(import, "QzDelayTargetAdd");
  int (*p)(int, int) = nullptr;
  ASSERT_EQ(S_OK, add.Get(&p));
  EXPECT_EQ(5, p(2, 3));
  const std::string tail = " " + path_ + " QzDelayTargetAdd";
  const std::vector<std::string> expected = {
      "TestLoader dliStartProcessing" + tail, "TestLoader dliNotePreLoadLibrary" + tail,
      "TestLoader dliNotePreGetProcAddress" + tail, "TestLoader dliNoteEndProcessing" + tail};
  EXPECT_EQ(expected, QzControl::LogEntries("delayload"));

  // The address in p must not be called after this, since the library behind it has been released.
  UTxUtil::FreeLibraries();
  EXPECT_EQ(std::vector<std::string>{"free " + path_}, QzControl::LogEntries("utilities.libraries"));
}

// With the flag false the shared hook logs the same four steps but supplies no module. The helper
// loads the library itself, so the test has to free it and the utilities have nothing to release.
TEST_F(DelayLoad, PlainLoaderLeavesLoadingToTheRuntime) {
  QzDelayLoad::Hooks plain{&Plain, &Plain};
  QzDelayLoad::Import import(path_.c_str(), &plain);
  QzDelayLoad::Function<int(int, int)> add(import, "QzDelayTargetAdd");
  int (*p)(int, int) = nullptr;
  ASSERT_EQ(S_OK, add.Get(&p));
  Loaded(import);
  EXPECT_EQ(4u, QzControl::LogEntries("delayload").size());
  UTxUtil::FreeLibraries();
  EXPECT_TRUE(QzControl::LogEntries("utilities.libraries").empty());
}

}  // namespace
