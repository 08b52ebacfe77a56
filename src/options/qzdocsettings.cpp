#include "qzdocsettings.h"

#include <fbxlocalstylesmanager.h>
#include <fbxsceneoptions.h>
#include <fwxscenedoc.h>
#include <qzfilerefutil.h>

#include "apiresult.h"

namespace QzDocSettings {

HRESULT GetDocumentSceneOptions(_IQzTalmarisDocumentSupport* document, FBxSceneOptions& options) {
  QZ_RETURN_IF_NULL(document, E_FAIL);
  FWxSceneDoc* scene = nullptr;
  QZ_RETURN_IF_FAILED(document->GetSceneDoc(&scene));
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  FBxLocalStylesManager* manager = scene->GetLocalStylesManager().GetTarget();
  QZ_RETURN_IF_NULL(manager, E_FAIL);
  options = manager->GetSceneOptions();
  return S_OK;
}

HRESULT ApplySceneOptions(_IQzTalmarisDocumentSupport* document, const FBxSceneOptions& options) {
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  QZ_RETURN_IF_NULL(ui, E_FAIL);
  return ui->ApplySceneOptions(document, options);
}

}  // namespace QzDocSettings
