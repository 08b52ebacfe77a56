/*
 * Serves a library's appearance or material categories to automation clients, working from the
 * paths that the owning CQzAssets reports at each call. Counting, lookup, enumeration and Add
 * start from GetCategoryPaths; those that hand out a category end in GetCategoryObject, which
 * reuses the object in m_cache or makes one. A category reaches the engine through its
 * collection's owner, so once either link is cleared its engine calls fail. The cache key and the
 * category's m_path must stay equal, because removal looks the entry up by m_path.
 */
#include "qzassetcategories.h"

#include <atlcomcli.h>

#include <utility>
#include <vector>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzasset.h"
#include "qzassetidentity.h"
#include "qzassetlibraries.h"
#include "qzassets.h"
#include "qzenum.h"
#include "qzutil.h"
#include "xkeepalive.h"
#include "xliveobjects.h"

using ATL::CComPtr;

// The collection.

CQzAssetCategories::CQzAssetCategories(CQzAssets* owner, bool appearance)
    : XUnknown(nullptr), m_owner(owner), m_appearance(appearance) {}

CQzAssetCategories::~CQzAssetCategories() {
  // Only the cache holds these (a client's reference would hold this collection).
  std::map<std::wstring, CQzAssetCategory*> cached = std::move(m_cache);
  // A moved-from map is valid but its content is unspecified; the clear makes it surely empty
  // before any category is released.
  m_cache.clear();
  for (auto& [path, category] : cached) {
    // The link is cut before the release, so a category that goes here has no way left to call
    // RemoveCachedCategory on a collection that is being destroyed.
    category->ClearOwner();
    category->ExternalRelease();
  }
}

HRESULT CQzAssetCategories::InternalQueryInterface(REFIID riid, void** ppv) {
  AssetCategories* face = this;
  return QzFindFace(riid, ppv, {{&IID_AssetCategories, face}, {&IID_IDispatch, face}});
}

ULONG CQzAssetCategories::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_AssetCategories, cache);
}

// The path is not checked against the engine; Add relies on this to get an object for a path that
// no asset carries yet. Callers that list or look up pass paths just read from the engine.
HRESULT CQzAssetCategories::GetCategoryObject(const std::wstring& path, AssetCategory** out) {
  QZ_CHECK_OUT(out);
  CQzAssetCategory* category = nullptr;
  if (auto it = m_cache.find(path); it != m_cache.end()) {
    category = it->second;
  } else {
    category = new (std::nothrow) CQzAssetCategory(this, path, m_appearance);
    if (!category) return E_OUTOFMEMORY;
    // This reference belongs to the cache. It is taken before the query below, so that the
    // caller's reference counts as the one beside the cache's.
    category->ExternalAddRef();
    m_cache.emplace(path, category);
  }
  return category->ExternalQueryInterface(IID_AssetCategory, reinterpret_cast<void**>(out));
}

// The path may be the category's own m_path, passed by reference from _DoRef or Detach, and it can
// die with the category. So the entry is found and erased first, and nothing reads the path after
// the release. A path that is not cached changes nothing.
void CQzAssetCategories::RemoveCachedCategory(const std::wstring& path) {
  auto it = m_cache.find(path);
  if (it == m_cache.end()) return;
  CQzAssetCategory* category = it->second;
  m_cache.erase(it);
  category->ExternalRelease();
}

// Also false when the old path is not cached. The cache's single reference travels with the
// pointer, so no count changes. Example: "Metal" renamed to "Metal/Steel" while a client holds an
// object for "Metal/Steel" gives false, and put_Name then detaches the renamed object.
bool CQzAssetCategories::MoveCachedCategory(const std::wstring& oldPath, const std::wstring& newPath) {
  if (oldPath == newPath) return true;
  auto it = m_cache.find(oldPath);
  // Another object of the new path (held by a client) keeps its entry.
  if (it == m_cache.end() || m_cache.contains(newPath)) return false;
  CQzAssetCategory* category = it->second;
  m_cache.erase(it);
  m_cache.emplace(newPath, category);
  return true;
}

HRESULT CQzAssetCategories::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kAssetCategoriesObject;
  return S_OK;
}

HRESULT CQzAssetCategories::get_Application(IDispatch** application) { return QzGetApplication(application); }

