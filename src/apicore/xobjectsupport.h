// XObjectSupport: the object-support face (_IQzObjectSupport) of API objects, with the default
// behaviour of every slot. Classes that wrap a native object or a model path override
// GetNativeObject and GetPathedObject; GetParentDocument then finds the document through the path.
#pragma once

#include <windows.h>

#include "qzobjectsupport.h"
#include "xunknown.h"

class XObjectSupport : public _IQzObjectSupport {
 public:
  // object: the API object's XUnknown, to which this face's IUnknown slots forward.
  explicit XObjectSupport(XUnknown* object) : m_object(object) {}
  XObjectSupport(const XObjectSupport&) = delete;
  XObjectSupport& operator=(const XObjectSupport&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return m_object->ExternalQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_object->ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return m_object->ExternalRelease(); }

  // Null out: E_INVALIDARG; else the out pointer is cleared and S_OK (no native object).
  HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override;
  // E_NOTIMPL: the object stands for no model path.
  HRESULT STDMETHODCALLTYPE GetPathedObject(FBxPathedObject& object) override;
  // Through this object's own GetPathedObject, the path's database and the database's document,
  // queried for the Document interface. E_INVALIDARG for a null out; E_FAIL when any step gives
  // nothing (so an object without a model path answers E_FAIL).
  HRESULT STDMETHODCALLTYPE GetParentDocument(IUnknown** document) override;
  // IID_IDispatch.
  const IID* STDMETHODCALLTYPE GetDispatchIID() override;

 private:
  XUnknown* m_object;
};
