// A document's assets collection as the bridge between framework styles and Asset objects: a
// part's active material and appearance, and the asset of a style or the style of an asset.
#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "fwxscenedoc.h"
#include "ifxstyles.h"
#include "pmxpartdoc.h"
#include "qzasset.h"
#include "qzassetlibraries.h"
#include "qzassets.h"
#include "qzprivateinterfaces.h"
#include "ucxstylerequests.h"
#include "xliveobjects.h"

using Engine = FBxVelumAPIUtils;

namespace {

// A part document's support interface answers this type.
constexpr int kPartDocType = 12290;

// A failed type query and a type other than kPartDocType both give E_INVALIDARG; the code
// GetDocType returned is dropped. The document is dereferenced untested, so callers check
// m_document first.
HRESULT RequirePart(_IQzTalmarisDocumentSupport* document) {
  int type = 0;
  if (FAILED(document->GetDocType(&type)) || type != kPartDocType) return E_INVALIDARG;
  return S_OK;
}

}  // namespace

// Works from the scene's current styles: the asset object gets only the style's internal name and
// this collection as owner, never the style pointer.
HRESULT CQzAssets::GetPartActiveAsset(bool appearance, Asset** out, bool* followsMaterial) {
  if (!m_document) return E_FAIL;
  QZ_CHECK_OUT(out);
  // Cleared before the steps that can fail, so later errors leave false here; a collection without
  // a document has already returned and writes nothing.
  if (followsMaterial) *followsMaterial = false;
  return ApiBody("Assets.GetPartActiveAsset", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(RequirePart(m_document));
    FWxSceneDoc* scene = nullptr;
    QZ_RETURN_IF_FAILED(m_document->GetSceneDoc(&scene));
    auto* part = dynamic_cast<PMxPartDoc*>(scene);
    FWxMaterialStyle* material = part ? part->GetMaterialStyle() : nullptr;
    if (!material) return E_FAIL;
    // The material query ends here, so followsMaterial stays false for it.
    if (!appearance) return CreateAssetDispatch(this, material->GetInternalName(), kMaterialAssetType, out);
    FWxRenderingStyle* rendering = UCxDesignViewUtil::GetPartRenderingStyle(scene);
    FWxRenderingStyle* own = material->GetRenderingStyle();
    if (!rendering || !own) return E_FAIL;
    // Compares style objects, not names or looks: a different style that looks the same does not
    // count as following the material.
    if (followsMaterial) *followsMaterial = rendering == own;
    return CreateAssetDispatch(this, rendering->GetInternalName(), kAppearanceAssetType, out);
  });
}

// Resolves the asset to a style of this document in one of three ways (library asset, document
// asset, null), then makes a single activation request for that style.
HRESULT CQzAssets::SetPartActiveAsset(bool appearance, Asset* asset) {
  if (!m_document) return E_FAIL;
  return ApiBody("Assets.SetPartActiveAsset", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(RequirePart(m_document));
    const AssetTypeEnum type = appearance ? kAppearanceAssetType : kMaterialAssetType;
    CQzAsset* given = nullptr;
    if (asset) {
      given = QzLiveObjects<CQzAsset>::FromUnknown(asset);
      if (!given) return E_FAIL;
      // The call's result is not tested. Zero is neither 99073 nor 99074, so a type left unwritten
      // ends in E_INVALIDARG.
      AssetTypeEnum actual = static_cast<AssetTypeEnum>(0);
      given->get_AssetType(&actual);
      if (actual != type) return E_INVALIDARG;
    }
    FWxSceneDoc* scene = nullptr;
    QZ_RETURN_IF_FAILED(m_document->GetSceneDoc(&scene));
    IFxStyles* styles = scene ? GetDocumentStyles(m_document) : nullptr;
    if (!styles) return E_FAIL;
    FWxStyle* style = nullptr;
    bool reset = false;
    if (given) {
      FWxStylesCollection* collection = styles->GetStylesCollection(
          appearance ? FBxStylesManager::c_RenderingCollection : FBxStylesManager::c_MaterialCollection, true);
      if (!collection) return E_FAIL;
      if (const CQzAssetLibrary* library = given->GetOwnerLibrary()) {
        // A style of the asset's display name is used as it is; else the library's asset is copied
        // in (and stays when a later step fails).
        std::wstring name;
        given->GetAssetDisplayName(name);
        style = collection->GetStyleByName(name, 0);
        if (!style) {
          std::wstring id;
          given->GetAssetId(id);
          const FBxVelumAssetPtr instance = Engine::GetAssetInstanceInLib(library->Path(), id);
          if (instance.IsNull()) return E_FAIL;
          // The request reports only success or failure, not the style it made, hence the second
          // lookup by the same display name. If that finds nothing, the test before the activation
          // gives E_FAIL.
          QZ_RETURN_IF_FAILED(MakeCreateStyleRequest(type, m_document, instance));
          style = collection->GetStyleByName(name, 0);
        }
      } else {
        std::wstring id;
        given->GetAssetId(id);
        // Without an owner library the id is taken as a style's internal name, matching how
        // GetPartActiveAsset builds its objects. Nothing is created on this path.
        style = collection->GetStyleByInternalName(id, 0);
      }
    } else {
      // Only an appearance has something to fall back on, the material's own; a null material is
      // refused.
      if (!appearance) return E_INVALIDARG;
      auto* part = dynamic_cast<PMxPartDoc*>(scene);
      FWxMaterialStyle* material = part ? part->GetMaterialStyle() : nullptr;
      if (!material) return E_FAIL;
      style = material->GetRenderingStyle();
      // Tells this case apart from explicitly setting the same style, where the request gets the
      // same pointer but reset is false.
      reset = true;
    }
    if (!style) return E_FAIL;
    return MakeActiveStyleRequest(appearance, m_document, style, reset);
  });
}