// Counts the paths the engine reports now, not the cached objects, which are just those that
// clients hold.
HRESULT CQzAssetCategories::get_Count(LONG* count) {
  QZ_RETURN_IF_NULL(count, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  return ApiBody("AssetCategories.Count", [&]() -> HRESULT {
    std::vector<std::wstring> paths;
    QZ_RETURN_IF_FAILED(m_owner->GetCategoryPaths(m_appearance, paths));
    *count = static_cast<LONG>(paths.size());
    return S_OK;
  });
}

HRESULT CQzAssetCategories::get_Item(VARIANT index, AssetCategory** category) {
  QZ_CHECK_OUT(category);
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  return ApiBody("AssetCategories.Item", [&]() -> HRESULT {
    QzUtil::StringOrLong key;
    QZ_RETURN_IF_FAILED(QzUtil::GetStringOrLong(index, key));
    std::vector<std::wstring> paths;
    QZ_RETURN_IF_FAILED(m_owner->GetCategoryPaths(m_appearance, paths));
    // Points into paths, which therefore has to stay unchanged until GetCategoryObject has used
    // the result.
    const std::wstring* found = nullptr;
    if (key.isString) {
      // Compared in engine form as given: a nested category is found by its "/" form only.
      const std::wstring text = key.string ? std::wstring(key.string, SysStringLen(key.string)) : std::wstring();
      for (const std::wstring& path : paths)
        if (!found && _wcsicmp(path.c_str(), text.c_str()) == 0) found = &path;
    } else if (key.number >= 1 && static_cast<size_t>(key.number) <= paths.size()) {
      // Clients count from 1: with three paths, 1 gives paths[0] and 3 gives paths[2], while 0, -1
      // and 4 leave found null and end in E_INVALIDARG.
      found = &paths[static_cast<size_t>(key.number) - 1];
    }
    if (!found) return E_INVALIDARG;
    return GetCategoryObject(*found, category);
  });
}

HRESULT CQzAssetCategories::get__NewEnum(IUnknown** enumerator) {
  QZ_CHECK_OUT(enumerator);
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  return ApiBody("AssetCategories._NewEnum", [&]() -> HRESULT {
    std::vector<std::wstring> paths;
    QZ_RETURN_IF_FAILED(m_owner->GetCategoryPaths(m_appearance, paths));
    // The callback's number starts at 1, hence the -1. It captures paths by reference, so it can
    // only run before this body returns.
    return NewEnumOverItems(static_cast<LONG>(paths.size()),
                            [&](LONG i, IDispatch** item) -> HRESULT {
                              AssetCategory* made = nullptr;
                              const HRESULT hr = GetCategoryObject(paths[static_cast<size_t>(i) - 1], &made);
                              *item = made;
                              return hr;
                            },
                            enumerator);
  });
}

HRESULT CQzAssetCategories::Add(BSTR name, Asset* firstAsset, AssetCategory** category) {
  QZ_CHECK_OUT(category);
  if (!name || SysStringLen(name) == 0 || !firstAsset) return E_INVALIDARG;
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  return ApiBody("AssetCategories.Add", [&]() -> HRESULT {
    // Converted before the comparison, so that a name given with ": " is matched against existing
    // paths in the same "/" form.
    const std::wstring path = CategoryPathForEngine(std::wstring(name, SysStringLen(name)));
    std::vector<std::wstring> paths;
    QZ_RETURN_IF_FAILED(m_owner->GetCategoryPaths(m_appearance, paths));
    // Stricter than the cache, whose keys are exact: with "Metal" present, "metal" is refused.
    for (const std::wstring& existing : paths)
      if (_wcsicmp(existing.c_str(), path.c_str()) == 0) return E_INVALIDARG;
    CComPtr<AssetCategory> made;
    // Nothing is created in the engine here. The category comes into being when AddAsset below
    // moves the first asset to this path.
    if (FAILED(GetCategoryObject(path, &made)) || !made) return E_FAIL;
    // A refused first asset: the new category goes with the release (no client holds it).
    if (FAILED(made->AddAsset(firstAsset))) return E_FAIL;
    *category = made.Detach();
    return S_OK;
  });
}

// The category.

CQzAssetCategory::CQzAssetCategory(CQzAssetCategories* owner, std::wstring path, bool appearance)
    : XUnknown(nullptr), m_owner(owner), m_path(std::move(path)), m_appearance(appearance) {
  // Being listed among the live objects lets CQzAsset::CopyToLibrary turn a client's interface
  // pointer back into this class.
  QzLiveObjects<CQzAssetCategory>::Add(this);
}

CQzAssetCategory::~CQzAssetCategory() { QzLiveObjects<CQzAssetCategory>::Remove(this); }

HRESULT CQzAssetCategory::InternalQueryInterface(REFIID riid, void** ppv) {
  AssetCategory* face = this;
  return QzFindFace(riid, ppv, {{&IID_AssetCategory, face}, {&IID_IDispatch, face}});
}

ULONG CQzAssetCategory::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_AssetCategory, cache);
}

void CQzAssetCategory::_DoRef(bool adding) {
  // m_path is read when the callback runs, so after a rename the entry is removed under its new
  // key.
  QzCachedDoRef(*this, adding, m_owner, [this](CQzAssetCategories* owner) { owner->RemoveCachedCategory(m_path); });
}

