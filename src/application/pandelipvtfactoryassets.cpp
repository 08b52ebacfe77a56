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

// The document's assets collection as this library's CQzAssets (one reference in *out); E_INVALIDARG
// for a document of no kind with assets, E_FAIL on any other failure on the way.
HRESULT GetDocumentAssets(IUnknown* document, ATL::CComPtr<CQzAssets>& out) {
  if (!document) return E_INVALIDARG;
  ATL::CComPtr<PartDocument> part;
  ATL::CComPtr<AssemblyDocument> assembly;
  ATL::CComPtr<PresentationDocument> presentation;
  document->QueryInterface(IID_PartDocument, reinterpret_cast<void**>(&part));
  document->QueryInterface(IID_AssemblyDocument, reinterpret_cast<void**>(&assembly));
  document->QueryInterface(IID_PresentationDocument, reinterpret_cast<void**>(&presentation));
  ATL::CComPtr<Assets> assets;
  if (part) {
    QZ_RETURN_IF_FAILED(part->get_Assets(&assets));
  } else if (assembly) {
    QZ_RETURN_IF_FAILED(assembly->get_Assets(&assets));
  } else if (presentation) {
    // The argument comes from the document libraries: their presentation object behind it.
    auto* object = dynamic_cast<CQzPresDocument*>(XUnknown::FromInterface(presentation));
    if (!object) return E_FAIL;
    QZ_RETURN_IF_FAILED(object->GetAssets(&assets));
  } else {
    return E_INVALIDARG;
  }
  CQzAssets* collection = QzLiveObjects<CQzAssets>::FromUnknown(assets);
  if (!collection) return E_FAIL;
  out = collection;
  return S_OK;
}

HRESULT TypedList(IUnknown* document, AssetTypeEnum type, AssetsEnumerator** out) {
  QZ_CHECK_OUT(out);
  ATL::CComPtr<CQzAssets> collection;
  if (FAILED(GetDocumentAssets(document, collection))) return E_FAIL;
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
