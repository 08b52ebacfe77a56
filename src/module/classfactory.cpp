// The library's class objects: the API server class (each instance a new private factory) and
// the server Application class (the process's one server Application).
#include <windows.h>
#include <objbase.h>

#include <new>

#include <QzTalmaris.h>

#include "afxwin.h"
#include "pandeliclsid.h"
#include "pandelimodule.h"
#include "pandelipvtfactory.h"
#include "qzcounters.h"
#include "qzstate.h"
#include "serverapplicationentry.h"
#include "svxapp.h"
#include "utxutil.h"

namespace {

// This library's module state for one CreateInstance, put back on every way out.
class ApiModuleStateScope {
 public:
  ApiModuleStateScope() { m_state.Enter(); }
  ~ApiModuleStateScope() { m_state.Leave(); }
  ApiModuleStateScope(const ApiModuleStateScope&) = delete;
  ApiModuleStateScope& operator=(const ApiModuleStateScope&) = delete;

 private:
  QzState::ApiModuleState m_state;
};

HRESULT CreateServerApplicationInstance(REFIID riid, void** ppv) {
  if (UTxUtil::IsTalmarisX()) return E_FAIL;
  const bool start = !SVxApp::Get();
  if (start) {
    if (!SVxApp::InitializeAsServer()) return E_FAIL;
    // Started here, not by a host with its own framework: this process is the server until the
    // framework is terminated.
    UTxUtil::SetServerProcess(true);
  }
  TalmarisServerObject* application = nullptr;
  HRESULT hr = CreateServerApplication(&application);
  IUnknown* owned = reinterpret_cast<IUnknown*>(application);
  if (SUCCEEDED(hr)) hr = owned ? owned->QueryInterface(riid, ppv) : E_FAIL;
  if (owned) owned->Release();
  // A refused request leaves no server behind: the framework it started (with its private
  // factory) stops again, as it would with the Application's last release.
  if (FAILED(hr) && start && SVxApp::Get()) SVxApp::TerminateServer();
  return hr;
}

HRESULT CreateApiServerInstance(REFIID riid, void** ppv) {
  if (riid != IID_IUnknown && riid != IID__IQzPandeliPvtFactory) return E_NOINTERFACE;
  return CPandeliPvtFactory::Create(riid, ppv);
}

}  // namespace

CPandeliFactory::CPandeliFactory(REFCLSID clsid) : m_clsid(clsid) { IncrementXLayerObjectCount(); }

CPandeliFactory::~CPandeliFactory() { DecrementXLayerObjectCount(); }

HRESULT CPandeliFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  *ppv = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG CPandeliFactory::AddRef() { return ++m_refCount; }

ULONG CPandeliFactory::Release() {
  ULONG remaining = --m_refCount;
  if (remaining == 0) delete this;
  return remaining;
}

HRESULT CPandeliFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  ApiModuleStateScope state;
  if (outer) return CLASS_E_NOAGGREGATION;
  try {
    if (m_clsid == CLSID_TalmarisServer) return CreateServerApplicationInstance(riid, ppv);
    return CreateApiServerInstance(riid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT CPandeliFactory::LockServer(BOOL lock) {
  if (lock) IncrementXLayerModuleLocks();
  else DecrementXLayerModuleLocks();
  return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  // E_INVALIDARG rather than CLASS_E_CLASSNOTAVAILABLE: callers of this library rely on it.
  if (rclsid != CLSID_PandeliApiServer && rclsid != CLSID_TalmarisServer) return E_INVALIDARG;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  CPandeliFactory* factory = new (std::nothrow) CPandeliFactory(rclsid);
  if (!factory) return E_OUTOFMEMORY;
  factory->AddRef();
  *ppv = static_cast<IClassFactory*>(factory);
  return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return CanXLayerModulesUnload() ? S_OK : S_FALSE;
}
