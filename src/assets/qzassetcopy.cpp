// An asset's copy, delete, duplicate and export: CopyTo into the favourites, a library, a library
// category (a move between categories in its own library) or a document; Delete of a library asset
// or a document style; Duplicate of a document asset under a new numbered name; ConvertToBinary.
#include <cwctype>
#include <optional>
#include <set>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "bstrsafearray.h"
#include "fwxscenedoc.h"
#include "ifxstyles.h"
#include "qzasset.h"
#include "qzassetcategories.h"
#include "qzassetlibraries.h"
#include "qzassets.h"
#include "qzprivateinterfaces.h"
#include "qztext.h"
#include "qzutil.h"
#include "smartptr.h"
#include "ucxstylerequests.h"
#include "xliveobjects.h"

using ATL::CComBSTR;
using ATL::CComPtr;
using Engine = FBxVelumAPIUtils;

namespace {

// Compares COM identity, which holds only for pointers queried as IUnknown. A null argument or a
// failed query gives false, so two nulls are not the same object.
bool SameObject(IUnknown* a, IUnknown* b) {
  CComPtr<IUnknown> x;
  CComPtr<IUnknown> y;
  if (!a || !b || FAILED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&x))) ||
      FAILED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&y))))
    return false;
  return x == y;
}

// The length is passed on, so text after an embedded zero character is kept; a null string becomes
// an empty one, as std::wstring cannot be built from a null pointer.
std::wstring TextOf(const CComBSTR& text) { return text ? std::wstring(text, text.Length()) : std::wstring(); }

// The replace argument: a Boolean, also by reference, holding true. S_FALSE for a VARIANT of
// another type; a conversion that fails (a reference without storage) is returned.
HRESULT ReadReplace(const VARIANT& replace, bool& flag) {
  // Set before any return. Callers test only for failure, so S_FALSE reaches them as "do not
  // replace".
  flag = false;
  const VARIANT* v = QzUtil::DereferenceVariant(replace);
  if (!v) return E_INVALIDARG;
  // The mask lets VT_BOOL and VT_BOOL by reference through. A VT_I4 holding 1 is not converted: it
  // gives S_FALSE and the flag stays false.
  if ((v->vt & ~VT_BYREF) != VT_BOOL) return S_FALSE;
  if ((v->vt & VT_BYREF) && !v->pboolVal) return DISP_E_TYPEMISMATCH;
  VARIANT value;
  VariantInit(&value);
  // The SDK declares the source non-const; it is only read.
  const HRESULT hr = VariantChangeType(&value, const_cast<VARIANT*>(v), 0, VT_BOOL);
  if (FAILED(hr)) return hr;
  flag = value.boolVal != VARIANT_FALSE;
  return S_OK;
}

// The favourites library of the process-wide Application.
HRESULT GetFavoritesLibraryObject(AssetLibrary** out) {
  QZ_CHECK_OUT(out);
  CComPtr<IDispatch> application;
  CComPtr<TalmarisServerObject> server;
  CComPtr<AssetLibraries> libraries;
  if (FAILED(QzUtil::GetApplication(&application)) || !application ||
      FAILED(application->QueryInterface(IID_TalmarisServerObject, reinterpret_cast<void**>(&server))) || !server ||
      FAILED(server->get_AssetLibraries(&libraries)) || !libraries)
    return E_FAIL;
  // GetFavoritesLibrary is called on the implementing class, so the interface pointer is turned
  // back into it. The raw pointer takes no reference; libraries keeps the collection alive until
  // the return.
  auto* collection = dynamic_cast<CQzAssetLibraries*>(XUnknown::FromInterface(libraries));
  CQzAssetLibrary* favorites = nullptr;
  if (!collection || FAILED(collection->GetFavoritesLibrary(&favorites)) || !favorites) return E_FAIL;
  return FAILED(favorites->ExternalQueryInterface(IID_AssetLibrary, reinterpret_cast<void**>(out))) ? E_FAIL : S_OK;
}

// A new update request for the style, held by the smart pointer; null when it cannot be made.
SmartPtr<UCxUpdateStyleRequest> MakeUpdateStyleRequest(FWxStyle* style) {
  return SmartPtr<UCxUpdateStyleRequest>::Adopt(new (std::nothrow) UCxUpdateStyleRequest(style));
}

