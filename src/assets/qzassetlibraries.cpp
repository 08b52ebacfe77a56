/*
 * Gives clients a collection of the asset libraries the engine has loaded, with one wrapper object
 * per library. Requests by number, name, path or active role are first turned into a path, which
 * FindOrCreateLibrary uses as the key of the wrapper cache. Listing a library's assets or
 * categories goes on to its CQzAssets, made when first asked for. A library points back at its
 * collection, and its CQzAssets back at the library, so these pointers are cleared before the
 * holder releases the object. Unload goes from the library to the engine and then to the
 * collection.
 */
#include "qzassetlibraries.h"

#include <shlwapi.h>

#include <atlcomcli.h>
#include <fbxvelumapiutils.h>
#include <qzfilerefutil.h>
#include <qzprivateinterfaces.h>

#include <cwchar>
#include <new>
#include <utility>
#include <vector>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzapplicationbase.h"
#include "qzassets.h"
#include "qzenum.h"
#include "xliveobjects.h"

namespace {

// The dot belongs to the constant: PathFindExtensionW returns the extension with its dot, and
// Import appends the text as it stands.
constexpr const wchar_t* kLibraryExtension = L".qrvllib";

// The length comes from the BSTR itself, so characters after an embedded null are kept; a null
// BSTR gives an empty text.
std::wstring TextOf(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// For a path without extension PathFindExtensionW points at the terminating null, which compares
// unequal, so it is refused like a wrong extension.
bool HasLibraryExtension(const wchar_t* path) { return _wcsicmp(PathFindExtensionW(path), kLibraryExtension) == 0; }

// A text copied into a buffer of MAX_PATH characters, terminator included: longer is refused.
bool CopyToPathBuffer(const std::wstring& text, wchar_t (&buffer)[MAX_PATH]) {
  // The size leaves out the terminator: 259 characters and the null fill the 260 places, while 260
  // characters no longer fit.
  if (text.size() >= MAX_PATH) return false;
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

// The library.

CQzAssetLibrary::CQzAssetLibrary(CQzAssetLibraries* owner, std::wstring path)
    : XUnknown(nullptr), m_path(std::move(path)), m_owner(owner) {
  // Registered so that SetActiveLibrary can get from an interface back to this object; the
  // destructor takes the entry out again.
  QzLiveObjects<CQzAssetLibrary>::Add(this);
}

CQzAssetLibrary::~CQzAssetLibrary() {
  QzLiveObjects<CQzAssetLibrary>::Remove(this);
  // Assets still held by clients keep the collection, which now answers as one without owner.
  if (CQzAssets* assets = std::exchange(m_assets, nullptr)) {
    // Cleared before the release: the assets object may outlive this library and would otherwise
    // keep a dead pointer to it.
    assets->ClearLibrary();
    assets->ExternalRelease();
  }
}

// The owner is tested first, so a library let go gives null even when its assets object was made
// earlier. The pointer returned is borrowed: the one reference stays with m_assets until the
// destructor. A failed allocation also gives null and is tried again on the next call.
CQzAssets* CQzAssetLibrary::GetAssets() {
  if (!m_owner) return nullptr;
  if (!m_assets) {
    m_assets = new (std::nothrow) CQzAssets(this);
    if (m_assets) m_assets->ExternalAddRef();
  }
  return m_assets;
}

// The empty category passed on means no filter, so assets of every category are listed. A null
// from GetAssets is E_FAIL here, be it for want of an owner or of memory.
HRESULT CQzAssetLibrary::TypedAssets(AssetTypeEnum type, AssetsEnumerator** out) {
  QZ_CHECK_OUT(out);
  CQzAssets* assets = GetAssets();
  QZ_RETURN_IF_NULL(assets, E_FAIL);
  return assets->CreateAssetsCollectionByType(type, std::wstring(), out);
}

HRESULT CQzAssetLibrary::InternalQueryInterface(REFIID riid, void** ppv) {
  AssetLibrary* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_AssetLibrary, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzAssetLibrary::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_AssetLibrary, cache);
}

// An empty answer is not remembered, so the engine is asked again next time. The reference is to a
// member and lasts as long as the object.
const std::wstring& CQzAssetLibrary::GetLibraryId() {
  if (m_libraryId.empty()) m_libraryId = FBxVelumAPIUtils::GetLibId(m_path);
  return m_libraryId;
}

// Kept after the first non-empty answer, so it may lag behind get_DisplayName, which reads the
// engine afresh.
const std::wstring& CQzAssetLibrary::GetDisplayName() {
  if (m_displayName.empty()) m_displayName = FBxVelumAPIUtils::GetLibUIName(m_path);
  return m_displayName;
}

bool CQzAssetLibrary::IsLibraryReadOnly() const { return FBxVelumAPIUtils::IsLibReadOnly(m_path); }

HRESULT CQzAssetLibrary::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kAssetLibraryObject;
  return S_OK;
}

HRESULT CQzAssetLibrary::get_Parent(IDispatch** parent) {
  QZ_CHECK_OUT(parent);
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  // The parent handed out is the collection's own parent, the Application, and not the collection.
  return m_owner->get_Parent(parent);
}

HRESULT CQzAssetLibrary::Categories(bool appearance, AssetCategories** out) {
  QZ_CHECK_OUT(out);
  CQzAssets* assets = GetAssets();
  QZ_RETURN_IF_NULL(assets, E_FAIL);
  return assets->GetCategories(appearance, out);
}

HRESULT CQzAssetLibrary::get_AppearanceAssetCategories(AssetCategories** categories) {
  return Categories(true, categories);
}
HRESULT CQzAssetLibrary::get_AppearanceAssets(AssetsEnumerator** assets) {
  return TypedAssets(kAppearanceAssetType, assets);
}
HRESULT CQzAssetLibrary::get_MaterialAssetCategories(AssetCategories** categories) {
  return Categories(false, categories);
}
HRESULT CQzAssetLibrary::get_MaterialAssets(AssetsEnumerator** assets) { return TypedAssets(kMaterialAssetType, assets); }
HRESULT CQzAssetLibrary::get_PhysicalAssets(AssetsEnumerator** assets) { return TypedAssets(kPhysicalAssetType, assets); }

HRESULT CQzAssetLibrary::get_DisplayName(BSTR* name) {
  return ApiBody("AssetLibrary.DisplayName", [&] { return QzHandOutText(FBxVelumAPIUtils::GetLibUIName(m_path), name); });
}

HRESULT CQzAssetLibrary::InactiveLibraryMember() { return E_FAIL; }

// Needs no owner: the path is the object's own and can still be read after Unload.
HRESULT CQzAssetLibrary::get_LibraryPath(BSTR* path) { return QzHandOutText(m_path, path); }

HRESULT CQzAssetLibrary::get_InternalName(BSTR* name) {
  return ApiBody("AssetLibrary.InternalName", [&] { return QzHandOutText(GetLibraryId(), name); });
}

HRESULT CQzAssetLibrary::get_IsReadOnly(VARIANT_BOOL* readOnly) {
  QZ_RETURN_IF_NULL(readOnly, E_INVALIDARG);
  *readOnly = IsLibraryReadOnly() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQzAssetLibrary::Unload() {
  // A library let go already may share its path with one opened since, which is not its to unload.
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  return ApiBody("AssetLibrary.Unload", [&]() -> HRESULT {
    // Either role is enough to refuse: the path is compared, case included, with the active
    // appearance library and then with the active material one.
    if (m_path == FBxVelumAPIUtils::GetActiveLibPath(true) || m_path == FBxVelumAPIUtils::GetActiveLibPath(false))
      return E_FAIL;
    // The engine goes first; the wrapper leaves the cache only afterwards, so an exception here
    // leaves the collection as it was.
    FBxVelumAPIUtils::RemoveLibrary(m_path);
    // The caller's reference keeps this object while the cache's goes.
    ATL::CComPtr<IUnknown> self(ControllingUnknown());
    // Clears m_owner and gives up the cache's reference. From here on a second Unload or
    // get_Parent answers E_FAIL, and GetAssets gives null.
    m_owner->RemoveLibrary(this);
    return S_OK;
  });
}

// The collection.

CQzAssetLibraries::CQzAssetLibraries(CQzApplicationBase* application) : XUnknown(nullptr), m_application(application) {}

// The map is moved aside first, so the member is already empty while the releases run. Each owner
// pointer is cleared before its release, because a client's reference may keep the library alive
// after the collection is gone.
CQzAssetLibraries::~CQzAssetLibraries() {
  std::map<std::wstring, CQzAssetLibrary*> libraries;
  libraries.swap(m_libraries);
  for (auto& [path, library] : libraries) {
    library->ClearOwner();
    library->ExternalRelease();
  }
}

HRESULT CQzAssetLibraries::InternalQueryInterface(REFIID riid, void** ppv) {
  AssetLibraries* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_AssetLibraries, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzAssetLibraries::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_AssetLibraries, cache);
}

// The cache keeps the reference taken here and the caller gets a bare pointer, good only while the
// library stays cached; GetLibraryObject takes a reference for its caller by its query. Two
// spellings of one path that differ in case would make two wrappers, so pass the engine's
// spelling.
HRESULT CQzAssetLibraries::FindOrCreateLibrary(const std::wstring& path, CQzAssetLibrary** out) {
  if (path.empty() || !out) return E_INVALIDARG;
  *out = nullptr;
  return ApiBody("AssetLibraries.FindOrCreateLibrary", [&]() -> HRESULT {
    auto it = m_libraries.find(path);
    if (it != m_libraries.end()) {
      *out = it->second;
      return S_OK;
    }
    auto* library = new (std::nothrow) CQzAssetLibrary(this, path);
    QZ_RETURN_IF_NULL(library, E_OUTOFMEMORY);
    library->ExternalAddRef();
    // emplace may throw for want of memory, with the wrapper in no map. The release then drops its
    // only reference, and the exception goes on to the ApiBody around this code.
    try {
      m_libraries.emplace(path, library);
    } catch (...) {
      library->ClearOwner();
      library->ExternalRelease();
      throw;
    }
    *out = library;
    return S_OK;
  });
}

HRESULT CQzAssetLibraries::GetLibraryObject(const std::wstring& path, AssetLibrary** out) {
  if (path.empty() || !out) return E_INVALIDARG;
  *out = nullptr;
  CQzAssetLibrary* library = nullptr;
  if (FAILED(FindOrCreateLibrary(path, &library)) || !library) return E_FAIL;
  // The query adds the caller's reference; the cache keeps its own.
  return library->ExternalQueryInterface(IID_AssetLibrary, reinterpret_cast<void**>(out));
}

HRESULT CQzAssetLibraries::GetActiveLibrary(bool appearance, AssetLibrary** out) {
  QZ_CHECK_OUT(out);
  return ApiBody("AssetLibraries.GetActiveLibrary", [&]() -> HRESULT {
    const std::wstring path = FBxVelumAPIUtils::GetActiveLibPath(appearance);
    // Tested here so that having no active library is E_FAIL; GetLibraryObject would answer an
    // empty path with E_INVALIDARG.
    if (path.empty()) return E_FAIL;
    return GetLibraryObject(path, out);
  });
}

HRESULT CQzAssetLibraries::SetActiveLibrary(bool appearance, AssetLibrary* library) {
  CQzAssetLibrary* own = QzLiveObjects<CQzAssetLibrary>::FromUnknown(library);
  QZ_RETURN_IF_NULL(own, E_FAIL);
  return ApiBody("AssetLibraries.SetActiveLibrary", [&]() -> HRESULT {
    return FBxVelumAPIUtils::SetActiveLibrary(appearance, own->Path(), own->GetDisplayName()) ? S_OK : E_FAIL;
  });
}

HRESULT CQzAssetLibraries::EnsureFavoritesLibrary() {
  return ApiBody("AssetLibraries.EnsureFavoritesLibrary", [&]() -> HRESULT {
    const std::wstring favorites = FBxVelumAPIUtils::GetFavoriteLibraryPath();
    if (favorites.empty()) return E_FAIL;
    // A non-empty answer means the library is loaded already, so a repeated call changes nothing.
    if (!FBxVelumAPIUtils::FindCaseSensitiveLibPath(favorites).empty()) return S_OK;
    const bool made = PathFileExistsW(favorites.c_str()) ? FBxVelumAPIUtils::OpenVelumLibrary(favorites)
                                                         : FBxVelumAPIUtils::CreateVelumLibrary(favorites);
    if (!made) return E_FAIL;
    // Success from the engine is not enough: GetFavoritesLibrary looks the path up again, so it
    // must be findable by now.
    return FBxVelumAPIUtils::FindCaseSensitiveLibPath(favorites).empty() ? E_FAIL : S_OK;
  });
}

HRESULT CQzAssetLibraries::GetFavoritesLibrary(CQzAssetLibrary** out) {
  QZ_CHECK_OUT(out);
  QZ_RETURN_IF_FAILED(EnsureFavoritesLibrary());
  return ApiBody("AssetLibraries.GetFavoritesLibrary", [&]() -> HRESULT {
    // The lookup gives the engine's spelling, which is the cache key; the favourites path may
    // differ from it in case.
    return FindOrCreateLibrary(FBxVelumAPIUtils::FindCaseSensitiveLibPath(FBxVelumAPIUtils::GetFavoriteLibraryPath()),
                               out);
  });
}

HRESULT CQzAssetLibraries::GetFavoriteAssets(AssetsEnumerator** out) {
  QZ_CHECK_OUT(out);
  CQzAssetLibrary* library = nullptr;
  QZ_RETURN_IF_FAILED(GetFavoritesLibrary(&library));
  // The library is borrowed from the cache and the assets object from the library; only the
  // enumerator handed out is the caller's.
  CQzAssets* assets = library ? library->GetAssets() : nullptr;
  QZ_RETURN_IF_NULL(assets, E_FAIL);
  return assets->GetAllLibraryAssets(out);
}

HRESULT CQzAssetLibraries::get_MaterialDisplayUnits(MaterialDisplayUnitsEnum* units) {
  QZ_RETURN_IF_NULL(units, E_INVALIDARG);
  int32_t value = 0;
  // On a refusal the caller's value is left untouched.
  if (!FBxVelumAPIUtils::GetMaterialDisplayUnits(value)) return E_FAIL;
  *units = static_cast<MaterialDisplayUnitsEnum>(value);
  return S_OK;
}

HRESULT CQzAssetLibraries::put_MaterialDisplayUnits(MaterialDisplayUnitsEnum units) {
  return FBxVelumAPIUtils::SetMaterialDisplayUnits(static_cast<int32_t>(units)) ? S_OK : E_FAIL;
}

// Does nothing unless the cache entry is this very object, as a newer wrapper may stand under the
// same path. The entry goes first and the release comes last, since it may destroy the library; a
// caller who uses the library afterwards must hold a reference, as Unload does.
void CQzAssetLibraries::RemoveLibrary(CQzAssetLibrary* library) {
  auto it = m_libraries.find(library->Path());
  if (it == m_libraries.end() || it->second != library) return;
  m_libraries.erase(it);
  library->ClearOwner();
  library->ExternalRelease();
}

HRESULT CQzAssetLibraries::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kAssetLibrariesObject;
  return S_OK;
}

