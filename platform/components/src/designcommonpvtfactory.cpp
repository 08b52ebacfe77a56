// The design-common private factory and its class object.
#include "designcommonpvtfactory.h"

#include <QzTalmaris.h>

#include <new>
#include <string>

#include "componentobjects.h"
#include "qzcomponents.h"
#ifndef _WIN32
#include "qzbuiltinclasses.h"
#endif
#include "qzcontrol.h"
#include "qzdesigncommon.h"

namespace QzComponents {
namespace {

void Log(const std::string& entry) { QzControl::Log("components", "DesignCommonPvtFactory." + entry); }

class DesignCommonPvtFactory final : public _IQzApplicationDesignCommonPvtFactory {
 public:
  DesignCommonPvtFactory() { QzControl::CountUp("components.objects"); }
  ~DesignCommonPvtFactory() {
    if (m_units) m_units->Release();
    QzControl::CountDown("components.objects");
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID__IQzApplicationDesignCommonPvtFactory) return E_NOINTERFACE;
    *ppv = static_cast<_IQzApplicationDesignCommonPvtFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG refs = --m_refs;
    if (refs == 0) delete this;
    return refs;
  }

  HRESULT STDMETHODCALLTYPE Initialize(LONG mode, IDispatch* application) override {
    if (!application) return E_INVALIDARG;
    // One Application per factory: binding a second would leave the first without its shutdown.
    if (m_application) return E_UNEXPECTED;
    m_application = application;
    m_mode = mode;
    Log("Initialize(" + std::to_string(mode) + ", " + PointerText(application) + ")");
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetApplicationObject(REFIID iid, void** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    int32_t code = 0;
    if (QzControl::ShouldFail("DesignCommonPvtFactory.GetApplicationObject", &code)) {
      Log("GetApplicationObject failed");
      return code ? code : E_FAIL;
    }
    Log("GetApplicationObject");
    if (iid != IID_UnitsOfMeasure) return E_NOINTERFACE;
    if (!m_units) {
      HRESULT hr = HandOutUnitsOfMeasure(&m_units);
      if (FAILED(hr)) return hr;
    }
    return m_units->QueryInterface(iid, out);
  }

  HRESULT STDMETHODCALLTYPE Shutdown() override {
    if (!m_application) return S_FALSE;
    Log("Shutdown(" + PointerText(m_application) + ")");
    m_application = nullptr;
    m_mode = 0;
    return S_OK;
  }

 private:
  ULONG m_refs = 1;
  IDispatch* m_application = nullptr;  // no reference, see Initialize
  LONG m_mode = 0;
  UnitsOfMeasure* m_units = nullptr;
};

class DesignCommonFactoryClass final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  // A static object: the counts only matter to whoever registers it.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override { return m_refs > 1 ? --m_refs : 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* factory = new (std::nothrow) DesignCommonPvtFactory;
    if (!factory) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    Log(std::string("Create ") + (SUCCEEDED(hr) ? "ok" : "refused"));
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  ULONG m_refs = 1;
};

}  // namespace

IClassFactory* DesignCommonClassObject() {
  static DesignCommonFactoryClass classObject;
  return &classObject;
}

#ifndef _WIN32
// On Linux no installation registers these classes: they are served in every process that loads
// this library (a ClassObjects scope still registers them first, as on Windows).
static const QzWin::BuiltInClass g_builtIn(CLSID_QzApplicationDesignCommonPvtFactory, &DesignCommonClassObject);
#endif

}  // namespace QzComponents
