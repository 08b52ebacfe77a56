/*
 * Publishes a single flag of the file preferences: the get reads it directly from the store, and
 * the put passes it to a request that Send carries through. The two paths meet only in the store,
 * since the object keeps no copy of the flag.
 */
#include "qzpresentationoptions.h"

#include <fwxoptionsrequests.h>

#include "apiids.h"
#include "qzoptionpattern.h"

CQzPresentationOptions::CQzPresentationOptions(CQzApplicationBase* application)
    : XUnknown(nullptr), XObjectSupport(this), m_application(application) {}

HRESULT CQzPresentationOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  PresentationOptions* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_PresentationOptions, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzPresentationOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_PresentationOptions, cache);
}

// Goes through the global helper and not m_application, so it does not depend on that link still
// being set.
HRESULT CQzPresentationOptions::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzPresentationOptions::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kPresentationOptionsObject;
  return S_OK;
}

HRESULT CQzPresentationOptions::get_PresentationFileFlag(VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  // Looked up on each call and not kept, so the answer follows the current store; without one the
  // get fails.
  FWxFilePreferences* file = QzOptions::FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  return QzOptions::AnswerBool(file->presentationFileFlag, value);
}

HRESULT CQzPresentationOptions::put_PresentationFileFlag(VARIANT_BOOL value) {
  return ApiBody("PresentationOptions.PresentationFileFlag", [&]() -> HRESULT {
    // No owner test and no equality test: Create, Fill, Submit, Save, Release only.
    const bool on = QzOptions::Truth(value);
    // The lambda sets just this flag and leaves the request's other fields as Send hands them
    // over.
    return QzOptions::Send<FWxFileOptionsRequest>([&](FWxFileOptionsRequest& r) { r.presentationFileFlag = on; });
  });
}
