// The design-common private factory and its class object.
#include "designcommonpvtfactory.h"

#include <QzTalmaris.h>

#include <new>
#include <string>

#include "componentobjects.h"
#include "qzclassobject.h"
#include "qzcomponents.h"
#ifndef _WIN32
#include "qzbuiltinclasses.h"
#endif
#include "qzcontrol.h"
#include "qzdesigncommon.h"
#include "qzutil.h"

namespace QzComponents {
namespace {

// Implements the private factory that is bound to one application, hands out a shared
// units-of-measure object and builds thread-table items as name-value maps. Initialize sets the
// binding and Shutdown drops it, after which Initialize may be called again. The application is
// held without a reference, so it must stay alive until Shutdown. The other two calls work with or
// without a binding, and the units object outlasts Shutdown and goes with the factory.
void Log(const std::string& entry) { QzControl::Log("components", "DesignCommonPvtFactory." + entry); }

class DesignCommonPvtFactory final : public QzCounted<_IQzApplicationDesignCommonPvtFactory> {
 public:
  DesignCommonPvtFactory() : QzCounted("components.objects") {}
  ~DesignCommonPvtFactory() override {
    if (m_units) m_units->Release();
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
    // Made on the first accepted request. The factory keeps this reference until its destructor;
    // the query below adds the caller's.
    if (!m_units) {
      HRESULT hr = HandOutUnitsOfMeasure(&m_units);
      if (FAILED(hr)) return hr;
    }
    return m_units->QueryInterface(iid, out);
  }

  HRESULT STDMETHODCALLTYPE CreateThreadTableItem(SHORT value1, SHORT value2, BSTR value3, BSTR value4,
                                                  VARIANT value5, REFIID iid, void** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    int32_t code = 0;
    if (QzControl::ShouldFail("DesignCommonPvtFactory.CreateThreadTableItem", &code)) {
      Log("CreateThreadTableItem failed");
      return code ? code : E_FAIL;
    }
    NameValueMap* map = nullptr;
    HRESULT hr = QzUtil::GetNameValueMap(&map);
    if (FAILED(hr)) return hr;
    VARIANT values[4];
    for (VARIANT& v : values) VariantInit(&v);
    values[0].vt = VT_I2;
    values[0].iVal = value1;
    values[1].vt = VT_I2;
    values[1].iVal = value2;
    // The variants only borrow the caller's strings, so they are not passed to VariantClear: that
    // would free strings this method does not own.
    values[2].vt = VT_BSTR;
    values[2].bstrVal = value3;
    values[3].vt = VT_BSTR;
    values[3].bstrVal = value4;
    const VARIANT all[5] = {values[0], values[1], values[2], values[3], value5};
    // Entries are named from 1, so index 0 becomes "Value1" and index 4 "Value5". The first
    // failure ends the loop, and its code is what the method returns.
    for (int i = 0; i < 5 && SUCCEEDED(hr); ++i) {
      BSTR name = SysAllocString((L"Value" + std::to_wstring(i + 1)).c_str());
      hr = name ? map->Add(name, all[i]) : E_OUTOFMEMORY;
      // Freed on either outcome; SysFreeString accepts the null left by a failed allocation.
      SysFreeString(name);
    }
    if (SUCCEEDED(hr)) hr = map->QueryInterface(iid, out);
    // Drops the reference from GetNameValueMap. After a successful query the caller's reference
    // keeps the map alive; otherwise the partly filled map is let go here.
    map->Release();
    Log(std::string("CreateThreadTableItem ") + (SUCCEEDED(hr) ? "ok" : "failed"));
    return hr;
  }

  HRESULT STDMETHODCALLTYPE Shutdown() override {
    // A repeated call, or one before Initialize, changes nothing and is not logged.
    if (!m_application) return S_FALSE;
    Log("Shutdown(" + PointerText(m_application) + ")");
    m_application = nullptr;
    m_mode = 0;
    return S_OK;
  }

 private:
  IDispatch* m_application = nullptr;  // no reference, see Initialize
  LONG m_mode = 0;
  UnitsOfMeasure* m_units = nullptr;
};

// Each creation's outcome is logged.
struct Creation : QzCreationHooks {
  static void After(const char*, HRESULT hr) { Log(std::string("Create ") + (SUCCEEDED(hr) ? "ok" : "refused")); }
};

}  // namespace

IClassFactory* DesignCommonClassObject() {
  static QzStaticClassObject<DesignCommonPvtFactory, Creation> classObject;
  return &classObject;
}

#ifndef _WIN32
// On Linux no installation registers these classes: they are served in every process that loads
// this library (a ClassObjects scope still registers them first, as on Windows).
static const QzWin::BuiltInClass g_builtIn(CLSID_QzApplicationDesignCommonPvtFactory, &DesignCommonClassObject);
#endif

}  // namespace QzComponents