HRESULT CQzAssetLibraries::get_Parent(IDispatch** parent) {
  QZ_RETURN_IF_NULL(parent, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_application, E_FAIL);
  *parent = nullptr;
  return m_application->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(parent));
}

HRESULT CQzAssetLibraries::get_Count(LONG* count) {
  QZ_RETURN_IF_NULL(count, E_INVALIDARG);
  *count = FBxVelumAPIUtils::GetLibsCount();
  return S_OK;
}

HRESULT CQzAssetLibraries::get_Item(VARIANT index, AssetLibrary** library) {
  QZ_CHECK_OUT(library);
  QzUtil::StringOrLong key;
  QZ_RETURN_IF_FAILED(QzUtil::GetStringOrLong(index, key));
  return ApiBody("AssetLibraries.Item", [&]() -> HRESULT {
    std::vector<std::wstring> paths;
    std::vector<std::wstring> names;
    FBxVelumAPIUtils::GetLibsNames(paths, names);
    const std::wstring* found = nullptr;
    if (!key.isString) {
      // With three libraries 1 to 3 are valid; 0, negative numbers and 4 are refused. Zero has to
      // go before the subtraction, which would wrap it round to a huge index.
      if (key.number < 1 || static_cast<size_t>(key.number) > paths.size()) return E_INVALIDARG;
      found = &paths[static_cast<size_t>(key.number) - 1];
    } else {
      const wchar_t* text = key.string ? key.string : L"";
      for (size_t i = 0; i < paths.size() && !found; ++i) {
        // All three texts of one library are tried before the next library's, so an earlier
        // display name wins over a later path. The names come in a list of their own, hence the
        // separate bounds test.
        if (_wcsicmp(paths[i].c_str(), text) == 0 || (i < names.size() && _wcsicmp(names[i].c_str(), text) == 0) ||
            _wcsicmp(FBxVelumAPIUtils::GetLibUIName(paths[i]).c_str(), text) == 0)
          found = &paths[i];
      }
      if (!found) return E_INVALIDARG;
    }
    CQzAssetLibrary* object = nullptr;
    if (FAILED(FindOrCreateLibrary(*found, &object)) || !object) return E_FAIL;
    return object->ExternalQueryInterface(IID_AssetLibrary, reinterpret_cast<void**>(library));
  });
}

