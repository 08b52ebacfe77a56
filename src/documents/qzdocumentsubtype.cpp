/*
 * Gives automation clients a COM view of a framework sub type descriptor: its object type constant
 * and its class id as text. The descriptor pointer is only borrowed; a null one is accepted at
 * construction and answered with E_FAIL when the class id is asked for.
 */
#include "qzdocumentsubtype.h"

#include <afxwin.h>
#include <objbase.h>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "fwxdocsubtype.h"

CQzDocSubType::CQzDocSubType(FWxDocSubType* subType) : XUnknown(nullptr), XObjectSupport(this), m_subType(subType) {}

HRESULT CQzDocSubType::InternalQueryInterface(REFIID riid, void** ppv) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  DocumentSubType* dispatch = this;
  return QzFindFace(riid, ppv,
                    {{&IID_DocumentSubType, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID__IQzObjectSupport, static_cast<_IQzObjectSupport*>(this)}});
}

ULONG CQzDocSubType::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_DocumentSubType, cache);
}

HRESULT CQzDocSubType::GetNativeObject(void**) { return QzNotImplemented(); }

HRESULT CQzDocSubType::get_Type(ObjectTypeEnum* type) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kDocumentSubTypeObject;
  return S_OK;
}

HRESULT CQzDocSubType::get_ClassIdString(BSTR* text) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  QZ_CHECK_OUT(text);
  QZ_RETURN_IF_NULL(m_subType, E_FAIL);
  LPOLESTR converted = nullptr;
  if (FAILED(StringFromCLSID(m_subType->GetCLSID(), &converted)) || !converted) return E_FAIL;
  *text = SysAllocString(converted);
  // StringFromCLSID allocates from COM task memory, while the result is a BSTR of its own, so the
  // temporary is freed whether or not the copy succeeded.
  CoTaskMemFree(converted);
  return *text ? S_OK : E_OUTOFMEMORY;
}
