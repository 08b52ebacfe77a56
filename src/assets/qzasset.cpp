/*
 * Answers the COM calls on an asset by resolving its identity through the engine, so an object
 * keeps little beyond its owner, its identity and two caches. Most members first run IsValid,
 * which lets the owner go once the asset is missing, and then work on a resolved instance or on
 * the library's path and the asset id. The property types drive counting, indexing, enumeration
 * and the texture test, and value objects are made from them on demand and shared through the
 * second cache. Setters refuse an asset that is gone or read-only before they hand the edit on.
 * Materials and textures reuse this base and add connected sub-assets and the texture type.
 */
#include "qzasset.h"

#include "apiids.h"
#include "ifxstyles.h"
#include "qzprivateinterfaces.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzassetcategories.h"
#include "qzassetlibraries.h"
#include "qzassets.h"
#include "qzassetvalue.h"
#include "qzenum.h"
#include "qzutil.h"
#include "xliveobjects.h"

using ATL::CComBSTR;
using Engine = FBxVelumAPIUtils;

namespace {

constexpr const wchar_t* kDescription = L"description";

}  // namespace

// The asset.

CQzAsset::CQzAsset(CQzAssets* owner, AssetIdentity identity)
    : XUnknown(nullptr), m_owner(owner), m_identity(std::move(identity)) {
  // Paired with the release in Detach. With a null owner the object starts out detached and
  // IsValid answers false.
  if (m_owner) m_owner->ExternalAddRef();
  // Lets QzLiveObjects::FromUnknown find the object behind a client's interface pointer, as
  // ConnectSubAsset does.
  QzLiveObjects<CQzAsset>::Add(this);
}

CQzAsset::~CQzAsset() {
  // Comes first, so that no lookup finds an object whose members are being torn down.
  QzLiveObjects<CQzAsset>::Remove(this);
  // Only the cache holds these values (a client's would hold this asset).
  std::map<std::wstring, CQzAssetValue*> values = std::move(m_values);
  // The member map is empty before the first release, so a value that calls DropValueObject while
  // it is being released finds no entry: nothing is released twice and the loop's map does not
  // change under it.
  m_values.clear();
  for (auto& [name, value] : values) value->ExternalRelease();
  Detach();
}

// Hands out a borrowed pointer that the cache keeps alive. A caller that passes it to a client
// takes a reference of its own, as get_Item does through ExternalQueryInterface.
HRESULT CQzAsset::GetValueObject(const std::wstring& name, int32_t valueType, CQzAssetValue** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // The lookup goes by name alone; valueType matters only when the object is first made.
  if (auto it = m_values.find(name); it != m_values.end()) {
    *out = it->second;
    return S_OK;
  }
  CQzAssetValue* made = nullptr;
  // A failure leaves the cache untouched and the out pointer null, so the next request tries
  // again.
  QZ_RETURN_IF_FAILED(CreateAssetValue(this, name, valueType, &made));
  m_values.emplace(name, made);
  // The cache's own reference, given back by DropValueObject or by the destructor.
  made->ExternalAddRef();
  *out = made;
  return S_OK;
}

void CQzAsset::DropValueObject(const std::wstring& name) {
  auto it = m_values.find(name);
  if (it == m_values.end()) return;
  CQzAssetValue* value = it->second;
  // The entry goes before the release, which may destroy the value, so the map never holds a
  // pointer to a dead object.
  m_values.erase(it);
  value->ExternalRelease();
}

void CQzAsset::Detach() {
  CQzAssets* owner = m_owner;
  // Cleared before the release, so a call that comes back in during the release sees no owner. It
  // also makes a second Detach harmless: the destructor calls it even when IsValid already has.
  m_owner = nullptr;
  if (owner) owner->ExternalRelease();
}

// Not a pure query: a failed test drops the owner, and from then on the answer stays false. After
// a true answer the caller may use m_owner without a null test.
bool CQzAsset::IsValid() {
  if (m_owner && AssetIdentityExists(m_identity, m_owner)) return true;
  Detach();
  return false;
}

