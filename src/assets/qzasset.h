// CQzAsset, CQzMaterialAsset and CQzAssetTexture: one asset of a library (or a sub-asset connected
// under one of its properties), named by an identity and resolved through the engine on every call.
// An object holds its owning collection (one reference) until it finds its asset gone: then it
// lets the collection go for good, and every member that asks for a valid asset answers E_FAIL, even
// once an asset of that id comes back.
//
// A material answers Asset, MaterialAsset and IDispatch with its MaterialAsset face, whose first
// members are Asset's; a texture answers AssetTexture and IDispatch only.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <cstdint>
#include <map>
#include <string>

#include "qzassetidentity.h"
#include "xdispatch.h"
#include "xunknown.h"

class CQzAssetLibrary;
class CQzAssetValue;
class _IQzTalmarisDocumentSupport;
class CQzAssets;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzAsset : public XUnknown, public XDispatchT3<Asset> {
 public:
  // Takes a reference on the owner.
  CQzAsset(CQzAssets* owner, AssetIdentity identity);

  const AssetIdentity& Identity() const { return m_identity; }
  CQzAssets* Owner() const { return m_owner; }
  // The owner still there and the asset in it; the object lets its owner go when not.
  bool IsValid();
  // The Name and DisplayName values (empty when they cannot be read).
  void GetAssetId(std::wstring& id) const;
  void GetAssetDisplayName(std::wstring& name) const;
  // The type of the asset named (a sub-asset's own type); 0 for a texture.
  AssetTypeEnum GetAssetType() const;
  CQzAssetLibrary* GetOwnerLibrary() const;
  // An asset of a read-only library (document assets never are).
  bool IsReadOnlyAsset() const;
  // The one value object of the property (made of its value type on first request and kept in the
  // cache with one reference; no reference for the caller). Another value type E_NOTIMPL.
  HRESULT GetValueObject(const std::wstring& name, int32_t valueType, CQzAssetValue** out);
  // Called by the value when only the cache holds it: out of the cache, the cache's reference gone.
  void DropValueObject(const std::wstring& name);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_Asset; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, AssetValue** value) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** enumerator) override;
  // The owner's library object.
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** parent) override;
  // No validity test.
  HRESULT STDMETHODCALLTYPE get_AssetType(AssetTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Category(AssetCategory** category) override;
  HRESULT STDMETHODCALLTYPE put_Category(AssetCategory* category) override;
  HRESULT STDMETHODCALLTYPE get_CategoryName(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE CopyTo(VARIANT target, VARIANT replace, Asset** copy) override;
  HRESULT STDMETHODCALLTYPE Delete() override;
  // An empty name E_FAIL.
  HRESULT STDMETHODCALLTYPE get_DisplayName(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE put_DisplayName(BSTR name) override;
  HRESULT STDMETHODCALLTYPE Duplicate(VARIANT name, Asset** copy) override;
  HRESULT STDMETHODCALLTYPE ConvertToBinary(SAFEARRAY** data, BSTR* text) override;
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(VARIANT_BOOL* readOnly) override;
  HRESULT STDMETHODCALLTYPE get_IsUsed(VARIANT_BOOL* used) override;
  // The asset's id (possibly empty).
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_HasTexture(VARIANT_BOOL* hasTexture) override;
  HRESULT STDMETHODCALLTYPE get_LocalType(AssetLocalTypeEnum* localType) override;
  HRESULT STDMETHODCALLTYPE get_Description(BSTR* description) override;
  HRESULT STDMETHODCALLTYPE put_Description(BSTR description) override;

 public:
  ~CQzAsset() override;

 protected:
  virtual ObjectTypeEnum TypeCode() const { return kAssetObject; }

 protected:
  // The property types, read once from the resolved instance (a name met twice keeps its first
  // type); false when they cannot be read. An asset without properties is read again each time.
  bool LoadPropertyTypes();
  // A root appearance or material: the assets that have categories in a library.
  bool HasCategoryKind() const;
  // The asset may be changed: valid and not read-only.
  bool Changeable() { return IsValid() && !IsReadOnlyAsset(); }

 private:
  void Detach();
  // CopyTo's two kinds of target.
  HRESULT CopyToDocument(IUnknown* object, _IQzTalmarisDocumentSupport* target, const FBxVelumAssetPtr& instance,
                         const VARIANT& replace, Asset** copy);
  HRESULT CopyToLibrary(AssetLibrary* library, AssetCategory* category, const FBxVelumAssetPtr& instance,
                        const VARIANT& replace, Asset** copy);

  CQzAssets* m_owner;
  const AssetIdentity m_identity;
  std::map<std::wstring, int32_t> m_propertyTypes;
  std::map<std::wstring, CQzAssetValue*> m_values;
};

// Asset's members on the MaterialAsset face call CQzAsset's.
#define QZ_ASSET_FACE_MEMBERS(Base)                                                                                   \
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* a) override { return Base::get_Type(a); }                       \
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** a) override { return Base::get_Application(a); }             \
  HRESULT STDMETHODCALLTYPE get_Count(LONG* a) override { return Base::get_Count(a); }                               \
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT a, AssetValue** b) override { return Base::get_Item(a, b); }            \
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** a) override { return Base::get__NewEnum(a); }                    \
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** a) override { return Base::get_Parent(a); }                       \
  HRESULT STDMETHODCALLTYPE get_AssetType(AssetTypeEnum* a) override { return Base::get_AssetType(a); }              \
  HRESULT STDMETHODCALLTYPE get_Category(AssetCategory** a) override { return Base::get_Category(a); }               \
  HRESULT STDMETHODCALLTYPE put_Category(AssetCategory* a) override { return Base::put_Category(a); }                \
  HRESULT STDMETHODCALLTYPE get_CategoryName(BSTR* a) override { return Base::get_CategoryName(a); }                 \
  HRESULT STDMETHODCALLTYPE CopyTo(VARIANT a, VARIANT b, Asset** c) override { return Base::CopyTo(a, b, c); }       \
  HRESULT STDMETHODCALLTYPE Delete() override { return Base::Delete(); }                                             \
  HRESULT STDMETHODCALLTYPE get_DisplayName(BSTR* a) override { return Base::get_DisplayName(a); }                   \
  HRESULT STDMETHODCALLTYPE put_DisplayName(BSTR a) override { return Base::put_DisplayName(a); }                    \
  HRESULT STDMETHODCALLTYPE Duplicate(VARIANT a, Asset** b) override { return Base::Duplicate(a, b); }               \
  HRESULT STDMETHODCALLTYPE ConvertToBinary(SAFEARRAY** a, BSTR* b) override { return Base::ConvertToBinary(a, b); } \
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(VARIANT_BOOL* a) override { return Base::get_IsReadOnly(a); }             \
  HRESULT STDMETHODCALLTYPE get_IsUsed(VARIANT_BOOL* a) override { return Base::get_IsUsed(a); }                     \
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* a) override { return Base::get_Name(a); }                                 \
  HRESULT STDMETHODCALLTYPE get_HasTexture(VARIANT_BOOL* a) override { return Base::get_HasTexture(a); }             \
  HRESULT STDMETHODCALLTYPE get_Description(BSTR* a) override { return Base::get_Description(a); }                   \
  HRESULT STDMETHODCALLTYPE put_Description(BSTR a) override { return Base::put_Description(a); }

