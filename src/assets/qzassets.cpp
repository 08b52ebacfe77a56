/*
 * Lists and creates the assets of one source, either a library or a document, and hands them out
 * as Asset objects, singly or in an enumerator. A library's collection asks the engine for ids and
 * categories; a document's reads its styles through ListDocumentStyleAssets, and the two kinds
 * support different calls. Ids are gathered first and then turned into objects by the CreateAsset
 * functions at the top. A document's assets are numbered with the appearances first and the
 * materials after them, and Count, Item and the enumeration must agree on that.
 */
#include "qzassets.h"

#include <map>
#include <utility>

#include <utxutil.h>

#include "apiids.h"
#include "fbxlocalstylesmanager.h"
#include "fwxscenedoc.h"
#include "ifxstyles.h"
#include "qzprivateinterfaces.h"
#include "xkeepalive.h"
#include "xliveobjects.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzasset.h"
#include "qzassetcategories.h"
#include "qzapidocument.h"
#include "qzassetlibraries.h"
#include "qzenum.h"

using ATL::CComBSTR;
using ATL::CComPtr;
using Engine = FBxVelumAPIUtils;

namespace {

// The object arrives with no reference yet. The query gives it its first, which becomes the
// caller's; if the query fails nothing holds the object, so it is deleted outright.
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

// Materials have a class of their own; any other type, appearance and physical alike, becomes a
// plain CQzAsset. No reference is taken, so the caller must query the object or delete it, as
// Created does.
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

// Any failure, out of memory included, is reported as E_FAIL.
HRESULT CreateAssetDispatch(CQzAssets* owner, const std::wstring& id, AssetTypeEnum type, Asset** out) {
  QZ_CHECK_OUT(out);
  CQzAsset* object = nullptr;
  if (FAILED(CreateAssetObject(owner, id, type, &object))) return E_FAIL;
  return Created(object, out);
}

// Makes a plain CQzAsset whatever type the identity carries, unlike CreateAssetObject, which picks
// the class by type.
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

// The prefix is put in front even when the bare base is free, and names are compared with case.
// With P for the loaded prefix and "Oak" as base, the first try is "P Oak"; if that and "P Oak(1)"
// are taken, the answer is "P Oak(2)". The set is finite, so the loop ends.
std::wstring MakeUniqueAssetName(const std::set<std::wstring>& names, const std::wstring& base) {
  const std::wstring candidate = UTxUtil::LoadUTxMessage(UTxMessages::kCustomAssetPrefix) + L" " + base;
  if (!names.contains(candidate)) return candidate;
  for (unsigned long long n = 1;; ++n) {
    std::wstring numbered = candidate + L"(" + std::to_wstring(n) + L")";
    if (!names.contains(numbered)) return numbered;
  }
}

HRESULT GetDocumentAssetsCollection(IUnknown* document, CComPtr<CQzAssets>& out) {
  if (!document) return E_INVALIDARG;
  CComPtr<PartDocument> part;
  CComPtr<AssemblyDocument> assembly;
  CComPtr<PresentationDocument> presentation;
  // The results are not checked: a refused query leaves its pointer null, and the tests below go
  // by that.
  document->QueryInterface(IID_PartDocument, reinterpret_cast<void**>(&part));
  document->QueryInterface(IID_AssemblyDocument, reinterpret_cast<void**>(&assembly));
  document->QueryInterface(IID_PresentationDocument, reinterpret_cast<void**>(&presentation));
  CComPtr<Assets> assets;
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
  // Leads from the interface back to the object behind it; an Assets that is not a live object of
  // this class gives E_FAIL.
  CQzAssets* collection = QzLiveObjects<CQzAssets>::FromUnknown(assets);
  if (!collection) return E_FAIL;
  out = collection;
  return S_OK;
}

// The collection.

CQzAssets::CQzAssets(CQzAssetLibrary* library) : XUnknown(nullptr), m_library(library) {
  // The list of live collections is what lets GetDocumentAssetsCollection find this object from an
  // interface.
  QzLiveObjects<CQzAssets>::Add(this);
}

CQzAssets::CQzAssets(_IQzTalmarisDocumentSupport* document) : XUnknown(nullptr), m_document(document) {
  QzLiveObjects<CQzAssets>::Add(this);
}

// When QzIsOwnerRefChange reports a change that counts, the document gets a matching AddRef or
// Release, so a held collection holds its document. A library's collection has no document and
// passes nothing on.
void CQzAssets::_DoRef(bool adding) {
  if (!m_document || !QzIsOwnerRefChange(*this, adding)) return;
  // Keeps a nested call for the same collection from counting the document again while its AddRef
  // or Release is still running.
  QzDoRefInProgress<CQzAssets> running(this);
  if (!running.Entered()) return;
  if (adding)
    m_document->AddRef();
  else
    m_document->Release();
}

// Returns the internal names of one kind of style as ids, with the style names at the same
// positions when names is given. Names are appended without clearing, so that vector must come in
// empty; ids is cleared only once the collection is found, so an early failure leaves its old
// content.
HRESULT CQzAssets::ListDocumentStyleAssets(bool appearance, std::vector<std::wstring>& ids,
                                           std::vector<std::wstring>* names) {
  if (!m_document) return E_UNEXPECTED;
  IFxStyles* styles = GetDocumentStyles(m_document);
  if (!styles) return E_FAIL;
  FWxStylesCollection* collection = styles->GetStylesCollection(
      appearance ? FBxStylesManager::c_RenderingCollection : FBxStylesManager::c_MaterialCollection, true);
  if (!collection) return E_FAIL;
  FWxStyles all;
  collection->GetAllStyles(all, 0);
  ids.clear();
  for (FWxStyle* style : all) {
    // The kind must be tested before the static_cast below, which checks nothing itself. Null
    // entries and other kinds of style are passed over.
    if (!style || !FWxVelumStyleBase::_GetMeta()->IsMetaBaseOf(style->GetMeta())) continue;
    // A style without an asset instance is left out here, and so from Count, Item and the
    // enumeration alike.
    if (static_cast<FWxVelumStyleBase*>(style)->GetAssetInstance(true).IsNull()) continue;
    ids.push_back(style->GetInternalName());
    if (names) names->push_back(style->GetStyleName());
  }
  return S_OK;
}

CQzAssets::~CQzAssets() {
  QzLiveObjects<CQzAssets>::Remove(this);
  // Collections a client still holds answer E_FAIL from now on, their categories as detached.
  for (CQzAssetCategories*& categories : m_categories) {
    if (!categories) continue;
    // Comes before the release, because a client's reference may keep the categories alive after
    // their owner is gone.
    categories->ClearOwner();
    std::exchange(categories, nullptr)->ExternalRelease();
  }
}

// Slot 0 holds the appearance categories, slot 1 the material ones. Each is made on first use and
// kept with one reference until the destructor; the pointer returned is borrowed, and null only
// when the allocation fails.
CQzAssetCategories* CQzAssets::EnsureCategories(bool appearance) {
  CQzAssetCategories*& categories = m_categories[appearance ? 0 : 1];
  if (!categories) {
    categories = new (std::nothrow) CQzAssetCategories(this, appearance);
    if (categories) categories->ExternalAddRef();
  }
  return categories;
}

HRESULT CQzAssets::GetCategories(bool appearance, AssetCategories** out) {
  QZ_CHECK_OUT(out);
  // Categories exist for a library only: a document's collection, or one whose library has gone,
  // gives E_FAIL.
  QZ_RETURN_IF_NULL(m_library, E_FAIL);
  CQzAssetCategories* categories = EnsureCategories(appearance);
  QZ_RETURN_IF_NULL(categories, E_OUTOFMEMORY);
  return categories->ExternalQueryInterface(IID_AssetCategories, reinterpret_cast<void**>(out));
}

HRESULT CQzAssets::GetCategoryByName(bool appearance, const std::wstring& path, AssetCategory** out) {
  QZ_CHECK_OUT(out);
  QZ_RETURN_IF_NULL(m_library, E_FAIL);
  CQzAssetCategories* categories = EnsureCategories(appearance);
  QZ_RETURN_IF_NULL(categories, E_OUTOFMEMORY);
  return categories->GetCategoryObject(path, out);
}

// A collection without a library, a document's included, counts as read-only; the null test must
// come first.
bool CQzAssets::IsReadOnly() const { return !m_library || m_library->IsLibraryReadOnly(); }

// Lists the distinct non-empty category paths in sorted order. Having no library is an empty list
// and S_OK, not an error.
HRESULT CQzAssets::GetCategoryPaths(bool appearance, std::vector<std::wstring>& paths) {
  paths.clear();
  if (!m_library) return S_OK;
  std::vector<std::wstring> ids;
  std::vector<std::wstring> categories;
  if (!Engine::GetAssetsOnType(m_library->Path(), appearance ? kAppearanceAssetType : kMaterialAssetType, ids,
                               categories))
    return E_FAIL;
  // Each id under the path of its first entry.
  std::map<std::wstring, std::wstring> byId;
  // emplace keeps the first entry of an id, as CollectAssets does. From (a, Metal), (a, Wood) and
  // (b, empty) only Metal is listed: Wood would be a category in which CollectAssets finds
  // nothing. An id beyond the end of the category list counts as having none.
  for (size_t i = 0; i < ids.size(); ++i) byId.emplace(ids[i], i < categories.size() ? categories[i] : std::wstring());
  std::set<std::wstring> distinct;
  for (const auto& [id, path] : byId)
    if (!path.empty()) distinct.insert(path);
  paths.assign(distinct.begin(), distinct.end());
  return S_OK;
}

HRESULT CQzAssets::MoveAssetToCategory(bool appearance, const std::wstring& path, Asset* asset) {
  QZ_RETURN_IF_NULL(m_library, E_FAIL);
  CQzAsset* object = QzLiveObjects<CQzAsset>::FromUnknown(asset);
  // The engine is told only the library's path and the id, so the asset must first be shown to
  // come from this very library and, next, to be of the asked kind.
  if (!object || object->GetOwnerLibrary() != m_library) return E_FAIL;
  if (object->GetAssetType() != (appearance ? kAppearanceAssetType : kMaterialAssetType)) return E_FAIL;
  CComBSTR current;
  QZ_RETURN_IF_FAILED(object->get_CategoryName(&current));
  // The engine wants the old path as well as the new one, and the name read from the asset has to
  // pass through CategoryPathForEngine first.
  const std::wstring old = CategoryPathForEngine(current ? std::wstring(current, current.Length()) : std::wstring());
  std::wstring id;
  object->GetAssetId(id);
  return Engine::ChangeAssetsCategory(m_library->Path(), {id}, old, path) ? S_OK : E_FAIL;
}

// The unnamed flag for appearance or material is not needed, as the engine call takes no type.
// Unlike MoveAssetToCategory, this takes the old path from the caller and does not read it from an
// asset.
HRESULT CQzAssets::ChangeAssetCategory(bool, const std::wstring& id, const std::wstring& oldPath,
                                       const std::wstring& newPath) {
  QZ_RETURN_IF_NULL(m_library, E_FAIL);
  return Engine::ChangeAssetsCategory(m_library->Path(), {id}, oldPath, newPath) ? S_OK : E_FAIL;
}

// Goes through CollectAssets so that the ids are the ones a client sees in that category; the
// objects made on the way are dropped.
HRESULT CQzAssets::CategoryIds(bool appearance, const std::wstring& path, std::vector<std::wstring>& ids) {
  std::vector<CComPtr<Asset>> objects;
  return CollectAssets(appearance, path, ids, objects);
}

HRESULT CQzAssets::DeleteCategoryAssets(bool appearance, const std::wstring& path) {
  QZ_RETURN_IF_NULL(m_library, E_FAIL);
  // CollectAssets takes an empty path to mean every category, so letting one through would select
  // all the library's assets of this kind for deletion.
  if (path.empty()) return E_INVALIDARG;
  std::vector<std::wstring> ids;
  QZ_RETURN_IF_FAILED(CategoryIds(appearance, path, ids));
  const int32_t type = appearance ? kAppearanceAssetType : kMaterialAssetType;
  // One shared asset in the category refuses the whole deletion, before anything is deleted.
  if (Engine::ContainSharedAsset(m_library->Path(), type, ids)) return E_FAIL;
  return Engine::DeleteAssets(m_library->Path(), type, ids) ? S_OK : E_FAIL;
}

HRESULT CQzAssets::RenameCategory(bool appearance, const std::wstring& oldPath, const std::wstring& newPath) {
  QZ_RETURN_IF_NULL(m_library, E_FAIL);
  // An empty old path would select the assets of every category, as in DeleteCategoryAssets.
  if (oldPath.empty()) return E_INVALIDARG;
  std::vector<std::wstring> ids;
  QZ_RETURN_IF_FAILED(CategoryIds(appearance, oldPath, ids));
  // Renaming is moving: the assets found under the old path are put under the new one in a single
  // engine call.
  return Engine::ChangeAssetsCategory(m_library->Path(), ids, oldPath, newPath) ? S_OK : E_FAIL;
}

HRESULT CQzAssets::InternalQueryInterface(REFIID riid, void** ppv) {
  Assets* face = this;
  return QzFindFace(riid, ppv, {{&IID_Assets, face}, {&IID_IDispatch, face}});
}

ULONG CQzAssets::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_Assets, cache);
}