CQzAssetLibrary* CQzAsset::GetOwnerLibrary() const { return m_owner ? m_owner->Library() : nullptr; }

// A detached asset also answers false here, which is why Changeable tests IsValid first.
bool CQzAsset::IsReadOnlyAsset() const {
  const CQzAssetLibrary* library = GetOwnerLibrary();
  return library && library->IsLibraryReadOnly();
}

bool CQzAsset::LoadPropertyTypes() {
  // A filled map is used as it stands, without asking the engine again.
  if (!m_propertyTypes.empty()) return true;
  FBxVelumAssetPtr instance;
  if (!ResolveAssetPtr(m_identity, m_owner, instance) || instance.IsNull()) return false;
  std::vector<std::wstring> names;
  std::vector<int32_t> types;
  // Names and types are paired by position, so lists of different length are refused as a whole.
  if (!Engine::GetAllProperties(instance, names, types) || names.size() != types.size()) return false;
  // The map sorts by name, and that order is the one get_Item and the enumerator use. Properties
  // read as "b", "a" become item 1 "a" and item 2 "b".
  for (size_t i = 0; i < names.size(); ++i) m_propertyTypes.emplace(names[i], types[i]);
  return true;
}

void CQzAsset::GetAssetId(std::wstring& id) const {
  // A root asset carries its id in the identity, so no engine lookup is needed; a sub-asset has to
  // be resolved first.
  if (m_identity.Path.empty()) {
    id = m_identity.AssetId;
    return;
  }
  id.clear();
  FBxVelumAssetPtr instance;
  if (!ResolveAssetPtr(m_identity, m_owner, instance) || instance.IsNull()) return;
  // A document's appearance sub-asset is named by the rendering style of its name.
  if (m_owner->Document() && GetAssetType() == kAppearanceAssetType) {
    const FWxVelumStyleBase* style = FindDocumentStyleByName(Engine::GetAssetInstanceUIName(instance),
                                                             kAppearanceAssetType,
                                                             GetDocumentStyles(m_owner->Document()));
    // Without a matching style the id stays empty; the engine's identifier is not used in its
    // place.
    if (style) id = style->GetInternalName();
    return;
  }
  id = Engine::GetAssetIdentifier(instance);
}

// Takes one of three routes: a sub-asset is named by its resolved instance, a library asset by
// library path and id, a document asset by its style. The name stays empty when the route fails,
// which get_DisplayName turns into E_FAIL.
void CQzAsset::GetAssetDisplayName(std::wstring& name) const {
  name.clear();
  if (!m_identity.Path.empty()) {
    FBxVelumAssetPtr instance;
    if (ResolveAssetPtr(m_identity, m_owner, instance)) name = Engine::GetAssetInstanceUIName(instance);
    return;
  }
  if (const CQzAssetLibrary* library = GetOwnerLibrary()) {
    name = Engine::GetAssetUIName(library->Path(), m_identity.AssetId);
    return;
  }
  FWxVelumStyleBase* style = nullptr;
  IFxStyles* styles = nullptr;
  if (m_owner && m_owner->Document() && FindDocumentStyle(m_identity, m_owner->Document(), style, styles))
    name = style->GetStyleName();
}

// Works from the identity alone, without owner or instance, so it still answers after the asset is
// gone.
AssetTypeEnum CQzAsset::GetAssetType() const {
  return static_cast<AssetTypeEnum>(Engine::AssetTypeStringToEnum(NamedAssetType(m_identity)));
}

HRESULT CQzAsset::InternalQueryInterface(REFIID riid, void** ppv) {
  Asset* face = this;
  return QzFindFace(riid, ppv, {{&IID_Asset, face}, {&IID_IDispatch, face}});
}

