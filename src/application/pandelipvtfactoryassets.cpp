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
    if (type != kPartDocumentObject && type != kAssemblyDocumentObject && type != kPresentationDocumentObject)
      return E_INVALIDARG;
    CQzAssets* made = new (std::nothrow) CQzAssets(document);
    if (!made) return E_OUTOFMEMORY;
    const HRESULT hr = made->ExternalQueryInterface(riid, ppv);
    if (FAILED(hr)) {
      *ppv = nullptr;
      delete static_cast<XUnknown*>(made);
    }
    return hr;
  });
}

HRESULT CPandeliPvtFactory::GetDocumentAppearanceAssets(IUnknown* document, AssetsEnumerator** out) {
  return ApiBody("GetDocumentAppearanceAssets", [&]() { return TypedList(document, kAppearanceAssetType, out); });
}

HRESULT CPandeliPvtFactory::GetDocumentMaterialAssets(IUnknown* document, AssetsEnumerator** out) {
  return ApiBody("GetDocumentMaterialAssets", [&]() { return TypedList(document, kMaterialAssetType, out); });
}

HRESULT CPandeliPvtFactory::GetDocumentPhysicalAssets(IUnknown* document, AssetsEnumerator** out) {
  return ApiBody("GetDocumentPhysicalAssets", [&]() { return TypedList(document, kPhysicalAssetType, out); });
}