// Fills ids and objects side by side. From a library it takes the assets of one category, or of
// all when category is empty; from a document it takes the styles and ignores category; with
// neither, both lists stay empty and the result is S_OK.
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
    // The match is on the whole path, so assets in a deeper category are not part of the one above
    // it.
    for (const auto& [id, path] : byId)
      if (category.empty() || path == category) ids.push_back(id);
  } else if (m_document && FAILED(ListDocumentStyleAssets(appearance, ids, nullptr))) {
    // A document whose styles cannot be listed counts here as having none, and the result is still
    // S_OK; Count and Item report such a failure.
    ids.clear();
  }
  for (const std::wstring& id : ids) {
    CComPtr<Asset> asset;
    if (FAILED(CreateAssetDispatch(this, id, type, &asset))) {
      // All or nothing: one asset that cannot be made drops those made before it.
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
  if (m_document) {
    // One entry per material, whether or not it has a physical sub-asset.
    std::vector<std::wstring> materials;
    // As in CollectAssets, a failed listing is an empty result and not an error.
    if (FAILED(ListDocumentStyleAssets(false, materials, nullptr))) return S_OK;
    for (const std::wstring& id : materials) {
      AssetIdentity material;
      MakeAssetIdentity(material, id, kMaterialAssetType);
      AssetIdentity physical;
      // The physical asset is addressed through its material: the new identity is built from the
      // material's, the name of the property that leads on from it and the name of the physical
      // type.
      MakeConnectedAssetIdentity(material, Engine::PropertyNameForPhysicalAspects(),
                                 Engine::AssetTypeEnumToString(kPhysicalAssetType), physical);
      CComPtr<Asset> asset;
      if (FAILED(CreateAssetDispatchFromIdentity(this, physical, &asset))) {
        objects.clear();
        return E_FAIL;
      }
      // The id noted is the material's, at the same position as the physical object made from it.
      ids.push_back(id);
      objects.push_back(asset);
    }
    return S_OK;
  }
  if (!m_library) return S_OK;
  std::vector<std::wstring> categories;
  // The engine's order and any repeated ids are kept, without the map of CollectAssets; the
  // categories are read and not used.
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
  // Plain pointers are enough during this call, as objects holds a reference to each asset until
  // it returns.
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
      // The category filter has no effect here: CollectPhysicalAssets does not take one.
      case kPhysicalAssetType: QZ_RETURN_IF_FAILED(CollectPhysicalAssets(ids, objects)); break;
      default: return E_INVALIDARG;
    }
    return MakeEnumerator(objects, out);
  });
}

