// The design-common private factory: a component the Application makes by class id once a server
// Application is registered, initialised with (1, Application) and shut down by the Application's
// destructor.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <qziid.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Called by position; the comment on each member is its position (QueryInterface is 0).
class _IQzApplicationDesignCommonPvtFactory : public IUnknown {
 public:
  // 3: binds the factory to the Application, kept without a reference (the Application's destructor
  // is what shuts the factory down, so a counted one would never go).
  virtual HRESULT STDMETHODCALLTYPE Initialize(LONG mode, IDispatch* application) = 0;
  // 4: the factory's object for iid (UnitsOfMeasure, its one units object), one reference;
  // E_NOINTERFACE for any other id. Fault point "DesignCommonPvtFactory.GetApplicationObject".
  virtual HRESULT STDMETHODCALLTYPE GetApplicationObject(REFIID iid, void** out) {
    if (out) *out = nullptr;
    (void)iid;
    return E_NOTIMPL;
  }
  // 5: reserved.
  virtual HRESULT STDMETHODCALLTYPE _Reserved5() { return E_NOTIMPL; }
  // 6: forgets the Application; the factory is released next.
  virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
  // 7: an item of the thread table from its five values, queried for iid into out. The
  // component's answers a NameValueMap holding them as "Value1" to "Value5"; fault point
  // "DesignCommonPvtFactory.CreateThreadTableItem".
  virtual HRESULT STDMETHODCALLTYPE CreateThreadTableItem(SHORT value1, SHORT value2, BSTR value3, BSTR value4,
                                                          VARIANT value5, REFIID iid, void** out) {
    (void)value1, (void)value2, (void)value3, (void)value4, (void)value5, (void)iid;
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
};

#pragma GCC diagnostic pop

inline constexpr IID IID__IQzApplicationDesignCommonPvtFactory = {
    0x4F825B5C, 0x6BF1, 0x4153, {0x8E, 0x60, 0x0F, 0x5B, 0x10, 0x9D, 0x08, 0x14}};
inline constexpr CLSID CLSID_QzApplicationDesignCommonPvtFactory = {
    0x1B64E89E, 0x5493, 0x443F, {0xB3, 0xC6, 0x8F, 0xF7, 0x58, 0xFE, 0xCA, 0x84}};

QZ_DECLARE_IID(_IQzApplicationDesignCommonPvtFactory, IID__IQzApplicationDesignCommonPvtFactory);
