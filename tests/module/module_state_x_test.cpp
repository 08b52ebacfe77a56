// In the alternative host variant the API module state is the host application's.
#include <gtest/gtest.h>

#include "pandelimodule.h"
#include "qzstate.h"

namespace {

TEST(ModuleStateX, EntryInstallsTheHostApplicationsState) {
  _AFX_THREAD_STATE* thread = QzState::pfnGetThreadState();
  AFX_MODULE_STATE host(FALSE);
  thread->m_pModuleState = &host;
  AFX_MODULE_STATE* previous = QzState::pfnSetTalmarisModuleState(thread, nullptr, true);
  EXPECT_EQ(&host, previous);
  EXPECT_EQ(AfxGetAppModuleState(), thread->m_pModuleState);
  QzState::pfnSetTalmarisModuleState(thread, previous, false);
  EXPECT_EQ(&host, thread->m_pModuleState);
  thread->m_pModuleState = nullptr;
}

}  // namespace
