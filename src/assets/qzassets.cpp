#include "qzassets.h"

#include <map>

#include <utxutil.h>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzasset.h"
#include "qzassetlibraries.h"
#include "qzenum.h"

using ATL::CComBSTR;
using ATL::CComPtr;
using Engine = FBxVelumAPIUtils;

namespace {

HRESULT Created(CQzAsset* object, Asset** out) {
  if (!object) return E_FAIL;
  const HRESULT hr = object->ExternalQueryInterface(IID_Asset, reinterpret_cast<void**>(out));
  if (FAILED(hr) || !*out) {
    *out = nullptr;
    delete object;
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace

HRESULT CreateAssetObject(CQzAssets* owner, const std::wstring& id, AssetTypeEnum type, CQzAsset** out) {
  QZ_CHECK_OUT(out);
  AssetIdentity identity;
  MakeAssetIdentity(identity, id, type);
  if (type == kMaterialAssetType)
    *out = new (std::nothrow) CQzMaterialAsset(owner, std::move(identity));
  else
    *out = new (std::nothrow) CQzAsset(owner, std::move(identity));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateAssetDispatch(CQzAssets* owner, const std::wstring& id, AssetTypeEnum type, Asset** out) {
  QZ_CHECK_OUT(out);
  CQzAsset* object = nullptr;
  if (FAILED(CreateAssetObject(owner, id, type, &object))) return E_FAIL;
  return Created(object, out);
}

HRESULT CreateAssetObjectFromIdentity(CQzAssets* owner, const AssetIdentity& identity, CQzAsset** out) {
  QZ_CHECK_OUT(out);
  *out = new (std::nothrow) CQzAsset(owner, identity);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateAssetDispatchFromIdentity(CQzAssets* owner, const AssetIdentity& identity, Asset** out) {
  QZ_CHECK_OUT(out);
  CQzAsset* object = nullptr;
  if (FAILED(CreateAssetObjectFromIdentity(owner, identity, &object))) return E_FAIL;
  return Created(object, out);
}

std::wstring MakeUniqueAssetName(const std::set<std::wstring>& names, const std::wstring& base) {
  const std::wstring candidate = UTxUtil::LoadUTxMessage(UTxMessages::kCustomAssetPrefix) + L" " + base;
  if (!names.contains(candidate)) return candidate;
  for (unsigned long long n = 1;; ++n) {
    std::wstring numbered = candidate + L"(" + std::to_wstring(n) + L")";
    if (!names.contains(numbered)) return numbered;
  }
}

// The collection.

CQzAssets::CQzAssets(CQzAssetLibrary* library) : XUnknown(nullptr), m_library(library) {}

CQzAssets::~CQzAssets() = default;

HRESULT CQzAssets::InternalQueryInterface(REFIID riid, void** ppv) {
  Assets* face = this;
  return QzFindFace(riid, ppv, {{&IID_Assets, face}, {&IID_IDispatch, face}});
}

ULONG CQzAssets::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_Assets, cache);
}

HRESULT CQzAssets::CollectAssets(bool appearance, const std::wstring& category, std::vector<std::wstring>& ids,
                                 std::vector<CComPtr<Asset>>& objects) {
  ids.clear();
  objects.clear();
  const AssetTypeEnum type = appearance ? kAppearanceAssetType : kMaterialAssetType;
  if (m_library) {
    std::vector<std::wstring> listed;
    std::vector<std::wstring> categories;
    if (!Engine::GetAssetsOnType(m_library->Path(), type, listed, categories)) return E_FAIL;
    // Ordered by id; an id listed again (under another category) keeps its first category.
    std::map<std::wstring, std::wstring> byId;
    for (size_t i = 0; i < listed.size(); ++i)
      byId.emplace(listed[i], i < categories.size() ? categories[i] : std::wstring());
    for (const auto& [id, path] : byId)
      if (category.empty() || path == category) ids.push_back(id);
  }
  for (const std::wstring& id : ids) {
    CComPtr<Asset> asset;
    if (FAILED(CreateAssetDispatch(this, id, type, &asset))) {
      objects.clear();
      return E_FAIL;
    }
    objects.push_back(asset);
  }
  return S_OK;
}

HRESULT CQzAssets::CollectPhysicalAssets(std::vector<std::wstring>& ids, std::vector<CComPtr<Asset>>& objects) {
  ids.clear();
  objects.clear();
  if (!m_library) return S_OK;
  std::vector<std::wstring> categories;
  if (!Engine::GetAssetsOnType(m_library->Path(), kPhysicalAssetType, ids, categories)) return E_FAIL;
  for (const std::wstring& id : ids) {
    CComPtr<Asset> asset;
    if (FAILED(CreateAssetDispatch(this, id, kPhysicalAssetType, &asset))) {
      objects.clear();
      return E_FAIL;
    }
    objects.push_back(asset);
  }
  return S_OK;
}

HRESULT CQzAssets::MakeEnumerator(const std::vector<CComPtr<Asset>>& objects, AssetsEnumerator** out) {
  std::vector<Asset*> assets;
  assets.reserve(objects.size());
  for (const auto& asset : objects) assets.push_back(asset.p);
  return QzCreateApiObject<CQzAssetsEnumerator>(out, assets);
}

HRESULT CQzAssets::CreateAssetsCollectionByType(AssetTypeEnum type, const std::wstring& category,
                                                AssetsEnumerator** out) {
  QZ_CHECK_OUT(out);
  return ApiBody("Assets.CreateAssetsCollectionByType", [&]() -> HRESULT {
    std::vector<std::wstring> ids;
    std::vector<CComPtr<Asset>> objects;
    switch (type) {
      case kAppearanceAssetType: QZ_RETURN_IF_FAILED(CollectAssets(true, category, ids, objects)); break;
      case kMaterialAssetType: QZ_RETURN_IF_FAILED(CollectAssets(false, category, ids, objects)); break;
      case kPhysicalAssetType: QZ_RETURN_IF_FAILED(CollectPhysicalAssets(ids, objects)); break;
      default: return E_INVALIDARG;
    }
    return MakeEnumerator(objects, out);
  });
}

HRESULT CQzAssets::GetAllLibraryAssets(AssetsEnumerator** out) {
  QZ_CHECK_OUT(out);
  return ApiBody("Assets.GetAllLibraryAssets", [&]() -> HRESULT {
    std::vector<std::wstring> ids;
    std::vector<CComPtr<Asset>> materials;
    std::vector<CComPtr<Asset>> appearances;
    QZ_RETURN_IF_FAILED(CollectAssets(false, std::wstring(), ids, materials));
    QZ_RETURN_IF_FAILED(CollectAssets(true, std::wstring(), ids, appearances));
    materials.insert(materials.end(), appearances.begin(), appearances.end());
    return MakeEnumerator(materials, out);
  });
}

HRESULT CQzAssets::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kAssetsObject;
  return S_OK;
}

HRESULT CQzAssets::get_Application(IDispatch** application) { return QzGetApplication(application); }

// A library's collection is no client's; one without an owner has no document to list.
HRESULT CQzAssets::get_Count(LONG* count) {
  QZ_RETURN_IF_NULL(count, E_INVALIDARG);
  return m_library ? E_NOTIMPL : E_UNEXPECTED;
}

HRESULT CQzAssets::get_Item(VARIANT index, Asset** asset) {
  QzUtil::StringOrLong key;
  QZ_RETURN_IF_FAILED(QzUtil::GetStringOrLong(index, key));
  QZ_CHECK_OUT(asset);
  return m_library ? E_NOTIMPL : E_UNEXPECTED;
}

HRESULT CQzAssets::get__NewEnum(IUnknown** enumerator) {
  QZ_CHECK_OUT(enumerator);
  return m_library ? E_NOTIMPL : E_FAIL;
}

HRESULT CQzAssets::Add(AssetTypeEnum type, BSTR, VARIANT, VARIANT, Asset** asset) {
  QZ_CHECK_OUT(asset);
  if (m_library) return E_NOTIMPL;
  if (type != kAppearanceAssetType && type != kMaterialAssetType) return E_INVALIDARG;
  return E_FAIL;
}

// The enumerator.

CQzAssetsEnumerator::CQzAssetsEnumerator(const std::vector<Asset*>& assets)
    : XUnknown(nullptr), m_assets(assets.begin(), assets.end()) {}

CQzAssetsEnumerator::~CQzAssetsEnumerator() = default;

HRESULT CQzAssetsEnumerator::InternalQueryInterface(REFIID riid, void** ppv) {
  AssetsEnumerator* face = this;
  return QzFindFace(riid, ppv, {{&IID_AssetsEnumerator, face}, {&IID_IDispatch, face}});
}

ULONG CQzAssetsEnumerator::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_AssetsEnumerator, cache);
}

