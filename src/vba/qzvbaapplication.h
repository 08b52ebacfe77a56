// CQzVbaApplication: the application object VBA code running inside the application sees. Its
// names come from the type information the framework's VBA services give (which may name members
// otherwise than the product's interface), while Invoke dispatches with the product's own
// VbaApplication information by DISPID. Both are class-wide, loaded by the first construction
// and freed with the last instance. No object-support face.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "xdispatch.h"
#include "xprovideclassinfo.h"
#include "xunknown.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzVbaApplication : public XUnknown,
                          public XDispatchT3<VbaApplication>,
                          public XProvideClassInfo<CQzVbaApplication> {
 public:
  // The library id is not used; the interface id and version name the product's information.
  CQzVbaApplication(REFGUID libid, REFIID iid, WORD major, WORD minor);
  ~CQzVbaApplication() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_VbaApplication; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // Names through the framework's type information.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;

  HRESULT STDMETHODCALLTYPE get_Application(Application** Result) override;
  // Only in the server host's process; E_FAIL elsewhere.
  HRESULT STDMETHODCALLTYPE get_ServerApplication(TalmarisServerObject** Result) override;

  // The VBA application class's information, cached per object: the same object every time.
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;

  // The class-wide information names are mapped with (null until the first construction).
  static ITypeInfo* DispatchTypeInfo() { return s_dispatchInfo; }

 private:
  static inline ITypeInfo* s_dispatchInfo = nullptr;
  static inline QzDispatch::NameMap* s_names = nullptr;
  static inline LONG s_nameCount = 0;
  ITypeInfo* m_classInfo = nullptr;
};

#pragma GCC diagnostic pop
