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

namespace {
// Out of line, so that the swap itself stays a few instructions on every API entry.
[[gnu::noinline]] AFX_MODULE_STATE* FillApiModuleState() {
  g_apiModuleState = UTxUtil::IsTalmarisX() ? AfxGetAppModuleState() : AfxGetStaticModuleState();
  return g_apiModuleState;
}
}  // namespace

AFX_MODULE_STATE* SetModuleStateForApi(_AFX_THREAD_STATE* threadState, AFX_MODULE_STATE* newState, bool useOwnState) {
  if (!threadState) return nullptr;
  AFX_MODULE_STATE* previous = threadState->m_pModuleState;
  if (!newState && useOwnState) {
    AFX_MODULE_STATE* own = g_apiModuleState ? g_apiModuleState : FillApiModuleState();
    // Already this library's (a nested entry): nothing to switch.
    if (previous != own) threadState->m_pModuleState = own;
  } else {
    threadState->m_pModuleState = newState;
  }
  return previous;
}

FARPROC WINAPI PandeliDelayLoadHook(unsigned dliNotify, PDelayLoadInfo pdli) {
  static UTxDelayLoader loader("QzPandeliDelayLoader", true);
  return MervilSharedDelayLoader::DelayLoadHook(dliNotify, pdli, &loader);
}

const QzDelayLoad::Hooks g_pandeliDelayLoadHooks = {&PandeliDelayLoadHook, &PandeliDelayLoadHook};