ULONG CQzAsset::TypeInfoId() {
  // One cache for all objects of the class. Each subclass overrides this method with its own cache
  // and IID, since a shared one would mix up their type information.
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_Asset, cache);
}

HRESULT CQzAsset::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = TypeCode();
  return S_OK;
}

HRESULT CQzAsset::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzAsset::get_Count(LONG* count) {
  QZ_RETURN_IF_NULL(count, E_INVALIDARG);
  return ApiBody("Asset.Count", [&]() -> HRESULT {
    if (!IsValid() || !LoadPropertyTypes()) return E_FAIL;
    *count = static_cast<LONG>(m_propertyTypes.size());
    return S_OK;
  });
}

HRESULT CQzAsset::get_Item(VARIANT index, AssetValue** value) {
  QZ_CHECK_OUT(value);
  return ApiBody("Asset.Item", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    QzUtil::StringOrLong key;
    QZ_RETURN_IF_FAILED(QzUtil::GetStringOrLong(index, key));
    if (!LoadPropertyTypes()) return E_FAIL;
    // Stays at end() unless the key matches, and end() becomes E_INVALIDARG below. Numbers count
    // from 1: with three properties, 3 advances begin() by 2 to the last one, while 0 and 4 match
    // nothing.
    auto it = m_propertyTypes.end();
    if (key.isString) {
      // A null BSTR is looked up as the empty name. Taking the length from SysStringLen keeps text
      // after an embedded null character.
      it = m_propertyTypes.find(key.string ? std::wstring(key.string, SysStringLen(key.string)) : std::wstring());
    } else if (key.number >= 1 && static_cast<size_t>(key.number) <= m_propertyTypes.size()) {
      it = std::next(m_propertyTypes.begin(), key.number - 1);
    }
    if (it == m_propertyTypes.end()) return E_INVALIDARG;
    CQzAssetValue* object = nullptr;
    QZ_RETURN_IF_FAILED(GetValueObject(it->first, it->second, &object));
    // The cached object came without a reference, so this query takes the one the caller receives.
    return object->ExternalQueryInterface(IID_AssetValue, reinterpret_cast<void**>(value));
  });
}

HRESULT CQzAsset::get__NewEnum(IUnknown** enumerator) {
  QZ_CHECK_OUT(enumerator);
  return ApiBody("Asset._NewEnum", [&]() -> HRESULT {
    if (!IsValid() || !LoadPropertyTypes()) return E_FAIL;
    std::vector<VARIANT> items;
    // Gives back the references gathered so far when a later property fails, so the caller gets
    // either a full enumerator or none.
    auto releaseAll = [&] {
      for (VARIANT& item : items) VariantClear(&item);
      items.clear();
    };
    // The value objects are all made up front, so the enumerator walks a fixed snapshot.
    for (const auto& [name, type] : m_propertyTypes) {
      CQzAssetValue* object = nullptr;
      AssetValue* face = nullptr;
      if (FAILED(GetValueObject(name, type, &object)) ||
          FAILED(object->ExternalQueryInterface(IID_AssetValue, reinterpret_cast<void**>(&face)))) {
        releaseAll();
        return E_FAIL;
      }
      // The VARIANT takes over the reference from the query above, so there is no extra AddRef,
      // and VariantClear is what releases it.
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = face;
      items.push_back(item);
    }
    return NewEnumVariant(std::move(items), IID_IUnknown, reinterpret_cast<void**>(enumerator));
  });
}

HRESULT CQzAsset::get_Parent(IDispatch** parent) {
  QZ_CHECK_OUT(parent);
  if (!IsValid()) return E_FAIL;
  // A library asset's parent is its library; an asset without one falls through to the document.
  if (CQzAssetLibrary* library = GetOwnerLibrary())
    return library->ExternalQueryInterface(IID_IDispatch, reinterpret_cast<void**>(parent));
  _IQzTalmarisDocumentSupport* document = m_owner->Document();
  QZ_RETURN_IF_NULL(document, E_FAIL);
  return document->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(parent));
}

