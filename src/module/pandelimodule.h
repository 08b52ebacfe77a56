// The library's module layer: the module object, the module-state switch, the delay-load hook and
// self-registration.
#pragma once

#include <windows.h>

#include "afxwin.h"
#include "qzdelayload.h"

// The one module object, alive for as long as the library is loaded.
class CPandeliApp : public CWinApp {
 public:
  CPandeliApp();
  ~CPandeliApp() override;

  // Frees the libraries the utility and framework loaders brought in; runs once, at unload.
  int ExitInstance() override;

 private:
  bool m_exited = false;
};

extern CPandeliApp theApp;

// The module-state swapper installed as QzState::pfnSetTalmarisModuleState. Used in pairs:
//   previous = SetModuleStateForApi(thread, nullptr, true);  ...  SetModuleStateForApi(thread, previous, false);
AFX_MODULE_STATE* SetModuleStateForApi(_AFX_THREAD_STATE* threadState, AFX_MODULE_STATE* newState, bool useOwnState);

// The library's delay-load notification and failure hook.
FARPROC WINAPI PandeliDelayLoadHook(unsigned dliNotify, PDelayLoadInfo pdli);
// Both hook pointers of this library; every QzDelayLoad::Import of the library uses them.
extern const QzDelayLoad::Hooks g_pandeliDelayLoadHooks;

namespace PandeliModule {
// Where registration reads this library's file name; GetModuleFileNameW unless replaced (tests
// replace it to present paths the loader cannot produce). Returns the source it replaces.
using ModuleFileNameSource = DWORD(WINAPI*)(HMODULE module, LPWSTR fileName, DWORD size);
ModuleFileNameSource SetModuleFileNameSource(ModuleFileNameSource source);
}  // namespace PandeliModule

extern "C" {
HRESULT STDAPICALLTYPE DllRegisterServer();
HRESULT STDAPICALLTYPE DllUnregisterServer();
}