void CQzAssetCategory::Detach() {
  // The caller holds this category, so it holds the collection: the same steps as its last release.
  if (!m_owner) return;
  // m_path must still be the path this object is cached under; put_Name therefore detaches before
  // it assigns the new one.
  QzCachedLeave(m_owner, [this](CQzAssetCategories* owner) { owner->RemoveCachedCategory(m_path); });
}

CQzAssets* CQzAssetCategory::Assets() const { return m_owner ? m_owner->Owner() : nullptr; }

HRESULT CQzAssetCategory::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kAssetCategoryObject;
  return S_OK;
}

HRESULT CQzAssetCategory::get_Application(IDispatch** application) {
  QZ_CHECK_OUT(application);
  // The application itself does not need the assets collection; the check makes a detached
  // category answer E_FAIL here too.
  QZ_RETURN_IF_NULL(Assets(), E_FAIL);
  return QzGetApplication(application);
}

HRESULT CQzAssetCategory::get_Parent(AssetLibrary** library) {
  QZ_CHECK_OUT(library);
  CQzAssets* assets = Assets();
  CQzAssetLibrary* owner = assets ? assets->Library() : nullptr;
  QZ_RETURN_IF_NULL(owner, E_FAIL);
  return owner->ExternalQueryInterface(IID_AssetLibrary, reinterpret_cast<void**>(library));
}

HRESULT CQzAssetCategory::AddAsset(Asset* asset) {
  CQzAssets* assets = Assets();
  // Checked before the argument, so a detached or read-only category answers E_FAIL even for a
  // null asset.
  if (!assets || assets->IsReadOnly()) return E_FAIL;
  QZ_RETURN_IF_NULL(asset, E_INVALIDARG);
  return ApiBody("AssetCategory.AddAsset", [&]() -> HRESULT {
    // Already here: refused. A category that cannot be read does not stop the move. Only this
    // system's assets are asked (a script's object may be any IDispatch); the move refuses others.
    CComPtr<AssetCategory> current;
    CQzAsset* object = QzLiveObjects<CQzAsset>::FromUnknown(asset);
    if (object && SUCCEEDED(object->get_Category(&current)) && current) {
      // COM promises a stable pointer per object only for IUnknown, so both sides are queried for
      // it before comparing. The test of theirs keeps two failed queries, both null, from counting
      // as equal.
      CComPtr<IUnknown> theirs;
      CComPtr<IUnknown> mine;
      current->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs));
      ExternalQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine));
      if (theirs && theirs == mine) return E_INVALIDARG;
    }
    const HRESULT hr = assets->MoveAssetToCategory(m_appearance, m_path, asset);
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT CQzAssetCategory::get_CategoryAssets(AssetsEnumerator** list) {
  QZ_CHECK_OUT(list);
  CQzAssets* assets = Assets();
  QZ_RETURN_IF_NULL(assets, E_FAIL);
  return assets->CreateAssetsCollectionByType(m_appearance ? kAppearanceAssetType : kMaterialAssetType, m_path, list);
}

HRESULT CQzAssetCategory::Delete() {
  CQzAssets* assets = Assets();
  if (!assets || assets->IsReadOnly()) return E_FAIL;
  return ApiBody("AssetCategory.Delete", [&]() -> HRESULT {
    // A failed deletion returns here and leaves the category attached and cached.
    QZ_RETURN_IF_FAILED(assets->DeleteCategoryAssets(m_appearance, m_path));
    Detach();
    return S_OK;
  });
}

HRESULT CQzAssetCategory::get_Name(BSTR* name) { return QzHandOutText(CategoryPathForDisplay(m_path), name); }

HRESULT CQzAssetCategory::put_Name(BSTR name) {
  CQzAssets* assets = Assets();
  if (!assets || assets->IsReadOnly()) return E_FAIL;
  return ApiBody("AssetCategory.Name", [&]() -> HRESULT {
    const std::wstring newPath =
        CategoryPathForEngine(name ? std::wstring(name, SysStringLen(name)) : std::wstring());
    // The engine goes first: when it refuses, the cache and m_path still agree on the old path.
    QZ_RETURN_IF_FAILED(assets->RenameCategory(m_appearance, m_path, newPath));
    // Renamed to no path, no asset carries one any more: an object of no path would stand for
    // every asset of the kind (the listings' "no filter"), so it detaches. Renamed into a category
    // another object stands for, it detaches too.
    if (newPath.empty() || !m_owner->MoveCachedCategory(m_path, newPath)) Detach();
    // Assigned last. Had it been set before Detach, the removal would look up the new path and
    // release the entry of the other object cached there.
    m_path = newPath;
    return S_OK;
  });
}