HRESULT CQzAsset::get_AssetType(AssetTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = GetAssetType();
  return S_OK;
}

bool CQzAsset::HasCategoryKind() const {
  const AssetTypeEnum type = GetAssetType();
  // GetAssetType gives a sub-asset's own type, so an appearance connected under a material would
  // pass the type test alone. The empty path is what limits this to root assets.
  return m_identity.Path.empty() && (type == kAppearanceAssetType || type == kMaterialAssetType);
}

HRESULT CQzAsset::get_Category(AssetCategory** category) {
  QZ_CHECK_OUT(category);
  return ApiBody("Asset.Category", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    // Document assets have no categories.
    const CQzAssetLibrary* library = GetOwnerLibrary();
    if (!library) return S_OK;
    if (!HasCategoryKind()) return E_NOTIMPL;
    std::wstring path;
    // An empty path counts as a failure here, while get_CategoryName passes it on as text.
    if (!Engine::GetAssetCategory(library->Path(), m_identity.AssetId, path) || path.empty()) return E_FAIL;
    return m_owner->GetCategoryByName(GetAssetType() == kAppearanceAssetType, path, category);
  });
}

HRESULT CQzAsset::put_Category(AssetCategory* category) {
  return ApiBody("Asset.Category", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    const CQzAssetLibrary* library = GetOwnerLibrary();
    // The getter answers S_OK for a document asset, but setting a category on one is refused.
    if (!library) return E_NOTIMPL;
    if (IsReadOnlyAsset()) return E_FAIL;
    if (!HasCategoryKind()) return E_NOTIMPL;
    // The category's implementation is needed, not just its interface, so a pointer for which no
    // live category object is found ends in E_FAIL.
    CQzAssetCategory* given = QzLiveObjects<CQzAssetCategory>::FromUnknown(category);
    if (!given) return E_FAIL;
    const bool appearance = GetAssetType() == kAppearanceAssetType;
    // An appearance cannot be put in a material category, nor a material in an appearance
    // category.
    if (given->IsAppearance() != appearance) return E_INVALIDARG;
    // The category lends only its name: the change is in this asset's own library.
    CComBSTR name;
    QZ_RETURN_IF_FAILED(given->get_Name(&name));
    // The old path read below is already in the engine's form, so the new one is converted to
    // match before both go to ChangeAssetCategory.
    const std::wstring newPath = CategoryPathForEngine(name ? std::wstring(name, name.Length()) : std::wstring());
    std::wstring oldPath;
    if (!Engine::GetAssetCategory(library->Path(), m_identity.AssetId, oldPath)) return E_FAIL;
    return m_owner->ChangeAssetCategory(appearance, m_identity.AssetId, oldPath, newPath);
  });
}

HRESULT CQzAsset::get_CategoryName(BSTR* name) {
  QZ_CHECK_OUT(name);
  return ApiBody("Asset.CategoryName", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    std::wstring path;
    const CQzAssetLibrary* library = GetOwnerLibrary();
    // Only a root asset of a library can be looked up by path and id. Sub-assets and document
    // assets ask their instance, so a document asset can have a category name although
    // get_Category gives it no object.
    if (library && m_identity.Path.empty()) {
      if (!Engine::GetAssetCategory(library->Path(), m_identity.AssetId, path)) return E_FAIL;
    } else {
      FBxVelumAssetPtr instance;
      if (!ResolveAssetPtr(m_identity, m_owner, instance) || instance.IsNull()) return E_FAIL;
      path = Engine::GetAssetInstanceCategory(instance);
    }
    return QzHandOutText(CategoryPathForDisplay(path), name);
  });
}


HRESULT CQzAsset::get_DisplayName(BSTR* name) {
  QZ_CHECK_OUT(name);
  return ApiBody("Asset.DisplayName", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    std::wstring text;
    GetAssetDisplayName(text);
    if (text.empty()) return E_FAIL;
    return QzHandOutText(text, name);
  });
}

