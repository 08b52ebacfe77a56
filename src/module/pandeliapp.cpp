#include <windows.h>

#include "pandelimodule.h"
#include "qzstate.h"
#include "svxutil.h"
#include "utxdelayloader.h"
#include "utxutil.h"

namespace {
// Filled on the first API entry, then fixed for the life of the process; every filler computes
// the same value, so no lock.
AFX_MODULE_STATE* g_apiModuleState = nullptr;
}  // namespace

CPandeliApp::CPandeliApp() : CWinApp(nullptr, AfxGetStaticModuleState()) {
  QzState::pfnGetThreadState = &AfxGetThreadState;
  QzState::pfnSetTalmarisModuleState = &SetModuleStateForApi;
}

CPandeliApp::~CPandeliApp() {
  // The library goes away with its static destruction: exit processing runs here on both targets.
  ExitInstance();
  // Nothing may call into an unloaded library through the utility library's pointers.
  if (QzState::pfnSetTalmarisModuleState == &SetModuleStateForApi) {
    QzState::pfnSetTalmarisModuleState = nullptr;
    QzState::pfnGetThreadState = nullptr;
  }
}

int CPandeliApp::ExitInstance() {
  if (!m_exited) {
    m_exited = true;
    UTxUtil::FreeLibraries();
    SVxUtil::AfxFreeLibraries();
  }
  return CWinApp::ExitInstance();
}

// The module object.
CPandeliApp theApp;

AFX_MODULE_STATE* SetModuleStateForApi(_AFX_THREAD_STATE* threadState, AFX_MODULE_STATE* newState, bool useOwnState) {
  if (!threadState) return nullptr;
  AFX_MODULE_STATE* previous = threadState->m_pModuleState;
  if (!g_apiModuleState)
    g_apiModuleState = UTxUtil::IsTalmarisX() ? AfxGetAppModuleState() : AfxGetStaticModuleState();
  threadState->m_pModuleState = (!newState && useOwnState) ? g_apiModuleState : newState;
  return previous;
}

FARPROC WINAPI PandeliDelayLoadHook(unsigned dliNotify, PDelayLoadInfo pdli) {
  static UTxDelayLoader loader("QzPandeliDelayLoader", true);
  return MervilSharedDelayLoader::DelayLoadHook(dliNotify, pdli, &loader);
}

const QzDelayLoad::Hooks g_pandeliDelayLoadHooks = {&PandeliDelayLoadHook, &PandeliDelayLoadHook};