HRESULT CQzAssetsEnumerator::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kAssetsEnumeratorObject;
  return S_OK;
}

HRESULT CQzAssetsEnumerator::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzAssetsEnumerator::get_Count(LONG* count) {
  QZ_RETURN_IF_NULL(count, E_INVALIDARG);
  *count = static_cast<LONG>(m_assets.size());
  return S_OK;
}

HRESULT CQzAssetsEnumerator::ReadNames() {
  if (m_namesRead) return S_OK;
  std::vector<std::wstring> names;
  std::vector<std::wstring> displayNames;
  for (Asset* asset : m_assets) {
    CComBSTR name;
    CComBSTR displayName;
    QZ_RETURN_IF_FAILED(asset->get_Name(&name));
    QZ_RETURN_IF_FAILED(asset->get_DisplayName(&displayName));
    names.emplace_back(name ? static_cast<const wchar_t*>(name) : L"", name.Length());
    displayNames.emplace_back(displayName ? static_cast<const wchar_t*>(displayName) : L"", displayName.Length());
  }
  m_names = std::move(names);
  m_displayNames = std::move(displayNames);
  m_namesRead = true;
  return S_OK;
}

HRESULT CQzAssetsEnumerator::get_Item(VARIANT index, Asset** asset) {
  QZ_CHECK_OUT(asset);
  QzUtil::StringOrLong key;
  QZ_RETURN_IF_FAILED(QzUtil::GetStringOrLong(index, key));
  return ApiBody("AssetsEnumerator.Item", [&]() -> HRESULT {
    Asset* found = nullptr;
    if (!key.isString) {
      if (key.number < 1 || static_cast<size_t>(key.number) > m_assets.size()) return E_INVALIDARG;
      found = m_assets[static_cast<size_t>(key.number) - 1];
    } else {
      if (!key.string || SysStringLen(key.string) == 0) return E_INVALIDARG;
      QZ_RETURN_IF_FAILED(ReadNames());
      for (size_t i = 0; i < m_assets.size() && !found; ++i)
        if (_wcsicmp(m_names[i].c_str(), key.string) == 0 || _wcsicmp(m_displayNames[i].c_str(), key.string) == 0)
          found = m_assets[i];
      if (!found) return E_INVALIDARG;
    }
    found->AddRef();
    *asset = found;
    return S_OK;
  });
}

HRESULT CQzAssetsEnumerator::get__NewEnum(IUnknown** enumerator) {
  QZ_CHECK_OUT(enumerator);
  return ApiBody("AssetsEnumerator._NewEnum", [&]() -> HRESULT {
    return NewEnumOverItems(static_cast<LONG>(m_assets.size()),
                            [&](LONG i, IDispatch** item) {
                              Asset* asset = m_assets[static_cast<size_t>(i) - 1];
                              asset->AddRef();
                              *item = asset;
                              return S_OK;
                            },
                            enumerator);
  });
}
