/*
 * Carries out the requests that create, clone, delete, edit and update styles in a document, and
 * those that set a part's active rendering or material style. A request object is filled by its
 * constructor, and _Execute then finds the collection through the document's IFxStyles interface
 * and the style inside it by name or internal name. Writing to a collection may replace a style
 * object, so the code looks a style up again by internal name before using it after a write.
 * Material changes can end in LinkRenderingStyle, which ties the material to the rendering style
 * of its appearance asset. Failures come back as a UTxResult, and the first one ends the request.
 */
#include "ucxstylerequests.h"

#include "fwx.h"
#include "fwxscenedoc.h"
#include "pmxpartdoc.h"
#include "qzcontrol.h"
#include "ucxrefusal.h"
#include "qztext.h"

namespace {

// A style change is a model change: it dirties the document.
constexpr RSeDBCommandClassificationStates kStyleChange = 0x1;

// These records give the requests their runtime type: class name, object size and a function
// returning the base class record, here FWxChangeRequest. The create function is null, so a
// request can't be made from its record, only through its constructor.
CRuntimeClass g_classCreate = {"UCxCreateVelumStyleReq", sizeof(UCxCreateVelumStyleReq), 0xFFFF, nullptr,
                               &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classClone = {"UCxCloneVelumStyleReq", sizeof(UCxCloneVelumStyleReq), 0xFFFF, nullptr,
                              &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classDelete = {"UCxStyleDeleteReq", sizeof(UCxStyleDeleteReq), 0xFFFF, nullptr,
                               &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classEditRend = {"UCxEditRendStyleReq", sizeof(UCxEditRendStyleReq), 0xFFFF, nullptr,
                                 &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classEditMaterial = {"UCxEditMaterialStyleReq", sizeof(UCxEditMaterialStyleReq), 0xFFFF, nullptr,
                                     &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classColorChange = {"UCxColorChangeReq", sizeof(UCxColorChangeReq), 0xFFFF, nullptr,
                                    &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classUpdate = {"UCxUpdateStyleRequest", sizeof(UCxUpdateStyleRequest), 0xFFFF, nullptr,
                               &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classActiveMaterial = {"PMxUpdateActiveMatStyleReq", sizeof(PMxUpdateActiveMatStyleReq), 0xFFFF,
                                       nullptr, &FWxChangeRequest::GetThisClass, nullptr};

// A null document gives null here rather than a call on it, so callers need to test only the
// result.
IFxStyles* StylesOf(FWxSceneDoc* document) {
  return document ? static_cast<IFxStyles*>(FWx::InterfaceSet(document, UTxGuidForIFxStyles)) : nullptr;
}

// Passes the null of StylesOf on, so one null test in the caller covers a missing document, a
// missing interface and a missing collection.
FWxStylesCollection* CollectionOf(FWxSceneDoc* document, const std::wstring& name) {
  IFxStyles* styles = StylesOf(document);
  return styles ? styles->GetStylesCollection(name, true) : nullptr;
}

// Links the material style to the rendering style of the material's appearance sub-asset, found by
// the appearance's UI name or made for it. A material without appearance keeps its link.
UTxResult LinkRenderingStyle(FWxSceneDoc* document, FWxStylesCollection* materials, FWxStyle* material,
                             const FBxVelumAssetPtr& instance) {
  // The appearance is reached through the material asset's physical aspects property, so the
  // instance passed in must be the one the material style now holds.
  const FBxVelumAssetPtr appearance = FBxVelumAPIUtils::GetConnectedAsset(
      instance, FBxVelumAPIUtils::PropertyNameForPhysicalAspects(), FBxVelumAPIUtils::AssetTypeEnumToString(99073));
  if (appearance.IsNull()) return UTxResult::Success();
  FWxStylesCollection* renderings = CollectionOf(document, FBxStylesManager::c_RenderingCollection);
  if (!renderings) return UTxResult(E_FAIL);
  const std::wstring name = FBxVelumAPIUtils::GetAssetInstanceUIName(appearance);
  // An existing rendering style of this name is reused as it is: its asset is not replaced by the
  // appearance found here. Two materials whose appearances share a UI name therefore end up linked
  // to the same rendering style.
  FWxStyle* rendering = renderings->GetStyleByName(name, 0);
  if (!rendering) {
    // CreateStyle reports through both its result and the out pointer, so a success that leaves
    // the pointer null is turned into E_FAIL before the pointer is used.
    UTxResult made = renderings->CreateStyle(name, appearance, &rendering);
    if (!made.IsSuccess()) return made;
    if (!rendering) return UTxResult(E_FAIL);
  }
  // The link is made by internal name, so it is read from the rendering style before the material
  // is looked up again.
  const std::wstring renderingName = rendering->GetInternalName();
  // The create may have moved the material's own style object on.
  FWxStyle* current = materials->GetStyleByInternalName(material->GetInternalName(), 0);
  // Without a current object there is nothing to link. A rendering style made above stays in its
  // collection in that case, as nothing here removes it.
  if (!current) return UTxResult(E_FAIL);
  return materials->SetRenderingStyle(current, renderingName);
}

}  // namespace

// Create.

UCxCreateVelumStyleReq::UCxCreateVelumStyleReq(std::wstring collection, std::wstring styleName,
                                               FBxVelumAssetPtr instance)
    : FWxChangeRequest(kStyleChange), m_collection(std::move(collection)), m_styleName(std::move(styleName)),
      m_instance(std::move(instance)) {}

CRuntimeClass* UCxCreateVelumStyleReq::GetThisClass() { return &g_classCreate; }
CRuntimeClass* UCxCreateVelumStyleReq::GetRuntimeClass() const { return GetThisClass(); }
std::wstring UCxCreateVelumStyleReq::GetRequestIdentityString() const { return L"Create Style"; }
// Validation asks only the named fault point and ignores the document. The checks on the
// collection, names and assets are made in _Execute, so a request that validates can still fail
// there. The other ValidateInputs methods here work the same way, each with its own class name.
UTxResult UCxCreateVelumStyleReq::ValidateInputs(FWxSceneDoc*) { return UCxRefusedByFault("UCxCreateVelumStyleReq"); }

// Adds the asset as a style of the chosen collection and, for a material, goes on to link its
// rendering style. The result is then that of the link, so a failure may be returned although the
// material style was created.
UTxResult UCxCreateVelumStyleReq::_Execute(FWxSceneDoc* document) {
  FWxStylesCollection* collection = CollectionOf(document, m_collection);
  if (!collection || m_instance.IsNull()) return UTxResult(E_FAIL);
  // The caller's style name wins; an empty one means the style is called after the asset's UI
  // name. The asset itself is not renamed, so the two names can differ when a name was given.
  const std::wstring name =
      m_styleName.empty() ? FBxVelumAPIUtils::GetAssetInstanceUIName(m_instance) : m_styleName;
  QzControl::Log("requests", "CreateVelumStyle " + QzText::ToUtf8(m_collection) + " " + QzText::ToUtf8(name));
  FWxStyle* made = nullptr;
  UTxResult result = collection->CreateStyle(name, m_instance, &made);
  if (!result.IsSuccess()) return result;
  if (!made) return UTxResult(E_FAIL);
  // Only materials have a rendering style to link. For another collection the result of the create
  // is the final one.
  if (m_collection == FBxStylesManager::c_MaterialCollection)
    return LinkRenderingStyle(document, collection, made, m_instance);
  return result;
}

// Clone.

UCxCloneVelumStyleReq::UCxCloneVelumStyleReq(std::wstring newName, FBxVelumAssetPtr instance, std::wstring collection)
    : FWxChangeRequest(kStyleChange), m_newName(std::move(newName)), m_instance(std::move(instance)),
      m_collection(std::move(collection)) {}

CRuntimeClass* UCxCloneVelumStyleReq::GetThisClass() { return &g_classClone; }
CRuntimeClass* UCxCloneVelumStyleReq::GetRuntimeClass() const { return GetThisClass(); }
std::wstring UCxCloneVelumStyleReq::GetRequestIdentityString() const { return L"Clone Style"; }
UTxResult UCxCloneVelumStyleReq::ValidateInputs(FWxSceneDoc*) { return UCxRefusedByFault("UCxCloneVelumStyleReq"); }

// Copies the asset, gives the copy the new name and stores it as a new style. Unlike the create
// request it needs an explicit name, with no fallback to the asset's UI name.
UTxResult UCxCloneVelumStyleReq::_Execute(FWxSceneDoc* document) {
  FWxStylesCollection* collection = CollectionOf(document, m_collection);
  if (!collection || m_instance.IsNull() || m_newName.empty()) return UTxResult(E_FAIL);
  // A name already in use is refused before the asset is copied, so a duplicate leaves the
  // document untouched and gives E_INVALIDARG rather than E_FAIL.
  if (collection->GetStyleByName(m_newName, 0)) return UTxResult(E_INVALIDARG);
  QzControl::Log("requests", "CloneVelumStyle " + QzText::ToUtf8(m_collection) + " " + QzText::ToUtf8(m_newName));
  // The rename must work on a copy: setting the UI name on m_instance would rename the asset that
  // the caller handed in.
  const FBxVelumAssetPtr copy = FBxVelumAPIUtils::CloneAssetInstance(m_instance);
  if (copy.IsNull() || !FBxVelumAPIUtils::SetAssetUIName(copy, m_newName)) return UTxResult(E_FAIL);
  FWxStyle* made = nullptr;
  UTxResult result = collection->CreateStyle(m_newName, copy, &made);
  if (!result.IsSuccess()) return result;
  if (!made) return UTxResult(E_FAIL);
  // The link starts from the copy, since that is the asset the new style holds. Its appearance
  // keeps its UI name here, so a clone can share the rendering style of its source.
  if (m_collection == FBxStylesManager::c_MaterialCollection)
    return LinkRenderingStyle(document, collection, made, copy);
  return result;
}

// Delete.

UCxStyleDeleteReq::UCxStyleDeleteReq(FWxStyles styles, bool) : FWxChangeRequest(kStyleChange), m_styles(std::move(styles)) {}

CRuntimeClass* UCxStyleDeleteReq::GetThisClass() { return &g_classDelete; }
CRuntimeClass* UCxStyleDeleteReq::GetRuntimeClass() const { return GetThisClass(); }
std::wstring UCxStyleDeleteReq::GetRequestIdentityString() const { return L"Delete Style"; }
UTxResult UCxStyleDeleteReq::ValidateInputs(FWxSceneDoc*) { return UCxRefusedByFault("UCxStyleDeleteReq"); }

// Works in two passes: first all internal names are collected, then the styles are found and
// deleted one at a time. The first failure stops the loop, and deletes made before it are not
// undone here.
UTxResult UCxStyleDeleteReq::_Execute(FWxSceneDoc* document) {
  IFxStyles* styles = StylesOf(document);
  if (!styles) return UTxResult(E_FAIL);
  // Styles are named by internal name: the objects may move on as each delete is written.
  std::vector<std::wstring> names;
  // The pointers are read only in this pass, before anything is deleted. A null entry refuses the
  // whole request while the document is still unchanged; an empty list passes through both loops
  // and succeeds.
  for (const FWxStyle* style : m_styles) {
    if (!style) return UTxResult(E_INVALIDARG);
    names.push_back(style->GetInternalName());
  }
  // A style listed twice fails the second time. For the list A, A the first round deletes A, the
  // second finds it in neither collection, and the request ends with E_INVALIDARG although A is
  // gone.
  for (const std::wstring& internalName : names) {
    bool deleted = false;
    // The request doesn't record which collection a style came from, so both are searched,
    // renderings first. The break after a delete keeps one name from deleting a style in each.
    for (const wchar_t* name : {FBxStylesManager::c_RenderingCollection, FBxStylesManager::c_MaterialCollection}) {
      FWxStylesCollection* collection = styles->GetStylesCollection(name, true);
      FWxStyle* style = collection ? collection->GetStyleByInternalName(internalName, 0) : nullptr;
      if (!style) continue;
      // The log line is written before the delete, while the style object can still give its name.
      QzControl::Log("requests", "StyleDelete " + QzText::ToUtf8(style->GetStyleName()));
      UTxResult result = collection->DeleteStyle(style);
      if (!result.IsSuccess()) return result;
      deleted = true;
      break;
    }
    if (!deleted) return UTxResult(E_INVALIDARG);
  }
  return UTxResult::Success();
}

// Edits.

UCxEditVelumStyleReq::UCxEditVelumStyleReq(bool material, std::wstring styleName, UCxVelumStyleData data)
    : FWxChangeRequest(kStyleChange), m_material(material), m_styleName(std::move(styleName)), m_data(std::move(data)) {}

std::wstring UCxEditVelumStyleReq::GetRequestIdentityString() const { return L"Edit Style"; }

// Shared by the rendering and material edits; m_material picks the collection. The order is asset,
// then name, then link, and each step can fail after the earlier ones have been written.
UTxResult UCxEditVelumStyleReq::_Execute(FWxSceneDoc* document) {
  FWxStylesCollection* collection = CollectionOf(
      document, m_material ? FBxStylesManager::c_MaterialCollection : FBxStylesManager::c_RenderingCollection);
  // Only the new data set is read. The reference points into m_data, so it stays valid for the
  // whole call.
  const FBxVelumAssetPtr& instance = m_data.NewDataSet.asset;
  FWxStyle* style = collection ? collection->GetStyleByName(m_styleName, 0) : nullptr;
  if (!style || instance.IsNull()) return UTxResult(E_FAIL);
  QzControl::Log("requests",
                 std::string(m_material ? "EditMaterialStyle " : "EditRendStyle ") + QzText::ToUtf8(m_styleName));
  // The internal name is the handle that survives the edit: the display name may change below, and
  // the style pointer may no longer be current after SetStyleAsset.
  const std::wstring internalName = style->GetInternalName();
  UTxResult result = collection->SetStyleAsset(style, instance);
  if (!result.IsSuccess()) return result;
  const std::wstring uiName = FBxVelumAPIUtils::GetAssetInstanceUIName(instance);
  style = collection->GetStyleByInternalName(internalName, 0);
  if (!style) return UTxResult(E_FAIL);
  // The style follows its asset's UI name. A style "Steel" given an asset named "Steel 2" is
  // renamed to "Steel 2"; with an asset named "Steel", or one with no name, the rename is skipped.
  if (!uiName.empty() && uiName != style->GetStyleName()) {
    result = collection->RenameStyle(style, uiName);
    if (!result.IsSuccess()) return result;
    style = collection->GetStyleByInternalName(internalName, 0);
    if (!style) return UTxResult(E_FAIL);
  }
  // The link is redone only when the caller flagged the appearance as changed, which spares other
  // material edits a lookup or creation in the rendering collection.
  if (m_material && m_data.NewDataSet.appearanceChanged) return LinkRenderingStyle(document, collection, style, instance);
  return result;
}

// The collection argument is ignored: _Execute finds the rendering collection again in the
// document it is run on. The false passed to the base selects that collection.
UCxEditRendStyleReq::UCxEditRendStyleReq(std::wstring styleName, UCxVelumStyleData data, FWxStylesCollection*)
    : UCxEditVelumStyleReq(false, std::move(styleName), std::move(data)) {}
CRuntimeClass* UCxEditRendStyleReq::GetThisClass() { return &g_classEditRend; }
CRuntimeClass* UCxEditRendStyleReq::GetRuntimeClass() const { return GetThisClass(); }
UTxResult UCxEditRendStyleReq::ValidateInputs(FWxSceneDoc*) { return UCxRefusedByFault("UCxEditRendStyleReq"); }

// Differs from the rendering edit only in the true passed on, which selects the material
// collection and allows the relinking step.
UCxEditMaterialStyleReq::UCxEditMaterialStyleReq(std::wstring styleName, UCxVelumStyleData data, FWxStylesCollection*)
    : UCxEditVelumStyleReq(true, std::move(styleName), std::move(data)) {}
CRuntimeClass* UCxEditMaterialStyleReq::GetThisClass() { return &g_classEditMaterial; }
CRuntimeClass* UCxEditMaterialStyleReq::GetRuntimeClass() const { return GetThisClass(); }
UTxResult UCxEditMaterialStyleReq::ValidateInputs(FWxSceneDoc*) { return UCxRefusedByFault("UCxEditMaterialStyleReq"); }

// The part's active styles.

namespace {

// The styles of a part; null for another document.
IFxStyles* PartStylesOf(FWxSceneDoc* document) {
  // The cast serves only as a type test. It also yields null for a null document, so both cases
  // reach the caller as a missing interface.
  return dynamic_cast<PMxPartDoc*>(document) ? StylesOf(document) : nullptr;
}

}  // namespace

// Keeps the internal name instead of the pointer, as the style object may have been replaced by
// the time the request runs. A null style is accepted, which suits a reset.
UCxColorChangeReq::UCxColorChangeReq(FWxRenderingStyle* style, bool reset)
    : FWxChangeRequest(kStyleChange), m_style(style ? style->GetInternalName() : std::wstring()), m_reset(reset) {}

CRuntimeClass* UCxColorChangeReq::GetThisClass() { return &g_classColorChange; }
CRuntimeClass* UCxColorChangeReq::GetRuntimeClass() const { return GetThisClass(); }
std::wstring UCxColorChangeReq::GetRequestIdentityString() const { return L"Color Change"; }
UTxResult UCxColorChangeReq::ValidateInputs(FWxSceneDoc*) { return UCxRefusedByFault("UCxColorChangeReq"); }

// Sets or clears the active rendering style of a part. Any document other than a part gives
// E_FAIL, while a style that can't be found gives E_INVALIDARG.
UTxResult UCxColorChangeReq::_Execute(FWxSceneDoc* document) {
  IFxStyles* styles = PartStylesOf(document);
  if (!styles) return UTxResult(E_FAIL);
  // Tested before the lookup, so a reset needs no style and ignores one that was given. Passing
  // null clears the active rendering style.
  if (m_reset) {
    QzControl::Log("requests", "ColorChange reset");
    return styles->SetActiveRenderingStyle(nullptr);
  }
  FWxStylesCollection* renderings = styles->GetStylesCollection(FBxStylesManager::c_RenderingCollection, true);
  // The cast of a null pointer is null, so a missing collection, an unknown internal name and a
  // style of another type all meet in the single test that follows.
  auto* style = dynamic_cast<FWxRenderingStyle*>(renderings ? renderings->GetStyleByInternalName(m_style, 0) : nullptr);
  if (!style) return UTxResult(E_INVALIDARG);
  QzControl::Log("requests", "ColorChange " + QzText::ToUtf8(style->GetStyleName()));
  return styles->SetActiveRenderingStyle(style);
}

PMxUpdateActiveMatStyleReq::PMxUpdateActiveMatStyleReq(FWxMaterialStyle* style, bool)
    : FWxChangeRequest(kStyleChange), m_style(style ? style->GetInternalName() : std::wstring()) {}

CRuntimeClass* PMxUpdateActiveMatStyleReq::GetThisClass() { return &g_classActiveMaterial; }
CRuntimeClass* PMxUpdateActiveMatStyleReq::GetRuntimeClass() const { return GetThisClass(); }
std::wstring PMxUpdateActiveMatStyleReq::GetRequestIdentityString() const { return L"Update Active Material"; }
UTxResult PMxUpdateActiveMatStyleReq::ValidateInputs(FWxSceneDoc*) {
  return UCxRefusedByFault("PMxUpdateActiveMatStyleReq");
}

// Follows the same path as the color change but in the material collection. There is no reset
// branch, so a material style must be found for the call to succeed.
UTxResult PMxUpdateActiveMatStyleReq::_Execute(FWxSceneDoc* document) {
  IFxStyles* styles = PartStylesOf(document);
  if (!styles) return UTxResult(E_FAIL);
  FWxStylesCollection* materials = styles->GetStylesCollection(FBxStylesManager::c_MaterialCollection, true);
  auto* style = dynamic_cast<FWxMaterialStyle*>(materials ? materials->GetStyleByInternalName(m_style, 0) : nullptr);
  if (!style) return UTxResult(E_INVALIDARG);
  QzControl::Log("requests", "UpdateActiveMatStyle " + QzText::ToUtf8(style->GetStyleName()));
  return styles->SetActiveMaterialStyle(style);
}

// Update from a library.

UCxUpdateStyleRequest::UCxUpdateStyleRequest(FWxStyle* style)
    : FWxChangeRequest(kStyleChange), m_style(style ? style->GetInternalName() : std::wstring()),
      m_material(dynamic_cast<FWxMaterialStyle*>(style) != nullptr) {}

CRuntimeClass* UCxUpdateStyleRequest::GetThisClass() { return &g_classUpdate; }
CRuntimeClass* UCxUpdateStyleRequest::GetRuntimeClass() const { return GetThisClass(); }
std::wstring UCxUpdateStyleRequest::GetRequestIdentityString() const { return L"Update Style"; }
UTxResult UCxUpdateStyleRequest::ValidateInputs(FWxSceneDoc*) { return UCxRefusedByFault("UCxUpdateStyleRequest"); }

// Finds the library asset that corresponds to the style and stores a copy of it in the style.
// m_libraryId must be set before this runs: the constructor doesn't take it, and an empty one
// gives E_FAIL.
UTxResult UCxUpdateStyleRequest::_Execute(FWxSceneDoc* document) {
  FWxStylesCollection* collection = CollectionOf(
      document, m_material ? FBxStylesManager::c_MaterialCollection : FBxStylesManager::c_RenderingCollection);
  auto* style = dynamic_cast<FWxVelumStyleBase*>(collection ? collection->GetStyleByInternalName(m_style, 0) : nullptr);
  if (!style || m_libraryId.empty()) return UTxResult(E_FAIL);
  // The asset type must match the collection chosen above, since it limits the library search to
  // materials or to appearances.
  const int32_t type = m_material ? FBxVelumAPIUtils::kMaterialAssetType : FBxVelumAPIUtils::kAppearanceAssetType;
  // The library of the id, then its asset of the kept id, else the one named as the style.
  std::vector<std::wstring> paths;
  std::vector<std::wstring> names;
  FBxVelumAPIUtils::GetLibsNames(paths, names);
  FBxVelumAssetPtr source;
  // Only the first library whose id matches is searched, because the loop ends after it. If that
  // library has no suitable asset, source stays null and the request fails without touching the
  // style.
  for (const std::wstring& path : paths) {
    if (FBxVelumAPIUtils::GetLibId(path) != m_libraryId) continue;
    const FBxVelumAssetPtr kept = style->GetAssetInstance(true);
    // The id is the stronger match and is tried first, so an asset that was renamed in the library
    // is still found.
    if (kept.IsNotNull() && FBxVelumAPIUtils::IsAssetIdOrUINameUsedInLibrary(path, type, kept->id, false))
      source = FBxVelumAPIUtils::GetAssetInstanceInLib(path, kept->id);
    // Reached when the style has no asset, its id isn't in the library, or the asset couldn't be
    // fetched. The first asset of the type whose UI name equals the style's name is then taken.
    if (source.IsNull()) {
      std::vector<std::wstring> ids;
      std::vector<std::wstring> categories;
      FBxVelumAPIUtils::GetAssetsOnType(path, type, ids, categories);
      for (const std::wstring& id : ids) {
        if (FBxVelumAPIUtils::GetAssetUIName(path, id) != style->GetStyleName()) continue;
        source = FBxVelumAPIUtils::GetAssetInstanceInLib(path, id);
        break;
      }
    }
    break;
  }
  if (source.IsNull()) return UTxResult(E_FAIL);
  QzControl::Log("requests", "UpdateStyle " + QzText::ToUtf8(style->GetStyleName()));
  // The library's content, id and version under the style's own name.
  const FBxVelumAssetPtr copy(quorvel::platform::assets::DeepCopy(*source));
  // The name is set before the asset is stored, so a library asset found by id under another name
  // doesn't bring that name into the document. Working on the copy leaves the library's instance
  // as it was.
  if (!FBxVelumAPIUtils::SetAssetUIName(copy, style->GetStyleName())) return UTxResult(E_FAIL);
  UTxResult result = collection->SetStyleAsset(style, copy);
  // A rendering style is finished here, and a failed write ends the request for both kinds. Only a
  // material goes on to the link.
  if (!result.IsSuccess() || !m_material) return result;
  FWxStyle* current = collection->GetStyleByInternalName(m_style, 0);
  if (!current) return UTxResult(E_FAIL);
  return LinkRenderingStyle(document, collection, current, copy);
}

// Utility.

FWxRenderingStyle* UCxDesignViewUtil::GetPartRenderingStyle(FWxSceneDoc* document) {
  // Answers null both for a document that isn't a part and for a part whose GetAppearanceStyle
  // gives null.
  auto* part = dynamic_cast<PMxPartDoc*>(document);
  return part ? part->GetAppearanceStyle() : nullptr;
}

// Gathers the assets of the document's styles, renderings before materials. An empty kind selects
// both collections, a collection's own name selects that one, and any other text gives an empty
// list.
std::vector<FBxVelumAssetPtr> UCxVelumUtil::GetAllLocalStyleInstances(FWxSceneDoc* document, const std::string& kind) {
  std::vector<FBxVelumAssetPtr> instances;
  IFxStyles* styles = StylesOf(document);
  if (!styles) return instances;
  std::vector<std::wstring> names;
  const std::wstring wanted = QzText::FromUtf8(kind);
  for (const wchar_t* name : {FBxStylesManager::c_RenderingCollection, FBxStylesManager::c_MaterialCollection})
    if (wanted.empty() || wanted == name) names.push_back(name);
  for (const std::wstring& name : names) {
    FWxStylesCollection* collection = styles->GetStylesCollection(name, true);
    if (!collection) continue;
    FWxStyles all;
    collection->GetAllStyles(all, 0);
    for (FWxStyle* style : all)
      if (auto* velum = dynamic_cast<FWxVelumStyleBase*>(style); velum && velum->GetAssetInstance(true).IsNotNull())
        instances.push_back(velum->GetAssetInstance(true));
  }
  return instances;
}
