// The module object's start-up and the module-state swap that every API entry uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "pandelimodule.h"
#include "qzstate.h"
#include "qztext.h"

namespace {

// The module fixes its API state at the first entry of the process. A real process makes that entry in
// its own edition; here a later test switches to the alternative host, so the entry is made first.
class FirstApiEntry : public ::testing::Environment {
 public:
  // Runs before the first test: the swap with own true is the entry that fixes the state, and the
  // second swap puts the thread's former pointer back, so the tests start with the thread as they
  // would have found it.
  void SetUp() override {
    _AFX_THREAD_STATE* thread = AfxGetThreadState();
    AFX_MODULE_STATE* previous = SetModuleStateForApi(thread, nullptr, true);
    SetModuleStateForApi(thread, previous, false);
  }
};
::testing::Environment* const g_firstApiEntry = ::testing::AddGlobalTestEnvironment(new FirstApiEntry);

// The fixture below works only through these two pointers, so a wrong installation shows up here
// under its own name.
TEST(ModuleStart, InstallsTheTwoStatePointers) {
  EXPECT_EQ(&AfxGetThreadState, QzState::pfnGetThreadState);
  EXPECT_EQ(&SetModuleStateForApi, QzState::pfnSetTalmarisModuleState);
}

class ModuleState : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_ = QzState::pfnGetThreadState();
    saved_ = thread_->m_pModuleState;
  }
  void TearDown() override { thread_->m_pModuleState = saved_; }
  // Returns the state that was current before the call. A null state asks for the library's own
  // one when own is true and is stored as null when own is false.
  AFX_MODULE_STATE* Swap(AFX_MODULE_STATE* state, bool own) {
    return QzState::pfnSetTalmarisModuleState(thread_, state, own);
  }
  _AFX_THREAD_STATE* thread_ = nullptr;
  AFX_MODULE_STATE* saved_ = nullptr;
};

TEST_F(ModuleState, EntryInstallsTheLibrarysOwnStateAndExitRestores) {
  // Two starting points: a thread with no state of its own and one that names the application's
  // state explicitly.
  for (AFX_MODULE_STATE* start : {static_cast<AFX_MODULE_STATE*>(nullptr), AfxGetAppModuleState()}) {
    thread_->m_pModuleState = start;
    AFX_MODULE_STATE* previous = Swap(nullptr, true);
    EXPECT_EQ(start, previous);
    AFX_MODULE_STATE* own = thread_->m_pModuleState;
    ASSERT_NE(nullptr, own);
    EXPECT_NE(AfxGetAppModuleState(), own);
    EXPECT_EQ(&theApp, own->m_pCurrentWinApp);
    EXPECT_EQ(&theApp, AfxGetApp());
    EXPECT_TRUE(own->m_bDLL);

    Swap(previous, false);
    EXPECT_EQ(start, thread_->m_pModuleState);
    // Holds for the null start as well, because a thread without a state falls back to the
    // application's.
    EXPECT_EQ(AfxGetAppModuleState(), AfxGetModuleState());
  }
}

TEST_F(ModuleState, TheLibrarysStateCarriesItsOwnInstanceHandle) {
  AFX_MODULE_STATE* previous = Swap(nullptr, true);
  // Read while the library's state is installed, since the handle comes from the current state.
  HINSTANCE instance = AfxGetInstanceHandle();
  Swap(previous, false);
  const char* bin = std::getenv("QZ_TEST_BIN");
  std::wstring path = QzText::FromUtf8(std::string(bin ? bin : ".") + "/libPandeli.so");
  // Loading a library that is already in the process yields the same handle and adds a reference,
  // which FreeLibrary gives back.
  HMODULE library = LoadLibraryW(path.c_str());
  ASSERT_NE(nullptr, library);
  EXPECT_EQ(library, instance);
  FreeLibrary(library);
}

TEST_F(ModuleState, NestedEntriesRestoreWhatEachFound) {
  AFX_MODULE_STATE host(FALSE);
  thread_->m_pModuleState = &host;
  AFX_MODULE_STATE* outer = Swap(nullptr, true);
  AFX_MODULE_STATE* own = thread_->m_pModuleState;
  AFX_MODULE_STATE* inner = Swap(nullptr, true);
  EXPECT_EQ(&host, outer);
  EXPECT_EQ(own, inner);
  EXPECT_EQ(own, thread_->m_pModuleState);
  Swap(inner, false);
  // The inner exit must leave the library's state in place, because the outer entry is still
  // running. Exits therefore go in reverse order of entries.
  EXPECT_EQ(own, thread_->m_pModuleState);
  Swap(outer, false);
  EXPECT_EQ(&host, thread_->m_pModuleState);
}

TEST_F(ModuleState, AnExplicitStateOrNullIsStoredAsGiven) {
  AFX_MODULE_STATE other(TRUE);
  // An explicit state wins even though own is true.
  Swap(&other, true);
  EXPECT_EQ(&other, thread_->m_pModuleState);
  EXPECT_EQ(&other, Swap(nullptr, false));
  EXPECT_EQ(nullptr, thread_->m_pModuleState);
  EXPECT_EQ(nullptr, Swap(nullptr, false));
  EXPECT_EQ(nullptr, QzState::pfnSetTalmarisModuleState(nullptr, nullptr, true));
}

TEST(ThreadState, EachThreadHasItsOwn) {
  _AFX_THREAD_STATE* mine = AfxGetThreadState();
  AFX_MODULE_STATE* savedMine = mine->m_pModuleState;
  AFX_MODULE_STATE other(TRUE);
  mine->m_pModuleState = &other;
  _AFX_THREAD_STATE* theirs = nullptr;
  // Starts as the other state, so the later comparison cannot pass unless the thread really stored
  // its answer.
  AFX_MODULE_STATE* theirsCurrent = &other;
  std::thread([&] {
    theirs = AfxGetThreadState();
    theirsCurrent = AfxGetModuleState();
  }).join();
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(AfxGetAppModuleState(), theirsCurrent);
  EXPECT_EQ(&other, AfxGetModuleState());
  // The state is a local of this test, so the thread must not keep pointing at it.
  mine->m_pModuleState = savedMine;
}

}  // namespace