// The UI names of the document's local styles' instances of the collection (or, physical, of each
// material's physical sub-asset).
std::set<std::wstring> LocalNames(FWxSceneDoc* scene, const wchar_t* collection, bool physical) {
  std::set<std::wstring> names;
  for (const FBxVelumAssetPtr& instance : GetLocalStyleInstances(scene, QzText::ToUtf8(collection))) {
    if (!physical) {
      names.insert(Engine::GetAssetInstanceUIName(instance));
      continue;
    }
    // A material without a physical sub-asset adds no name to the set.
    const FBxVelumAssetPtr sub = Engine::GetConnectedAsset(instance, Engine::PropertyNameForPhysicalAspects(),
                                                           Engine::AssetTypeEnumToString(kPhysicalAssetType));
    if (sub.IsNotNull()) names.insert(Engine::GetAssetInstanceUIName(sub));
  }
  return names;
}

// Only names of the rendering collection are compared, so an appearance may get a name that a
// material already has. MakeUniqueMaterialName likewise looks at material names, or at physical
// ones, alone.
std::wstring MakeUniqueAppearanceName(FWxSceneDoc* scene, const std::wstring& base) {
  return MakeNumberedName(LocalNames(scene, FBxStylesManager::c_RenderingCollection, false), base);
}

std::wstring MakeUniqueMaterialName(FWxSceneDoc* scene, bool physical, const std::wstring& base) {
  return MakeNumberedName(LocalNames(scene, FBxStylesManager::c_MaterialCollection, physical), base);
}

// A sub-asset of a duplicated material: its own unique name, shared, a new version.
void RenewSubAsset(const FBxVelumAssetPtr& sub, const std::wstring& name) {
  Engine::SetAssetUIName(sub, name);
  Engine::SetIntegerValue(sub, Engine::PropertyNameForSharedAsset(), {1}, true);
  Engine::RegenerateAssetVersionGUID(sub);
}

// The number between the parentheses as atoi reads it (leading blanks, a sign, digits up to the
// first other character); none beyond 32 bits.
std::optional<long long> ReadNumber(const std::wstring& text) {
  // Examples: " 12a" gives 12, "-3" gives -3, and "abc" or an empty text gives 0, which
  // MakeNumberedName treats as no number.
  size_t at = 0;
  while (at < text.size() && (text[at] == L' ' || (text[at] >= L'\t' && text[at] <= L'\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
  long long n = 0;
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
    n = n * 10 + (text[at] - L'0');
    // Checked after each digit, so n stays small enough that the next multiplication cannot
    // overflow, however long the text is. 2147483648 itself passes here because it is valid with a
    // minus sign; the check after the loop refuses it as a positive number.
    if (n > 2147483648LL) return std::nullopt;
  }
  n = negative ? -n : n;
  if (n > 2147483647LL || n < -2147483648LL) return std::nullopt;
  return n;
}

}  // namespace

// Adds a number even when the plain name is free: "Steel" gives "Steel(1)". "Steel(3)" has its
// parentheses at 5 and 7, so the number is 3, the base "Steel", and "Steel(4)" is tried first,
// then "Steel(5)".
std::wstring MakeNumberedName(const std::set<std::wstring>& names, const std::wstring& name) {
  const size_t open = name.rfind(L'(');
  const size_t close = name.rfind(L')');
  long long start = 0;
  std::wstring base = name;
  // The parentheses need text before them and something between them. "(5)" becomes "(5)(1)" and
  // "Steel()" becomes "Steel()(1)". They need not end the name: what follows the last ")" is
  // dropped, so "Steel(2) old" gives "Steel(3)".
  if (open != std::wstring::npos && open > 0 && close != std::wstring::npos && close > open + 1) {
    const std::optional<long long> number = ReadNumber(name.substr(open + 1, close - open - 1));
    // Zero and negative numbers are kept as part of the name: "Steel(0)" becomes "Steel(0)(1)".
    if (number && *number > 0) {
      start = *number;
      base = name.substr(0, open);
    }
  }
  // Ends because the set is finite. The counter is a long long, so a start of 2147483647 goes on
  // to 2147483648 without overflow.
  for (long long n = start + 1;; ++n) {
    std::wstring candidate = base + L"(" + std::to_wstring(n) + L")";
    if (!names.contains(candidate)) return candidate;
  }
}

HRESULT CQzAsset::CopyTo(VARIANT target, VARIANT replace, Asset** copy) {
  QZ_CHECK_OUT(copy);
  return ApiBody("Asset.CopyTo", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    QzUtil::StringOrObject given;
    if (FAILED(QzUtil::GetStringOrObject(target, given))) return E_FAIL;
    CComPtr<IUnknown> object = given.object;
    if (given.isString) {
      // The only text accepted, in any case. It is turned into the library object, so the rest of
      // the method treats it like a library passed by the client.
      if (_wcsicmp(given.string ? given.string : L"", L"Favorites") != 0) return E_INVALIDARG;
      CComPtr<AssetLibrary> favorites;
      if (FAILED(GetFavoritesLibraryObject(&favorites))) return E_FAIL;
      object = favorites;
    }
    CComPtr<AssetLibrary> library;
    CComPtr<AssetCategory> category;
    CComPtr<_IQzTalmarisDocumentSupport> document;
    if (object) {
      // The results are ignored on purpose: which of the three pointers is filled decides the
      // route. An object that supports none of them, or no object at all, goes to CopyToDocument
      // with a null document and is refused there.
      object->QueryInterface(IID_AssetLibrary, reinterpret_cast<void**>(&library));
      object->QueryInterface(IID_AssetCategory, reinterpret_cast<void**>(&category));
      object->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&document));
    }
    FBxVelumAssetPtr instance;
    if (!ResolveAssetPtr(m_identity, m_owner, instance) || instance.IsNull()) return E_FAIL;
    if (!library && !category) return CopyToDocument(object, document, instance, replace, copy);
    return CopyToLibrary(library, category, instance, replace, copy);
  });
}

