/*
 * Reads and changes the deferral of flat pattern updates for one document. Both directions start
 * from the document support and the framework's utility, and a missing one is E_FAIL. Reading goes
 * on through the scene document to its database; writing hands the utility's request to the
 * document, so the change runs as a document change and not as a preferences request.
 */
#include "qzflatpatternsettings.h"

#include <fwxchangerequest.h>
#include <fwxscenedoc.h>
#include <ifxflatpatternutil.h>
#include <smartptr.h>

#include "apiresult.h"
#include "qzoptionpattern.h"

CQzFlatPatternSettings::CQzFlatPatternSettings(_IQzTalmarisDocumentSupport* document)
    : CQzDocumentSettings(document, document) {}

HRESULT CQzFlatPatternSettings::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

HRESULT CQzFlatPatternSettings::get_Parent(Document** Result) { return ParentAsDocument(Result); }

HRESULT CQzFlatPatternSettings::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kFlatPatternSettingsObject;
  return S_OK;
}

HRESULT CQzFlatPatternSettings::get_DeferFlatPatternUpdate(VARIANT_BOOL* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ApiBody("FlatPatternSettings.DeferFlatPatternUpdate", [&]() -> HRESULT {
    _IQzTalmarisDocumentSupport* document = DocumentSupport();
    QZ_RETURN_IF_NULL(document, E_FAIL);
    FWxSceneDoc* scene = nullptr;
    // Unlike the other settings, a failing document answers E_FAIL, not its own code.
    if (FAILED(document->GetSceneDoc(&scene)) || !scene) return E_FAIL;
    // The utility answers per database, so the scene document is needed only as the way to it.
    RSeDatabase* database = scene->GetRSeDb();
    QZ_RETURN_IF_NULL(database, E_FAIL);
    const IFxFlatPatternUtil* util = IFxFlatPatternUtil::Get();
    QZ_RETURN_IF_NULL(util, E_FAIL);
    return QzOptions::AnswerBool(util->QueryDeferFPUpdate(*database), Result);
  });
}

// The current state is not read, so a put does not depend on the scene document being reachable
// here. The utility fills the request pointer, and whatever it holds afterwards, even nothing, is
// left to ProcessChangeRequest to answer.
HRESULT CQzFlatPatternSettings::put_DeferFlatPatternUpdate(VARIANT_BOOL Value) {
  return ApiBody("FlatPatternSettings.DeferFlatPatternUpdate", [&]() -> HRESULT {
    _IQzTalmarisDocumentSupport* document = DocumentSupport();
    QZ_RETURN_IF_NULL(document, E_FAIL);
    IFxFlatPatternUtil* util = IFxFlatPatternUtil::Get();
    QZ_RETURN_IF_NULL(util, E_FAIL);
    SmartPtr<FWxChangeRequest> request;
    util->CreateDeferFPUpdateRequest(request, QzOptions::Truth(Value));
    // The document gets a copy; this reference goes with the request pointer on return.
    return QzDocSettings::ProcessChangeRequest(document, request);
  });
}