HRESULT CQzAsset::put_DisplayName(BSTR name) {
  return ApiBody("Asset.DisplayName", [&]() -> HRESULT {
    if (!Changeable()) return E_FAIL;
    const std::wstring text = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
    std::wstring current;
    GetAssetDisplayName(current);
    // The comparison ignores case: setting "steel" on an asset named "Steel" returns S_OK and
    // commits nothing.
    if (_wcsicmp(text.c_str(), current.c_str()) == 0) return S_OK;
    const HRESULT hr = CommitAssetValueEdit(m_identity, m_owner, std::wstring(), AssetValueData(text));
    // Other success codes are folded into S_OK, while a failure code reaches the caller unchanged.
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT CQzAsset::get_IsReadOnly(VARIANT_BOOL* readOnly) {
  QZ_RETURN_IF_NULL(readOnly, E_INVALIDARG);
  *readOnly = VARIANT_FALSE;
  return ApiBody("Asset.IsReadOnly", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    const CQzAssetLibrary* library = GetOwnerLibrary();
    *readOnly = library && library->IsLibraryReadOnly() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CQzAsset::get_IsUsed(VARIANT_BOOL* used) {
  QZ_RETURN_IF_NULL(used, E_INVALIDARG);
  return ApiBody("Asset.IsUsed", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    // Use counts belong to document styles, so a library asset is reported as unused without a
    // lookup.
    if (GetOwnerLibrary()) {
      *used = VARIANT_FALSE;
      return S_OK;
    }
    FWxVelumStyleBase* style = nullptr;
    IFxStyles* styles = nullptr;
    if (!m_owner->Document() || !FindDocumentStyle(m_identity, m_owner->Document(), style, styles)) return E_FAIL;
    // Widened before the addition so that the sum does not wrap: 32-bit counts of 4294967295 and 1
    // would otherwise add up to 0 and read as unused.
    const uint64_t uses = uint64_t{style->GetUseCount()} + style->GetSecondaryUseCount();
    *used = uses > 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CQzAsset::get_Name(BSTR* name) {
  QZ_CHECK_OUT(name);
  return ApiBody("Asset.Name", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    std::wstring id;
    GetAssetId(id);
    return QzHandOutText(id, name);
  });
}

HRESULT CQzAsset::get_HasTexture(VARIANT_BOOL* hasTexture) {
  QZ_RETURN_IF_NULL(hasTexture, E_INVALIDARG);
  *hasTexture = VARIANT_FALSE;
  return ApiBody("Asset.HasTexture", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    // Other kinds of asset answer VARIANT_FALSE with S_OK, not an error.
    if (GetAssetType() != kAppearanceAssetType) return S_OK;
    if (!LoadPropertyTypes()) return E_FAIL;
    // The first pass needs only the cached types; the second, which reads each float or color
    // property through ReadHasTexture, runs only when this one finds nothing.
    for (const auto& [property, type] : m_propertyTypes) {
      if (type == kAssetValueTypeTexture) {
        *hasTexture = VARIANT_TRUE;
        return S_OK;
      }
    }
    for (const auto& [property, type] : m_propertyTypes) {
      if (type != kAssetValueTypeFloat && type != kAssetValueTypeColor) continue;
      bool connected = false;
      // A property that cannot be read counts as unconnected, so it does not fail the whole call.
      if (SUCCEEDED(ReadHasTexture(m_identity, m_owner, property, connected)) && connected) {
        *hasTexture = VARIANT_TRUE;
        return S_OK;
      }
    }
    return S_OK;
  });
}

HRESULT CQzAsset::get_LocalType(AssetLocalTypeEnum* localType) {
  QZ_RETURN_IF_NULL(localType, E_INVALIDARG);
  return ApiBody("Asset.LocalType", [&]() -> HRESULT {
    // The type test needs only the identity. There is no IsValid call, so an asset that cannot be
    // resolved gives E_FAIL here without the object letting its owner go.
    if (GetAssetType() != kAppearanceAssetType) return E_FAIL;
    FBxVelumAssetPtr instance;
    if (!ResolveAssetPtr(m_identity, m_owner, instance) || instance.IsNull()) return E_FAIL;
    int32_t type = 0;
    if (!Engine::GetAssetLocalTypeFromName(Engine::GetAssetLocalName(instance), type)) return E_FAIL;
    *localType = static_cast<AssetLocalTypeEnum>(type);
    return S_OK;
  });
}

HRESULT CQzAsset::get_Description(BSTR* description) {
  QZ_CHECK_OUT(description);
  return ApiBody("Asset.Description", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    std::vector<std::wstring> values;
    // The property holds a list of strings, of which the first is the description. An empty list
    // is a failure, not an empty text.
    if (FAILED(ReadStringValues(m_identity, m_owner, kDescription, values)) || values.empty()) return E_FAIL;
    return QzHandOutText(values.front(), description);
  });
}

HRESULT CQzAsset::put_Description(BSTR description) {
  return ApiBody("Asset.Description", [&]() -> HRESULT {
    if (!Changeable()) return E_FAIL;
    std::vector<std::wstring> current;
    // An asset without a readable description is refused, so this changes an existing description
    // but never adds one.
    if (FAILED(ReadStringValues(m_identity, m_owner, kDescription, current)) || current.empty()) return E_FAIL;
    const std::wstring text = description ? std::wstring(description, SysStringLen(description)) : std::wstring();
    if (_wcsicmp(text.c_str(), current.front().c_str()) == 0) return S_OK;
    // Written as a list of one string, matching the list form in which the property is read.
    const HRESULT hr = CommitAssetValueEdit(m_identity, m_owner, kDescription,
                                            AssetValueData(std::vector<std::wstring>{text}, true));
    return FAILED(hr) ? hr : S_OK;
  });
}

// The material asset.

CQzMaterialAsset::CQzMaterialAsset(CQzAssets* owner, AssetIdentity identity) : CQzAsset(owner, std::move(identity)) {}

HRESULT CQzMaterialAsset::InternalQueryInterface(REFIID riid, void** ppv) {
  // The object has two separate bases, Asset and MaterialAsset. All three IIDs get the
  // MaterialAsset one, so the plain Asset base is not handed out by this table.
  MaterialAsset* face = this;
  return QzFindFace(riid, ppv, {{&IID_MaterialAsset, face}, {&IID_Asset, face}, {&IID_IDispatch, face}});
}

ULONG CQzMaterialAsset::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_MaterialAsset, cache);
}

HRESULT CQzMaterialAsset::get_LocalType(AssetLocalTypeEnum* localType) {
  QZ_RETURN_IF_NULL(localType, E_INVALIDARG);
  return E_FAIL;
}

HRESULT CQzMaterialAsset::SubAsset(AssetTypeEnum type, Asset** out) {
  QZ_CHECK_OUT(out);
  return ApiBody("MaterialAsset.SubAsset", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    AssetIdentity identity;
    // Appearance and physical assets hang under the same property, and the type string in the
    // identity tells them apart.
    MakeConnectedAssetIdentity(Identity(), Engine::PropertyNameForPhysicalAspects(),
                               Engine::AssetTypeEnumToString(type), identity);
    // Any failure to make the object is reported as plain E_FAIL, whatever its code.
    return FAILED(CreateAssetDispatchFromIdentity(Owner(), identity, out)) ? E_FAIL : S_OK;
  });
}

HRESULT CQzMaterialAsset::get_AppearanceAsset(Asset** appearance) { return SubAsset(kAppearanceAssetType, appearance); }
HRESULT CQzMaterialAsset::get_PhysicalAsset(Asset** physical) { return SubAsset(kPhysicalAssetType, physical); }
HRESULT CQzMaterialAsset::put_AppearanceAsset(Asset* appearance) {
  return ConnectSubAsset(kAppearanceAssetType, appearance);
}
HRESULT CQzMaterialAsset::put_PhysicalAsset(Asset* physical) { return ConnectSubAsset(kPhysicalAssetType, physical); }

HRESULT CQzMaterialAsset::ConnectSubAsset(AssetTypeEnum type, Asset* asset) {
  return ApiBody("MaterialAsset.ConnectSubAsset", [&]() -> HRESULT {
    if (!Changeable()) return E_FAIL;
    CQzAsset* given = QzLiveObjects<CQzAsset>::FromUnknown(asset);
    // SetConnectedAssets below is not told the type, so this test is what keeps a physical asset
    // out of the appearance setter and the reverse.
    if (!given || given->GetAssetType() != type) return E_INVALIDARG;
    FBxVelumAssetPtr instance;
    // Resolved against its own owner, so the given asset may come from another collection than the
    // material.
    if (!ResolveAssetPtr(given->Identity(), given->Owner(), instance) || instance.IsNull()) return E_FAIL;
    const HRESULT hr = SetConnectedAssets(Identity(), Owner(), Engine::PropertyNameForPhysicalAspects(), {instance});
    return FAILED(hr) ? hr : S_OK;
  });
}

// The texture.

CQzAssetTexture::CQzAssetTexture(CQzAssets* owner, AssetIdentity identity) : CQzAsset(owner, std::move(identity)) {}

HRESULT CQzAssetTexture::InternalQueryInterface(REFIID riid, void** ppv) {
  // IID_Asset is not in the table: AssetTexture lacks members such as Category and DisplayName, so
  // its face cannot stand in for Asset's as the material's does.
  AssetTexture* face = this;
  return QzFindFace(riid, ppv, {{&IID_AssetTexture, face}, {&IID_IDispatch, face}});
}

ULONG CQzAssetTexture::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_AssetTexture, cache);
}

