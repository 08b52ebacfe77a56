// A model object of the object model for tests: an API object over a pathed object.
#pragma once

#include <atlcomcli.h>

#include <initializer_list>
#include <vector>

#include <QzTalmaris.h>
#include <qzobjectsupport.h>

#include "fbxpathedobject.h"
#include "xdispatch.h"
#include "xunknown.h"

namespace QzTest {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A family API object (built on XUnknown) over a pathed object, answering ModelObject, the object
// support and the extra interfaces it is given, with the native object and the parent document it
// is told (none unless set). It takes the current part representation when made.
class TestModelObject : public XUnknown, public XDispatchT3<ModelObject>, public _IQzObjectSupport {
 public:
  TestModelObject(FBxPathedObject pathed, std::initializer_list<IID> extra = {});
  static ATL::CComPtr<IDispatch> Make(FBxPathedObject pathed, std::initializer_list<IID> extra = {},
                                      void* native = nullptr, IUnknown* parent = nullptr);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_ModelObject; }
  ULONG TypeInfoId() override { return 0; }
  XUnknown* GetXUnknown() override { return this; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return ExternalQueryInterface(riid, ppv); }
  ULONG STDMETHODCALLTYPE AddRef() override { return ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return ExternalRelease(); }
  HRESULT STDMETHODCALLTYPE get_Type(LONG* type) override;
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override;
  HRESULT STDMETHODCALLTYPE GetPathedObject(FBxPathedObject& object) override;
  HRESULT STDMETHODCALLTYPE GetParentDocument(IUnknown** document) override;
  const IID* STDMETHODCALLTYPE GetDispatchIID() override { return &IID_ModelObject; }

 private:
  FBxPathedObject m_pathed;
  std::vector<IID> m_extra;
  void* m_native = nullptr;
  ATL::CComPtr<IUnknown> m_parent;
};

#pragma GCC diagnostic pop

}  // namespace QzTest
