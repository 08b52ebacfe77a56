/*
 * Implements a COM object that answers with whatever pathed object, native pointer and parent
 * document it was made with. The factory method builds it, stores the two optional values and
 * returns it already queried for IDispatch. Later queries pick between two faces of the one
 * object, and the getters read the stored members without computing anything.
 */
#include "qztest_modelobject.h"

#include <algorithm>

namespace QzTest {

TestModelObject::TestModelObject(FBxPathedObject pathed, std::initializer_list<IID> extra)
    : XUnknown(nullptr), m_pathed(std::move(pathed)), m_extra(extra) {}

ATL::CComPtr<IDispatch> TestModelObject::Make(FBxPathedObject pathed, std::initializer_list<IID> extra,
                                              void* native, IUnknown* parent) {
  ATL::CComPtr<IDispatch> object;
  auto* made = new TestModelObject(std::move(pathed), extra);
  // The native pointer is kept bare, so its target must outlive this object; the parent is held by
  // reference.
  made->m_native = native;
  made->m_parent = parent;
  made->ExternalQueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
  return object;
}

HRESULT TestModelObject::InternalQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  // An extra id is answered with the ModelObject face, so only that vtable can be called through
  // it.
  if (riid == IID__IQzObjectSupport) {
    *ppv = static_cast<_IQzObjectSupport*>(this);
  } else if (riid == IID_IDispatch || riid == IID_ModelObject ||
             std::find(m_extra.begin(), m_extra.end(), riid) != m_extra.end()) {
    *ppv = static_cast<ModelObject*>(this);
  } else {
    return E_NOINTERFACE;
  }
  ExternalAddRef();
  return S_OK;
}

HRESULT TestModelObject::get_Type(LONG* type) {
  if (!type) return E_INVALIDARG;
  *type = 0;
  return S_OK;
}
HRESULT TestModelObject::get_Name(BSTR* name) {
  if (!name) return E_INVALIDARG;
  *name = nullptr;
  return S_OK;
}
HRESULT TestModelObject::GetNativeObject(void** native) {
  if (!native) return E_INVALIDARG;
  *native = m_native;
  return S_OK;
}
HRESULT TestModelObject::GetPathedObject(FBxPathedObject& object) {
  object = m_pathed;
  return S_OK;
}
HRESULT TestModelObject::GetParentDocument(IUnknown** document) {
  if (!document) return E_INVALIDARG;
  *document = m_parent;
  if (!m_parent) return E_FAIL;
  // ATL's arrow operator hides AddRef, hence the raw pointer. The reference added here is the
  // caller's to release.
  m_parent.p->AddRef();
  return S_OK;
}

}  // namespace QzTest