// The name only serves to find the style; the new object is keyed by the style's internal name,
// which may differ from it.
HRESULT CQzAssets::GetAppearanceAssetByName(const std::wstring& name, Asset** out) {
  QZ_CHECK_OUT(out);
  if (!m_document) return E_UNEXPECTED;
  return ApiBody("Assets.GetAppearanceAssetByName", [&]() -> HRESULT {
    FWxSceneDoc* scene = nullptr;
    QZ_RETURN_IF_FAILED(m_document->GetSceneDoc(&scene));
    IFxStyles* styles = scene ? GetDocumentStyles(m_document) : nullptr;
    if (!styles) return E_FAIL;
    const FWxVelumStyleBase* style = FindDocumentStyleByName(name, kAppearanceAssetType, styles);
    if (!style) return E_FAIL;
    return CreateAssetDispatch(this, style->GetInternalName(), kAppearanceAssetType, out);
  });
}

// Needs no document: the style is read only for its internal name during the call.
HRESULT CQzAssets::GetRenderingStyleAsset(FWxRenderingStyle* style, Asset** out) {
  if (!style || !out) return E_INVALIDARG;
  return CreateAssetDispatch(this, style->GetInternalName(), kAppearanceAssetType, out);
}

HRESULT CQzAssets::GetMaterialStyleAsset(FWxMaterialStyle* style, Asset** out) {
  if (!style || !out) return E_INVALIDARG;
  return CreateAssetDispatch(this, style->GetInternalName(), kMaterialAssetType, out);
}

// Goes from asset to style by name within this collection's document, whichever collection owns
// the asset. The type is compared first, so a 99073 asset asked for as 99074 gives E_INVALIDARG
// before its name is read.
HRESULT CQzAssets::FindAssetStyle(Asset* asset, AssetTypeEnum type, FWxStyle*& style) {
  style = nullptr;
  AssetTypeEnum actual = static_cast<AssetTypeEnum>(0);
  QZ_RETURN_IF_FAILED(asset->get_AssetType(&actual));
  if (actual != type) return E_INVALIDARG;
  ATL::CComBSTR name;
  QZ_RETURN_IF_FAILED(asset->get_Name(&name));
  AssetIdentity identity;
  // A null BSTR counts as an empty name and must not reach the constructor that takes a pointer
  // and length.
  MakeAssetIdentity(identity, name ? std::wstring(name, name.Length()) : std::wstring(), type);
  FWxVelumStyleBase* found = nullptr;
  IFxStyles* styles = nullptr;
  // The document test comes first in the condition, so FindDocumentStyle never gets a null
  // document.
  if (!m_document || !FindDocumentStyle(identity, m_document, found, styles)) return E_INVALIDARG;
  style = found;
  return S_OK;
}

HRESULT CQzAssets::GetAssetRenderingStyle(Asset* asset, FWxRenderingStyle** out) {
  if (!asset || !out) return E_INVALIDARG;
  *out = nullptr;
  return ApiBody("Assets.GetAssetRenderingStyle", [&]() -> HRESULT {
    FWxStyle* style = nullptr;
    QZ_RETURN_IF_FAILED(FindAssetStyle(asset, kAppearanceAssetType, style));
    *out = AsRenderingStyle(style);
    return *out ? S_OK : E_INVALIDARG;
  });
}

HRESULT CQzAssets::GetAssetMaterialStyle(Asset* asset, FWxMaterialStyle** out) {
  if (!asset || !out) return E_INVALIDARG;
  return ApiBody("Assets.GetAssetMaterialStyle", [&]() -> HRESULT {
    FWxStyle* style = nullptr;
    QZ_RETURN_IF_FAILED(FindAssetStyle(asset, kMaterialAssetType, style));
    // Held in a local so that a failed lookup leaves the caller's value untouched; a style of
    // another class does write null, along with E_INVALIDARG.
    FWxMaterialStyle* material = AsMaterialStyle(style);
    *out = material;
    return material ? S_OK : E_INVALIDARG;
  });
}