class CQzMaterialAsset final : public CQzAsset, public XDispatchT3<MaterialAsset> {
 public:
  CQzMaterialAsset(CQzAssets* owner, AssetIdentity identity);
  ~CQzMaterialAsset() override = default;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_MaterialAsset; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  QZ_ASSET_FACE_MEMBERS(CQzAsset)
  // Only an appearance has a local type.
  HRESULT STDMETHODCALLTYPE get_LocalType(AssetLocalTypeEnum* localType) override;

  // The sub-asset objects, made whether or not the material has such a sub-asset (they find out on
  // use).
  HRESULT STDMETHODCALLTYPE get_AppearanceAsset(Asset** appearance) override;
  HRESULT STDMETHODCALLTYPE put_AppearanceAsset(Asset* appearance) override;
  HRESULT STDMETHODCALLTYPE get_PhysicalAsset(Asset** physical) override;
  HRESULT STDMETHODCALLTYPE put_PhysicalAsset(Asset* physical) override;

 private:
  ObjectTypeEnum TypeCode() const override { return kMaterialAssetObject; }
  HRESULT SubAsset(AssetTypeEnum type, Asset** out);
  HRESULT ConnectSubAsset(AssetTypeEnum type, Asset* asset);
};

class CQzAssetTexture final : public CQzAsset, public XDispatchT3<AssetTexture> {
 public:
  CQzAssetTexture(CQzAssets* owner, AssetIdentity identity);
  ~CQzAssetTexture() override = default;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_AssetTexture; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override { return CQzAsset::get_Type(type); }
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override {
    return CQzAsset::get_Application(application);
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override { return CQzAsset::get_Count(count); }
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, AssetValue** value) override {
    return CQzAsset::get_Item(index, value);
  }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** enumerator) override { return CQzAsset::get__NewEnum(enumerator); }
  HRESULT STDMETHODCALLTYPE get_LocalType(AssetLocalTypeEnum* localType) override;
  HRESULT STDMETHODCALLTYPE get_TextureType(AssetTextureTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE ChangeTextureType(AssetTextureTypeEnum type, VARIANT text) override;

 private:
  ObjectTypeEnum TypeCode() const override { return kAssetTextureObject; }
};

#pragma GCC diagnostic pop

// The texture connected under the parent's property, as an AssetTexture (the caller's reference).
HRESULT CreateAssetTextureDispatch(CQzAssets* owner, const AssetIdentity& parent, const std::wstring& property,
                                   AssetTexture** out);