HRESULT CQzAssets::GetAllLibraryAssets(AssetsEnumerator** out) {
  QZ_CHECK_OUT(out);
  // A library's own list: a document's collection has none.
  if (m_document) return E_UNEXPECTED;
  return ApiBody("Assets.GetAllLibraryAssets", [&]() -> HRESULT {
    std::vector<std::wstring> ids;
    std::vector<CComPtr<Asset>> materials;
    std::vector<CComPtr<Asset>> appearances;
    // ids is only scratch space, cleared by each CollectAssets call. The materials go first and
    // the appearances are added behind them.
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
  if (m_library) return E_NOTIMPL;
  return ApiBody("Assets.Count", [&]() -> HRESULT {
    std::vector<std::wstring> appearances;
    std::vector<std::wstring> materials;
    // Unlike the typed lists, a failed listing is reported here and no count is written; without a
    // document it is E_UNEXPECTED.
    QZ_RETURN_IF_FAILED(ListDocumentStyleAssets(true, appearances, nullptr));
    QZ_RETURN_IF_FAILED(ListDocumentStyleAssets(false, materials, nullptr));
    *count = static_cast<LONG>(appearances.size() + materials.size());
    return S_OK;
  });
}

// Each successful call makes a new Asset object, so asking twice for one item gives two objects.
HRESULT CQzAssets::get_Item(VARIANT index, Asset** asset) {
  QzUtil::StringOrLong key;
  QZ_RETURN_IF_FAILED(QzUtil::GetStringOrLong(index, key));
  QZ_CHECK_OUT(asset);
  if (m_library) return E_NOTIMPL;
  return ApiBody("Assets.Item", [&]() -> HRESULT {
    std::vector<std::wstring> appearances;
    std::vector<std::wstring> appearanceNames;
    std::vector<std::wstring> materials;
    std::vector<std::wstring> materialNames;
    QZ_RETURN_IF_FAILED(ListDocumentStyleAssets(true, appearances, &appearanceNames));
    QZ_RETURN_IF_FAILED(ListDocumentStyleAssets(false, materials, &materialNames));
    std::wstring id;
    AssetTypeEnum type = kAppearanceAssetType;
    if (!key.isString) {
      // Numbers run through the appearances and on into the materials. With 3 appearances and 2
      // materials, 4 becomes at = 3 and so materials[0]; 5 is the last, and 0 and 6 are refused.
      if (key.number < 1 || static_cast<size_t>(key.number) > appearances.size() + materials.size()) return E_INVALIDARG;
      const size_t at = static_cast<size_t>(key.number) - 1;
      if (at < appearances.size()) {
        id = appearances[at];
      } else {
        id = materials[at - appearances.size()];
        type = kMaterialAssetType;
      }
    } else {
      const wchar_t* text = key.string ? static_cast<const wchar_t*>(key.string) : L"";
      // Tests the id and then the name of each entry, case ignored, and returns the first hit. The
      // pointer leads into ids, so that list must outlive its use.
      auto find = [&](const std::vector<std::wstring>& ids, const std::vector<std::wstring>& names) -> const std::wstring* {
        for (size_t i = 0; i < ids.size(); ++i)
          if (_wcsicmp(ids[i].c_str(), text) == 0 || (i < names.size() && _wcsicmp(names[i].c_str(), text) == 0))
            return &ids[i];
        return nullptr;
      };
      const std::wstring* found = find(appearances, appearanceNames);
      // A material is looked for only when no appearance fits, so of two with the same name the
      // appearance is returned.
      if (!found) {
        found = find(materials, materialNames);
        type = kMaterialAssetType;
      }
      if (!found) return E_INVALIDARG;
      id = *found;
    }
    if (id.empty()) return E_INVALIDARG;
    return CreateAssetDispatch(this, id, type, asset);
  });
}

HRESULT CQzAssets::get__NewEnum(IUnknown** enumerator) {
  QZ_CHECK_OUT(enumerator);
  if (m_library) return E_NOTIMPL;
  // Tested here so that the answer is E_FAIL; the listing below would give E_UNEXPECTED.
  if (!m_document) return E_FAIL;
  return ApiBody("Assets._NewEnum", [&]() -> HRESULT {
    std::vector<std::wstring> appearances;
    std::vector<std::wstring> materials;
    QZ_RETURN_IF_FAILED(ListDocumentStyleAssets(true, appearances, nullptr));
    QZ_RETURN_IF_FAILED(ListDocumentStyleAssets(false, materials, nullptr));
    // The number is split as in get_Item, so enumeration and numbers agree. The callback uses the
    // local lists by reference and may only run before this call returns; the reference to each
    // new asset passes to the item.
    return NewEnumOverItems(static_cast<LONG>(appearances.size() + materials.size()),
                            [&](LONG i, IDispatch** item) -> HRESULT {
                              const size_t at = static_cast<size_t>(i) - 1;
                              Asset* made = nullptr;
                              const HRESULT hr =
                                  at < appearances.size()
                                      ? CreateAssetDispatch(this, appearances[at], kAppearanceAssetType, &made)
                                      : CreateAssetDispatch(this, materials[at - appearances.size()],
                                                            kMaterialAssetType, &made);
                              *item = made;
                              return hr;
                            },
                            enumerator);
  });
}

HRESULT CQzAssets::Add(AssetTypeEnum type, BSTR templateName, VARIANT, VARIANT name, Asset** asset) {
  QZ_CHECK_OUT(asset);
  if (m_library) return E_NOTIMPL;
  // Physical assets cannot be added on their own: only the two kinds AddStyle can turn into a
  // style pass.
  if (type != kAppearanceAssetType && type != kMaterialAssetType) return E_INVALIDARG;
  return ApiBody("Assets.Add", [&]() -> HRESULT {
    std::wstring wanted;
    BSTR text = nullptr;
    // When name holds no text, wanted stays empty and AddStyle makes up a free name.
    if (QzUtil::GetString(name, text) && text) wanted.assign(text, SysStringLen(text));
    const std::wstring base = templateName ? std::wstring(templateName, SysStringLen(templateName)) : std::wstring();
    return AddStyle(type, base, wanted, asset);
  });
}

// Takes a template asset from the engine, names it and has a style request put it into the
// document; the new style is then found again by its name. The asset must be complete when the
// request is made, so the engine's edits and checks come before it.
HRESULT CQzAssets::AddStyle(AssetTypeEnum type, const std::wstring& templateName, const std::wstring& wanted,
                            Asset** asset) {
  if (!m_document) return E_FAIL;
  FWxSceneDoc* scene = nullptr;
  // The scene document is not used further; a document without one is refused before anything is
  // made.
  QZ_RETURN_IF_FAILED(m_document->GetSceneDoc(&scene));
  if (!scene) return E_FAIL;
  IFxStyles* styles = GetDocumentStyles(m_document);
  if (!styles) return E_FAIL;
  FBxLocalStylesManager* manager = styles->GetLocalStylesManager();
  const bool appearance = type == kAppearanceAssetType;
  FBxVelumAssetPtr made;
  if (appearance) {
    // An empty id means there is no such template. Materials skip this: they start from the
    // engine's physical material template and ignore templateName.
    const std::wstring id = Engine::GetTemplateAppearanceAssetId(templateName);
    if (id.empty()) return E_INVALIDARG;
    made = Engine::GetTemplateAppearance(id);
  } else {
    made = Engine::GetTemplatePhysicalMaterial();
  }
  if (made.IsNull()) return E_FAIL;
  FWxStylesCollection* collection = styles->GetStylesCollection(
      appearance ? FBxStylesManager::c_RenderingCollection : FBxStylesManager::c_MaterialCollection, true);
  if (!collection) return E_FAIL;
  const std::wstring base = appearance ? templateName : std::wstring(L"New Material");
  std::wstring styleName = wanted;
  if (!styleName.empty()) {
    // A name the caller chose is refused when taken, never altered; only a generated name gets a
    // number.
    if (collection->GetStyleByName(styleName, 0)) return E_INVALIDARG;
  } else {
    FWxStyles all;
    collection->GetAllStyles(all, 0);
    // The names come from this one collection, so an appearance and a material may end up with the
    // same name.
    std::set<std::wstring> names;
    for (const FWxStyle* style : all) names.insert(style->GetStyleName());
    styleName = MakeUniqueAssetName(names, base);
  }
  // The name set here has to be styleName, since the lookup after the request goes by it. The
  // steps stop at the first refusal, with no style added yet.
  if (!Engine::SetAssetUIName(made, styleName) || !Engine::RegenerateAssetVersionGUID(made) ||
      !Engine::DeleteAssetInstanceCategories(made))
    return E_FAIL;
  // Materials alone are validated, with the document's local styles manager, after the edits above
  // and before the request.
  if (!appearance && !Engine::ValidateMaterialAsset(made, manager, true, nullptr)) return E_FAIL;
  QZ_RETURN_IF_FAILED(MakeCreateStyleRequest(type, m_document, made));
  // The style stays when the lookup below fails.
  const FWxStyle* style = collection->GetStyleByName(styleName, 0);
  if (!style) return E_FAIL;
  // The asset is made from the style's internal name, the same id the listings use, and not from
  // styleName.
  return CreateAssetDispatch(this, style->GetInternalName(), type, asset);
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

// Reads the names of all assets once, for lookups by text. The members are filled only after every
// name has been read, so a failing asset leaves nothing half done and the next call starts again.
// Later renames are not seen.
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
      // A number needs no names, so none are read. With two assets 1 and 2 are valid; 0 and 3 are
      // refused.
      if (key.number < 1 || static_cast<size_t>(key.number) > m_assets.size()) return E_INVALIDARG;
      found = m_assets[static_cast<size_t>(key.number) - 1];
    } else {
      // An empty text is refused outright, as it would otherwise match an asset whose name is
      // empty.
      if (!key.string || SysStringLen(key.string) == 0) return E_INVALIDARG;
      // One asset that cannot give its names fails the whole search. After success both name lists
      // are as long as m_assets, so the loop needs no other bounds test.
      QZ_RETURN_IF_FAILED(ReadNames());
      for (size_t i = 0; i < m_assets.size() && !found; ++i)
        if (_wcsicmp(m_names[i].c_str(), key.string) == 0 || _wcsicmp(m_displayNames[i].c_str(), key.string) == 0)
          found = m_assets[i];
      if (!found) return E_INVALIDARG;
    }
    // The list's own object is handed out with a reference for the caller, so repeated calls give
    // the same object, unlike CQzAssets::get_Item.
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
                              // Item numbers start at 1, so item 1 is m_assets[0]; the reference
                              // added next belongs to whoever receives the item.
                              Asset* asset = m_assets[static_cast<size_t>(i) - 1];
                              asset->AddRef();
                              *item = asset;
                              return S_OK;
                            },
                            enumerator);
  });
}
