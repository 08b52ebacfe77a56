/*
 * Moves settings between a document and the API objects by separate routes. Scene options are
 * copied out of the scene's styles manager and go back whole through the user-interface factory.
 * Modeling settings pass through an accessor of a private interface, where one pointer serves both
 * directions and a flag picks reading or writing. Change requests run on the document itself.
 * Failures come back as HRESULTs, and nothing is kept between calls.
 */
#include "qzdocsettings.h"

#include <fbxlocalstylesmanager.h>
#include <fbxsceneoptions.h>
#include <fwxscenedoc.h>
#include <oleauto.h>
#include <qzfilerefutil.h>
#include <smartptr.h>

#include "apiresult.h"

namespace QzDocSettings {

HRESULT GetDocumentSceneOptions(_IQzTalmarisDocumentSupport* document, FBxSceneOptions& options) {
  QZ_RETURN_IF_NULL(document, E_FAIL);
  FWxSceneDoc* scene = nullptr;
  QZ_RETURN_IF_FAILED(document->GetSceneDoc(&scene));
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  FBxLocalStylesManager* manager = scene->GetLocalStylesManager().GetTarget();
  QZ_RETURN_IF_NULL(manager, E_FAIL);
  // Assigned only after the checks, so a failure leaves the caller's options as they were.
  options = manager->GetSceneOptions();
  return S_OK;
}

HRESULT ApplySceneOptions(_IQzTalmarisDocumentSupport* document, const FBxSceneOptions& options) {
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  QZ_RETURN_IF_NULL(ui, E_FAIL);
  return ui->ApplySceneOptions(document, options);
}

// scene must not be null: it is cleared before the document is tested.
HRESULT GetSceneDoc(_IQzTalmarisDocumentSupport* document, FWxSceneDoc** scene) {
  *scene = nullptr;
  QZ_RETURN_IF_NULL(document, E_FAIL);
  QZ_RETURN_IF_FAILED(document->GetSceneDoc(scene));
  return *scene ? S_OK : E_FAIL;
}

HRESULT GetModelingSettingsInterface(_IQzTalmarisDocumentSupport* document, _IQzModelingSettingsPvt** out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = nullptr;
  QZ_RETURN_IF_NULL(document, E_FAIL);
  _IQzDesignCommonWritePvtFactory* factory = nullptr;
  const HRESULT hr = document->GetDesignCommonWritePvtFactory(&factory);
  if (FAILED(hr)) {
    // A factory handed out along with a failure code still carries a reference to give back.
    if (factory) factory->Release();
    return hr;
  }
  QZ_RETURN_IF_NULL(factory, E_FAIL);
  const HRESULT answer = factory->GetPrivateInterface(IID__IQzModelingSettingsPvt, reinterpret_cast<void**>(out));
  factory->Release();
  return answer;
}

HRESULT ReadModelingFlag(_IQzTalmarisDocumentSupport* document, ModelingAccessor<bool> accessor, VARIANT_BOOL* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  bool value = false;
  QZ_RETURN_IF_FAILED(CallModelingAccessor(document, accessor, &value, kAccessorRead));
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT WriteModelingFlag(_IQzTalmarisDocumentSupport* document, ModelingAccessor<bool> accessor, VARIANT_BOOL value) {
  // The accessor takes a pointer even for a write, so the value needs a local to point at.
  bool written = value != VARIANT_FALSE;
  return CallModelingAccessor(document, accessor, &written, kAccessorWrite);
}

HRESULT ReadModelingText(_IQzTalmarisDocumentSupport* document, ModelingAccessor<std::wstring> accessor, BSTR* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  std::wstring value;
  QZ_RETURN_IF_FAILED(CallModelingAccessor(document, accessor, &value, kAccessorRead));
  // Made by length, so embedded null characters survive; the caller frees the BSTR.
  BSTR text = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  QZ_RETURN_IF_NULL(text, E_FAIL);
  *out = text;
  return S_OK;
}

HRESULT WriteModelingText(_IQzTalmarisDocumentSupport* document, ModelingAccessor<std::wstring> accessor, BSTR value) {
  // A std::wstring cannot be built from a null pointer, hence the separate empty case.
  std::wstring written = value ? std::wstring(value, SysStringLen(value)) : std::wstring();
  return CallModelingAccessor(document, accessor, &written, kAccessorWrite);
}

HRESULT ProcessChangeRequest(_IQzTalmarisDocumentSupport* document, const SmartPtr<FWxChangeRequest>& request) {
  QZ_RETURN_IF_NULL(document, E_FAIL);
  QZ_RETURN_IF_NULL(request, E_OUTOFMEMORY);
  return document->ProcessChangeRequest(request, true, false, false, false, nullptr);
}

}  // namespace QzDocSettings