HRESULT CQzAssetLibraries::get__NewEnum(IUnknown** enumerator) {
  QZ_CHECK_OUT(enumerator);
  return ApiBody("AssetLibraries._NewEnum", [&]() -> HRESULT {
    std::vector<std::wstring> paths;
    std::vector<std::wstring> names;
    FBxVelumAPIUtils::GetLibsNames(paths, names);
    // The callback borrows paths by reference, so it may only run before this call returns. Its
    // index counts from 1: item 1 is paths[0]. The reference from GetLibraryObject passes to the
    // item.
    return NewEnumOverItems(static_cast<LONG>(paths.size()),
                            [&](LONG i, IDispatch** item) {
                              AssetLibrary* library = nullptr;
                              const HRESULT hr = GetLibraryObject(paths[static_cast<size_t>(i) - 1], &library);
                              *item = library;
                              return hr;
                            },
                            enumerator);
  });
}

HRESULT CQzAssetLibraries::Add(BSTR path, AssetLibrary** library) {
  QZ_CHECK_OUT(library);
  return ApiBody("AssetLibraries.Add", [&]() -> HRESULT {
    const std::wstring file = TextOf(path);
    if (PathFileExistsW(file.c_str())) return E_INVALIDARG;
    // A null or empty path ends here too, as it has no extension.
    if (!HasLibraryExtension(file.c_str())) return E_INVALIDARG;
    if (!FBxVelumAPIUtils::CreateVelumLibrary(file)) return E_FAIL;
    // The engine may spell the path otherwise than the caller, and the wrapper is cached under the
    // engine's spelling.
    const std::wstring found = FBxVelumAPIUtils::FindCaseSensitiveLibPath(file);
    if (found.empty()) return E_FAIL;
    return GetLibraryObject(found, library);
  });
}