HRESULT CQzAsset::CopyToDocument(IUnknown* object, _IQzTalmarisDocumentSupport* target, const FBxVelumAssetPtr& instance,
                                 const VARIANT& replace, Asset** copy) {
  const AssetTypeEnum type = GetAssetType();
  if (!target || (type != kAppearanceAssetType && type != kMaterialAssetType)) return E_INVALIDARG;
  if (m_owner->Document() && SameObject(m_owner->Document(), target)) return E_INVALIDARG;
  FWxSceneDoc* scene = nullptr;
  QZ_RETURN_IF_FAILED(target->GetSceneDoc(&scene));
  IFxStyles* styles = scene ? GetDocumentStyles(target) : nullptr;
  if (!styles) return E_FAIL;
  std::wstring name;
  GetAssetDisplayName(name);
  // The display name decides between the two routes: a free name makes a new style, a taken one
  // can only be updated.
  FWxVelumStyleBase* existing = FindDocumentStyleByName(name, type, styles);
  if (!existing) {
    QZ_RETURN_IF_FAILED(MakeCreateStyleRequest(type, target, instance));
  } else {
    bool flag = false;
    const HRESULT read = ReadReplace(replace, flag);
    if (FAILED(read)) return read;
    // Without a replace argument of true, an existing style of that name is an error and stays
    // untouched.
    if (!flag) return E_INVALIDARG;
    // The update is tied to a library's id, so an asset without an owning library cannot replace
    // an existing style and gets E_FAIL.
    CQzAssetLibrary* library = GetOwnerLibrary();
    if (!library) return E_FAIL;
    const std::wstring id = library->GetLibraryId();
    // The call ends with S_FALSE, without a change request and with no copy handed out.
    if (FWxStyle::GetUpdateStatus(existing, id) == 0) return S_FALSE;
    SmartPtr<UCxUpdateStyleRequest> request = MakeUpdateStyleRequest(existing);
    if (!request) return E_OUTOFMEMORY;
    request->SetUpdateLibraryID(id);
    QZ_RETURN_IF_FAILED(
        target->ProcessChangeRequest(SmartPtr<FWxChangeRequest>(request.Get()), true, false, false, false, nullptr));
  }
  // The copy as the target's list hands it out.
  CComPtr<CQzAssets> assets;
  CComPtr<AssetsEnumerator> list;
  if (FAILED(GetDocumentAssetsCollection(object, assets)) ||
      FAILED(assets->CreateAssetsCollectionByType(type, std::wstring(), &list)) || !list)
    return E_FAIL;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_BSTR;
  key.bstrVal = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
  // A null BSTR would pass as an empty name in the lookup, so a failed allocation has to stop
  // here.
  if (!key.bstrVal) return E_OUTOFMEMORY;
  const HRESULT hr = list->get_Item(key, copy);
  // Frees the key's string whether or not the lookup succeeded, which is why its result is kept in
  // hr first.
  VariantClear(&key);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CQzAsset::CopyToLibrary(AssetLibrary* library, AssetCategory* category, const FBxVelumAssetPtr& instance,
                                const VARIANT& replace, Asset** copy) {
  const AssetTypeEnum type = GetAssetType();
  CComPtr<AssetLibrary> target = library;
  std::wstring targetCategory;
  if (category) {
    if (type != kAppearanceAssetType && type != kMaterialAssetType) return E_INVALIDARG;
    // IsAppearance belongs to the class and not to the COM interface, so a category object that is
    // not one of the live ones here cannot be used.
    CQzAssetCategory* given = QzLiveObjects<CQzAssetCategory>::FromUnknown(category);
    if (!given) return E_FAIL;
    // The kinds must agree: a material is refused by an appearance category, and the reverse.
    if (given->IsAppearance() != (type == kAppearanceAssetType)) return E_INVALIDARG;
    // When a category is given, its own library is the target, even if the object also answered as
    // a library. The pointer is emptied first because CComPtr's address operator expects it to be
    // null and would otherwise lose the reference.
    target.Release();
    if (FAILED(given->get_Parent(&target)) || !target) return E_FAIL;
  }
  VARIANT_BOOL readOnly = VARIANT_FALSE;
  if (FAILED(target->get_IsReadOnly(&readOnly))) return E_FAIL;
  if (readOnly) return E_INVALIDARG;
  CComBSTR pathText;
  QZ_RETURN_IF_FAILED(target->get_LibraryPath(&pathText));
  const std::wstring path = TextOf(pathText);
  if (category) {
    CComBSTR name;
    QZ_RETURN_IF_FAILED(category->get_Name(&name));
    // The name comes in the clients' form, "Metal: Steel", and has to be "Metal/Steel" again to be
    // compared with what the engine returns below.
    targetCategory = CategoryPathForEngine(TextOf(name));
  }
  const CQzAssetLibrary* own = GetOwnerLibrary();
  // The libraries are compared by exact path. An asset without an owning library is never "same",
  // so it takes the copy branch.
  const bool same = own && own->Path() == path;
  std::wstring id;
  if (same) {
    // Its own library: only a move to another category.
    if (!category) return E_INVALIDARG;
    std::wstring current;
    if (!Engine::GetAssetCategory(path, m_identity.AssetId, current)) return E_FAIL;
    // Already in that category: refused, as AddAsset of a category does.
    if (current == targetCategory) return E_INVALIDARG;
    CComBSTR name;
    QZ_RETURN_IF_FAILED(get_Name(&name));
    id = TextOf(name);
  } else {
    bool flag = false;
    const HRESULT read = ReadReplace(replace, flag);
    if (FAILED(read)) return read;
    // id goes in empty and names the copy from here on: the category steps and the returned object
    // use it. The replace flag is handed to the engine, with no check here for an existing asset.
    if (!Engine::AddAssetToLibrary(instance, path, type, id, flag)) return E_FAIL;
  }
  // The copy (or this asset) in the target category; without one, in none. The copy stays when
  // this fails.
  std::wstring current;
  // Read after the copy was made, because ChangeAssetsCategory has to be told which category the
  // asset leaves. When it is already the right one, the engine is not called.
  if (!Engine::GetAssetCategory(path, id, current)) return E_FAIL;
  if (current != targetCategory && !Engine::ChangeAssetsCategory(path, {id}, current, targetCategory)) return E_FAIL;
  // A move makes no new asset, so the client gets another reference to this object.
  if (same) return ExternalQueryInterface(IID_Asset, reinterpret_cast<void**>(copy));
  // The target is turned back into its class to reach its assets collection, which owns the object
  // made for the copy.
  CQzAssetLibrary* made = QzLiveObjects<CQzAssetLibrary>::FromUnknown(target);
  CQzAssets* assets = made ? made->GetAssets() : nullptr;
  if (!assets) return E_FAIL;
  return FAILED(CreateAssetDispatch(assets, id, type, copy)) ? E_FAIL : S_OK;
}

HRESULT CQzAsset::Delete() {
  return ApiBody("Asset.Delete", [&]() -> HRESULT {
    // An identity with a Path is refused, here as in Duplicate.
    if (!IsValid() || IsReadOnlyAsset() || !m_identity.Path.empty()) return E_FAIL;
    // With an owning library the asset is deleted from the library's file path by id; otherwise it
    // must be a deletable style of the owner's document and goes through a change request.
    if (CQzAssetLibrary* library = GetOwnerLibrary()) {
      if (!Engine::DeleteAssets(library->Path(), GetAssetType(), {m_identity.AssetId})) return E_FAIL;
    } else {
      _IQzTalmarisDocumentSupport* document = m_owner->Document();
      FWxVelumStyleBase* style = nullptr;
      IFxStyles* styles = nullptr;
      if (!document || !FindDocumentStyle(m_identity, document, style, styles) || !style->IsDeleteable()) return E_FAIL;
      QZ_RETURN_IF_FAILED(MakeDeleteStyleRequest(document, style));
    }
    // Reached only after the deletion succeeded; any failure above leaves this object attached.
    Detach();
    return S_OK;
  });
}

HRESULT CQzAsset::Duplicate(VARIANT name, Asset** copy) {
  QZ_CHECK_OUT(copy);
  return ApiBody("Asset.Duplicate", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    // Library assets cannot be duplicated.
    _IQzTalmarisDocumentSupport* document = m_owner->Document();
    if (!document || GetOwnerLibrary() || !m_identity.Path.empty()) return E_FAIL;
    const AssetTypeEnum type = GetAssetType();
    if (type != kAppearanceAssetType && type != kMaterialAssetType) return E_FAIL;
    std::wstring wanted;
    BSTR text = nullptr;
    // A missing or non-text name is no error: wanted stays empty and a numbered name is made
    // below.
    if (QzUtil::GetString(name, text) && text) wanted.assign(text, SysStringLen(text));
    FWxSceneDoc* scene = nullptr;
    QZ_RETURN_IF_FAILED(document->GetSceneDoc(&scene));
    IFxStyles* styles = scene ? GetDocumentStyles(document) : nullptr;
    if (!styles) return E_FAIL;
    // A name given by the client is taken as it is or refused, never numbered.
    if (!wanted.empty() && FindDocumentStyleByName(wanted, type, styles)) return E_INVALIDARG;
    FBxVelumAssetPtr instance;
    if (!ResolveAssetPtr(m_identity, m_owner, instance) || instance.IsNull()) return E_FAIL;
    // All renaming below is done on the clone, so the source asset keeps its name and version.
    const FBxVelumAssetPtr clone = Engine::CloneAssetInstance(instance);
    if (clone.IsNull()) return E_FAIL;
    Engine::RegenerateAssetVersionGUID(clone);
    if (type == kAppearanceAssetType) {
      if (wanted.empty()) wanted = MakeUniqueAppearanceName(scene, Engine::GetAssetInstanceUIName(clone));
    } else {
      // The name given by the client applies to the material alone. Its physical and appearance
      // sub-assets get numbered names in any case, each checked against the names of its own kind.
      if (wanted.empty()) wanted = MakeUniqueMaterialName(scene, false, Engine::GetAssetInstanceUIName(clone));
      const std::wstring property = Engine::PropertyNameForPhysicalAspects();
      const FBxVelumAssetPtr physical =
          Engine::GetConnectedAsset(clone, property, Engine::AssetTypeEnumToString(kPhysicalAssetType));
      if (physical.IsNotNull())
        RenewSubAsset(physical, MakeUniqueMaterialName(scene, true, Engine::GetAssetInstanceUIName(physical)));
      const FBxVelumAssetPtr appearance =
          Engine::GetConnectedAsset(clone, property, Engine::AssetTypeEnumToString(kAppearanceAssetType));
      if (appearance.IsNotNull())
        RenewSubAsset(appearance, MakeUniqueAppearanceName(scene, Engine::GetAssetInstanceUIName(appearance)));
    }
    QZ_RETURN_IF_FAILED(MakeCloneStyleRequest(type, clone, wanted, document));
    // The style stays when the lookup fails.
    const FWxVelumStyleBase* style = FindDocumentStyleByName(wanted, type, styles);
    if (!style) return E_FAIL;
    // The object is made with the style's internal name, not with the display name used for the
    // lookup.
    return CreateAssetDispatch(m_owner, style->GetInternalName(), type, copy);
  });
}

HRESULT CQzAsset::ConvertToBinary(SAFEARRAY** data, BSTR* text) {
  // Both results are required; a client cannot ask for the bytes or the text alone.
  if (!data || !text) return E_INVALIDARG;
  *text = nullptr;
  return ApiBody("Asset.ConvertToBinary", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    FBxVelumAssetPtr instance;
    if (!ResolveAssetPtr(m_identity, m_owner, instance) || instance.IsNull()) return E_FAIL;
    std::vector<uint8_t> bytes;
    std::wstring engineText;
    if (!Engine::ConvertAssetInstanceToBinary(instance, bytes, engineText)) return E_FAIL;
    const HRESULT hr = ByteSafeArray::HandOut(bytes, data);
    if (FAILED(hr)) return hr;
    QZ_RETURN_IF_FAILED(QzHandOutText(engineText, text));
    // Returns the result of handing out the bytes, so a success code other than S_OK reaches the
    // client.
    return hr;
  });
}
