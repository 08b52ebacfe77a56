// The library's module layer: the module object, the module-state switch, the delay-load hook and
// self-registration.
#pragma once

#include <windows.h>
#include <unknwn.h>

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

// The class object of the two classes this library serves. Its count starts at 0; DllGetClassObject
// adds the first reference. Each live one counts as one object of the automation layer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CPandeliFactory : public IClassFactory {
 public:
  explicit CPandeliFactory(REFCLSID clsid);
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;
  virtual ~CPandeliFactory();

 private:
  ULONG m_refCount = 0;
  CLSID m_clsid;
};
#pragma GCC diagnostic pop

extern "C" {
HRESULT STDAPICALLTYPE DllRegisterServer();
HRESULT STDAPICALLTYPE DllUnregisterServer();
HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
HRESULT STDAPICALLTYPE DllCanUnloadNow();
}