HRESULT CQzAssetLibraries::Open(BSTR path, AssetLibrary** library) {
  QZ_CHECK_OUT(library);
  return ApiBody("AssetLibraries.Open", [&]() -> HRESULT {
    const std::wstring file = TextOf(path);
    if (file.empty() || !PathFileExistsW(file.c_str())) return E_INVALIDARG;
    // Asked first, so a library already loaded is not opened a second time.
    std::wstring found = FBxVelumAPIUtils::FindCaseSensitiveLibPath(file);
    if (found.empty()) {
      if (!FBxVelumAPIUtils::OpenVelumLibrary(file)) return E_FAIL;
      found = FBxVelumAPIUtils::FindCaseSensitiveLibPath(file);
      if (found.empty()) return E_FAIL;
    }
    return GetLibraryObject(found, library);
  });
}

HRESULT CQzAssetLibraries::Import(BSTR folder, VARIANT_BOOL withMaterials, BSTR target) {
  return ApiBody("AssetLibraries.Import", [&]() -> HRESULT {
    const std::wstring source = TextOf(folder);
    if (source.empty() || !PathIsDirectoryW(source.c_str())) return E_INVALIDARG;
    wchar_t folderPath[MAX_PATH];
    // The separator added here is relied on below, where file names are joined straight onto the
    // folder and lengths are summed.
    if (!CopyToPathBuffer(source, folderPath) || !PathAddBackslashW(folderPath)) return E_INVALIDARG;

    auto definitions = [&](const wchar_t* collection) {
      return std::wstring(folderPath) + collection + L".xml";
    };
    // The rendering definitions are needed in any case, the material ones only when withMaterials
    // is set.
    if (!PathFileExistsW(definitions(FBxStylesManager::c_RenderingCollection).c_str())) return E_INVALIDARG;
    if (withMaterials && !PathFileExistsW(definitions(FBxStylesManager::c_MaterialCollection).c_str()))
      return E_INVALIDARG;

    const std::wstring wanted = TextOf(target);
    if (wanted.empty() || PathIsDirectoryW(wanted.c_str())) return E_INVALIDARG;
    wchar_t targetPath[MAX_PATH];
    // A bare file name, without drive or folder, is placed in the source folder; any other target
    // is taken as written and its folder must exist.
    if (PathIsFileSpecW(wanted.c_str())) {
      // Checked before the join, as PathCombineW writes into a buffer of MAX_PATH: a folder of 250
      // characters takes a name of 9, 259 in all, but not one of 10.
      if (std::wcslen(folderPath) + wanted.size() >= MAX_PATH) return E_INVALIDARG;
      if (!PathCombineW(targetPath, folderPath, wanted.c_str())) return E_INVALIDARG;
    } else {
      if (!CopyToPathBuffer(wanted, targetPath)) return E_INVALIDARG;
      wchar_t targetFolder[MAX_PATH];
      // PathRemoveFileSpecW cuts its argument short in place, so it works on a copy and targetPath
      // stays whole.
      std::wmemcpy(targetFolder, targetPath, MAX_PATH);
      PathRemoveFileSpecW(targetFolder);
      if (!PathIsDirectoryW(targetFolder)) return E_INVALIDARG;
    }
    // The extension is added and does not replace another: "Oak.old" becomes "Oak.old.qrvllib". It
    // is 8 characters long, so a target of 251 characters still fits and one of 252 is refused.
    if (!HasLibraryExtension(targetPath)) {
      if (std::wcslen(targetPath) + std::wcslen(kLibraryExtension) >= MAX_PATH) return E_INVALIDARG;
      std::wcscat(targetPath, kLibraryExtension);
    }

    const std::wstring physical = FBxVelumAPIUtils::GetSystemPhysicalVelumLibraryFullPath();
    // The system physical library must have a path and be loaded before the import may start.
    if (physical.empty() || FBxVelumAPIUtils::FindCaseSensitiveLibPath(physical).empty()) return E_FAIL;
    _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
    QZ_RETURN_IF_NULL(ui, E_FAIL);
    ATL::CComBSTR folderText(folderPath);
    ATL::CComBSTR targetText(targetPath);
    if (!folderText || !targetText) return E_OUTOFMEMORY;
    return ui->ImportAssetLibrary(folderText, withMaterials, targetText);
  });
}