HRESULT CQzAssetTexture::get_LocalType(AssetLocalTypeEnum* localType) {
  QZ_RETURN_IF_NULL(localType, E_INVALIDARG);
  return E_FAIL;
}

HRESULT CQzAssetTexture::get_TextureType(AssetTextureTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  return ApiBody("AssetTexture.TextureType", [&]() -> HRESULT {
    if (!IsValid()) return E_FAIL;
    FBxVelumAssetPtr instance;
    if (!ResolveAssetPtr(Identity(), Owner(), instance) || instance.IsNull()) return E_FAIL;
    *type = static_cast<AssetTextureTypeEnum>(Engine::GetTextureType(instance));
    return S_OK;
  });
}

HRESULT CQzAssetTexture::ChangeTextureType(AssetTextureTypeEnum type, VARIANT text) {
  return ApiBody("AssetTexture.ChangeTextureType", [&]() -> HRESULT {
    if (!Changeable()) return E_FAIL;
    BSTR given = nullptr;
    // A VARIANT that yields no string becomes an empty source, which is still passed on to
    // ReplaceTexture.
    const std::wstring source =
        QzUtil::GetString(text, given) && given ? std::wstring(given, SysStringLen(given)) : std::wstring();
    return FAILED(ReplaceTexture(Identity(), Owner(), type, source)) ? E_FAIL : S_OK;
  });
}

HRESULT CreateAssetTextureDispatch(CQzAssets* owner, const AssetIdentity& parent, const std::wstring& property,
                                   AssetTexture** out) {
  QZ_CHECK_OUT(out);
  return ApiBody("CreateAssetTextureDispatch", [&]() -> HRESULT {
    AssetIdentity identity;
    // Builds the identity without testing that a texture is connected there; the object's own
    // members find that out when they are called.
    MakeConnectedAssetIdentity(parent, property, Engine::AssetTypeStringForTexture(), identity);
    return QzCreateApiObject<CQzAssetTexture>(out, owner, std::move(identity));
  });
}
