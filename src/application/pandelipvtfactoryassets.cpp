// The private factory's document assets: the collection of a part, assembly or presentation
// document (position 39) and its typed lists (positions 40 to 42).
#include <windows.h>

#include <new>

#include "apiids.h"
#include "apiresult.h"
#include "pandelipvtfactory.h"
#include "qzapidocument.h"
#include "qzassets.h"
#include "xliveobjects.h"

namespace {

// The out pointer is checked and cleared before the document is looked at, so a failed lookup
// leaves null behind. Whatever error the lookup gives, the caller sees E_FAIL; an error from
// building the list itself is passed on unchanged.
HRESULT TypedList(IUnknown* document, AssetTypeEnum type, AssetsEnumerator** out) {
  QZ_CHECK_OUT(out);
  ATL::CComPtr<CQzAssets> collection;
  if (FAILED(GetDocumentAssetsCollection(document, collection))) return E_FAIL;
  return collection->CreateAssetsCollectionByType(type, std::wstring(), out);
}

}  // namespace

HRESULT CPandeliPvtFactory::CreateAssets(_IQzTalmarisDocumentSupport* document, REFIID riid, void** ppv) {
  return ApiBody("CreateAssets", [&]() -> HRESULT {
    if (!document || !ppv) return E_INVALIDARG;
    *ppv = nullptr;
    int type = 0;
    document->GetDocType(&type);
    // The out pointer is already null here, so a refused document type leaves no stale pointer
    // with the caller.
    if (type != kPartDocumentObject && type != kAssemblyDocumentObject && type != kPresentationDocumentObject)
      return E_INVALIDARG;
    CQzAssets* made = new (std::nothrow) CQzAssets(document);
    if (!made) return E_OUTOFMEMORY;
    const HRESULT hr = made->ExternalQueryInterface(riid, ppv);
    if (FAILED(hr)) {
      *ppv = nullptr;
      // The failed query took no reference, so no Release will ever destroy the object. Deleting
      // through the XUnknown base still destroys the whole object, by its virtual destructor.
      delete static_cast<XUnknown*>(made);
    }
    return hr;
  });
}

// This slot and the next two differ only in the asset type they pass to TypedList, so a change to
// the lookup or its error codes belongs there.
HRESULT CPandeliPvtFactory::GetDocumentAppearanceAssets(IUnknown* document, AssetsEnumerator** out) {
  return ApiBody("GetDocumentAppearanceAssets", [&]() { return TypedList(document, kAppearanceAssetType, out); });
}

HRESULT CPandeliPvtFactory::GetDocumentMaterialAssets(IUnknown* document, AssetsEnumerator** out) {
  return ApiBody("GetDocumentMaterialAssets", [&]() { return TypedList(document, kMaterialAssetType, out); });
}

HRESULT CPandeliPvtFactory::GetDocumentPhysicalAssets(IUnknown* document, AssetsEnumerator** out) {
  return ApiBody("GetDocumentPhysicalAssets", [&]() { return TypedList(document, kPhysicalAssetType, out); });
}

namespace {

// Positions 43 to 49, as every factory method: null arguments and out values are refused and the
// outs cleared before the document's collection is looked up (none: E_FAIL).
template <class Call>
HRESULT OnDocumentAssets(const char* name, IUnknown* document, bool argumentsGiven, Call&& call) {
  // The caller works out argumentsGiven before this call, so its out pointers are already cleared
  // if the lookup fails. The local smart pointer keeps the collection alive while call runs; call
  // must not store the reference it gets.
  return ApiBody(name, [&]() -> HRESULT {
    if (!argumentsGiven) return E_INVALIDARG;
    ATL::CComPtr<CQzAssets> collection;
    if (FAILED(GetDocumentAssetsCollection(document, collection))) return E_FAIL;
    return call(*collection);
  });
}

// Clears and tests in one step, so the result can go straight into argumentsGiven. False means
// there was no pointer to clear.
template <class T>
bool ClearOut(T** out) {
  if (!out) return false;
  *out = nullptr;
  return true;
}

}  // namespace

HRESULT CPandeliPvtFactory::GetPartActiveAsset(IUnknown* document, bool appearance, Asset** asset,
                                               bool* followsMaterial) {
  // The outs are handled as a pair: if one is null, the other is left untouched and the answer is
  // E_INVALIDARG.
  const bool given = asset && followsMaterial;
  if (given) {
    *asset = nullptr;
    *followsMaterial = false;
  }
  return OnDocumentAssets("GetPartActiveAsset", document, given, [&](CQzAssets& assets) {
    return assets.GetPartActiveAsset(appearance, asset, followsMaterial);
  });
}

HRESULT CPandeliPvtFactory::SetPartActiveAsset(IUnknown* document, bool appearance, Asset* asset) {
  // A null asset is an argument here: the appearance back to the material's own.
  return OnDocumentAssets("SetPartActiveAsset", document, true,
                          [&](CQzAssets& assets) { return assets.SetPartActiveAsset(appearance, asset); });
}

HRESULT CPandeliPvtFactory::GetAppearanceAssetByName(IUnknown* document, const std::wstring& styleName,
                                                     Asset** asset) {
  // An argument is evaluated before the function it is passed to starts, so asset is null before
  // the document is looked up. A name without a match is left to the collection to answer.
  return OnDocumentAssets("GetAppearanceAssetByName", document, ClearOut(asset),
                          [&](CQzAssets& assets) { return assets.GetAppearanceAssetByName(styleName, asset); });
}

HRESULT CPandeliPvtFactory::GetRenderingStyleAsset(IUnknown* document, FWxRenderingStyle* style, Asset** asset) {
  // ClearOut has to stand first: && stops at the first false, so with style tested first a null
  // style would leave the caller's old pointer in place.
  return OnDocumentAssets("GetRenderingStyleAsset", document, ClearOut(asset) && style,
                          [&](CQzAssets& assets) { return assets.GetRenderingStyleAsset(style, asset); });
}

HRESULT CPandeliPvtFactory::GetMaterialStyleAsset(IUnknown* document, FWxMaterialStyle* style, Asset** asset) {
  return OnDocumentAssets("GetMaterialStyleAsset", document, ClearOut(asset) && style,
                          [&](CQzAssets& assets) { return assets.GetMaterialStyleAsset(style, asset); });
}

HRESULT CPandeliPvtFactory::GetAssetRenderingStyle(IUnknown* document, Asset* asset, FWxRenderingStyle** style) {
  // Here the roles are swapped: style is the out pointer that gets cleared and asset the required
  // input. With asset null, *style becomes null and the answer is E_INVALIDARG.
  return OnDocumentAssets("GetAssetRenderingStyle", document, ClearOut(style) && asset,
                          [&](CQzAssets& assets) { return assets.GetAssetRenderingStyle(asset, style); });
}

HRESULT CPandeliPvtFactory::GetAssetMaterialStyle(IUnknown* document, Asset* asset, FWxMaterialStyle** style) {
  return OnDocumentAssets("GetAssetMaterialStyle", document, ClearOut(style) && asset,
                          [&](CQzAssets& assets) { return assets.GetAssetMaterialStyle(asset, style); });
}
