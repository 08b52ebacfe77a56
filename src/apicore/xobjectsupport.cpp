/*
 * Gives API objects default answers, of which only the parent-document lookup does real work: it
 * calls the virtual GetPathedObject, so a derived class makes the lookup work by overriding that
 * one method.
 */
#include "xobjectsupport.h"

#include "apiids.h"
#include "apiresult.h"
#include "fbxpathedobject.h"
#include "rsedatabase.h"

HRESULT XObjectSupport::GetNativeObject(void** native) {
  QZ_CHECK_OUT(native);
  return S_OK;
}

HRESULT XObjectSupport::GetPathedObject(FBxPathedObject&) { return E_NOTIMPL; }

HRESULT XObjectSupport::GetParentDocument(IUnknown** document) {
  QZ_CHECK_OUT(document);
  FBxPathedObject pathed;
  if (FAILED(GetPathedObject(pathed))) return E_FAIL;
  RSeDatabase* database = FBxObject::Database(pathed);
  QZ_RETURN_IF_NULL(database, E_FAIL);
  IUnknown* owner = database->GetDocumentIUnknown();
  QZ_RETURN_IF_NULL(owner, E_FAIL);
  // A query that succeeds but yields null counts as a failure too.
  if (FAILED(owner->QueryInterface(kQzDocumentIid, reinterpret_cast<void**>(document))) || !*document) {
    *document = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

const IID* XObjectSupport::GetDispatchIID() { return &IID_IDispatch; }
