/*
 * Answers requests for a scene document's interfaces. InterfaceSet compares the requested id with
 * three known ones and hands the call to the external function manager, the registered styles
 * provider or a per-document object kept in a map. That map is shared by the whole process and is
 * trimmed through a destroy handler when a document goes. GetLocalStylesManager and
 * GetDocumentType reach their results through InterfaceSet too, so styles need RegisterStyles to
 * have run first.
 */
#include "ifxdocument.h"

#include <map>
#include <memory>

#include "fwx.h"
#include "fwxexternalfunctionmgr.h"
#include "fwxscenedoc.h"
#include "fbxlocalstylesmanager.h"
#include "ifxstyles.h"
#include "qzcontrol.h"
#include "ufrxrep.h"
#include "utxstaticinterfaceids.h"

namespace {

// The interface of one scene document, made on first request and gone with the document.
class SceneDocInterface : public IFxDocument {
 public:
  explicit SceneDocInterface(FWxSceneDoc* document) : m_document(document) {}
  int GetDocumentKind() const override {
    const UFRxRep* rep = m_document->GetUFRxRep();
    return rep ? rep->DocumentType() : 0;
  }

 private:
  FWxSceneDoc* m_document;
};

// The map itself is never destroyed, so a document that ends during static destruction can still
// erase its entry.
std::map<FWxSceneDoc*, std::unique_ptr<SceneDocInterface>>& Interfaces() {
  static auto* interfaces = new std::map<FWxSceneDoc*, std::unique_ptr<SceneDocInterface>>;
  return *interfaces;
}

// Must run before the address can be reused: the map is keyed by address, and a new document there
// would find the old entry.
void ForgetDocument(FWxSceneDoc* document) { Interfaces().erase(document); }

FWx::StylesProvider g_stylesProvider = nullptr;

}  // namespace

void FWx::RegisterStyles(StylesProvider provider) { g_stylesProvider = provider; }

FWxInterfaceEntry FWx::InterfaceSet(FWxSceneDoc* document, REFGUID iid) {
  if (!document) return {};
  const bool functions = iid == static_cast<const GUID&>(UTxGuidForIFxExternalFunctionMgr);
  const bool styles = iid == static_cast<const GUID&>(UTxGuidForIFxStyles);
  if (!functions && !styles && iid != static_cast<const GUID&>(UTxGuidForIFxDocument)) return {};
  if (styles && !g_stylesProvider) return {};
  if (QzControl::ShouldFail("FWx::InterfaceSet")) return {};
  if (functions) return FWxExternalFunctions::ManagerOf(document);
  if (styles) return g_stylesProvider(document);
  // The static makes the registration happen once, at the first request for IFxDocument, before
  // the first map entry exists.
  static const bool handlerAdded = (FWxSceneDoc::AddDestroyHandler(&ForgetDocument), true);
  (void)handlerAdded;
  std::unique_ptr<SceneDocInterface>& slot = Interfaces()[document];
  if (!slot) slot = std::make_unique<SceneDocInterface>(document);
  return static_cast<IFxDocument*>(slot.get());
}

RSeRef<FBxLocalStylesManager> FWxSceneDoc::GetLocalStylesManager() const {
  // Type code 12292 belongs to document kind 4, which gets an empty reference without the styles
  // being asked.
  if (QzControl::ShouldFail("FWxSceneDoc.GetLocalStylesManager") || GetTypeCode() == 12292) return {};
  IFxStyles* styles = FWx::InterfaceSet(const_cast<FWxSceneDoc*>(this), UTxGuidForIFxStyles);
  FBxLocalStylesManager* manager = styles ? styles->GetLocalStylesManager() : nullptr;
  return manager ? RSeRef<FBxLocalStylesManager>(manager) : RSeRef<FBxLocalStylesManager>();
}

int FWxSceneDoc::GetDocumentType() {
  IFxDocument* document = FWx::InterfaceSet(this, UTxGuidForIFxDocument);
  return document ? document->GetDocumentKind() : 0;
}
