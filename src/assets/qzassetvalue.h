// The value objects of an asset: one per property name, made by the asset's value factory
// (CQzAsset::GetValueObject), which keeps it in its cache with one reference. A value holds only
// its asset and its property name and reads and writes through the identity layer on every call.
//
// The cache rule: while a client holds a value (a reference besides the cache's), the value holds
// its asset. The client's last release clears the value's asset pointer, takes it out of the cache
// (the cache's reference goes) and then releases the asset; with the pointer cleared the value does
// nothing more, which also stops re-entry.
//
// Each kind answers its own interface, AssetValue and IDispatch with its one face.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <cstdint>
#include <string>
#include <vector>

#include "apiids.h"
#include "apiobject.h"
#include "qzassetidentity.h"
#include "xdispatch.h"
#include "xunknown.h"

class CQzAsset;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzAssetValue : public XUnknown {
 public:
  // Takes no reference on the asset.
  CQzAssetValue(CQzAsset* asset, std::wstring name);
  ~CQzAssetValue() override = default;

  void _DoRef(bool adding) override;
  const std::wstring& ValueName() const { return m_name; }
  // The asset, or null once the value left its cache.
  CQzAsset* OwningAsset() const { return m_asset; }

 protected:
  // The members every kind begins with.
  HRESULT ApplicationBody(IDispatch** application);
  HRESULT ParentBody(Asset** parent);
  HRESULT DisplayNameBody(BSTR* name);
  HRESULT IsReadOnlyBody(VARIANT_BOOL* readOnly);
  HRESULT NameBody(BSTR* name);

  // Calls a reader of the identity layer with the asset's identity, its collection and the name;
  // E_FAIL without asset.
  template <class F>
  HRESULT Read(F&& read) const;
  HRESULT ReadFlag(HRESULT (*read)(const AssetIdentity&, const CQzAssets*, const std::wstring&, bool&),
                   VARIANT_BOOL* out) const;
  HRESULT ReadText(HRESULT (*read)(const AssetIdentity&, const CQzAssets*, const std::wstring&, std::wstring&),
                   BSTR* out) const;
  // The asset not read-only and the property not read-only; E_FAIL otherwise or when either
  // cannot be asked.
  HRESULT CheckEditable() const;
  HRESULT Commit(const AssetValueData& data) const;
  // The edit permission, then the commit.
  HRESULT Write(const AssetValueData& data) const;

  // Float and colour values: their texture.
  HRESULT TextureBody(AssetTexture** texture);
  HRESULT HasTextureBody(VARIANT_BOOL* hasTexture);
  HRESULT PutHasTextureBody(VARIANT_BOOL hasTexture);
  HRESULT AllowMultipleValuesBody(VARIANT_BOOL* allows);

 private:
  CQzAsset* m_asset;
  const std::wstring m_name;
};

// A kind: the value with its interface as the one face.
template <class Kind, const IID& KindIid, ObjectTypeEnum TypeCode, AssetValueTypeEnum ValueTypeCode>
class CQzAssetValueOf : public CQzAssetValue, public XDispatchT3<Kind> {
 public:
  using CQzAssetValue::CQzAssetValue;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    Kind* face = this;
    return QzFindFace(riid, ppv, {{&KindIid, face}, {&IID_AssetValue, face}, {&IID_IDispatch, face}});
  }
  const IID& PrimaryType() override { return KindIid; }
  ULONG TypeInfoId() override {
    static ULONG cache = 0xFFFFFFFFu;
    return ApiTypeInfoId(KindIid, cache);
  }
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override {
    QZ_RETURN_IF_NULL(type, E_INVALIDARG);
    *type = TypeCode;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override { return ApplicationBody(application); }
  HRESULT STDMETHODCALLTYPE get_Parent(Asset** parent) override { return ParentBody(parent); }
  HRESULT STDMETHODCALLTYPE get_DisplayName(BSTR* name) override { return DisplayNameBody(name); }
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(VARIANT_BOOL* readOnly) override { return IsReadOnlyBody(readOnly); }
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return NameBody(name); }
  HRESULT STDMETHODCALLTYPE get_ValueType(AssetValueTypeEnum* type) override {
    QZ_RETURN_IF_NULL(type, E_INVALIDARG);
    *type = ValueTypeCode;
    return S_OK;
  }
};

class CQzBooleanAssetValue final
    : public CQzAssetValueOf<BooleanAssetValue, IID_BooleanAssetValue, kBooleanAssetValueObject,
                             kAssetValueTypeBoolean> {
 public:
  using CQzAssetValueOf::CQzAssetValueOf;
  HRESULT STDMETHODCALLTYPE get_Value(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Value(VARIANT_BOOL value) override;
};

class CQzIntegerAssetValue final
    : public CQzAssetValueOf<IntegerAssetValue, IID_IntegerAssetValue, kIntegerAssetValueObject,
                             kAssetValueTypeInteger> {
 public:
  using CQzAssetValueOf::CQzAssetValueOf;
  HRESULT STDMETHODCALLTYPE get_HasLimits(VARIANT_BOOL* hasLimits) override;
  // Each limit truncated toward zero, clamped to 32 bits (NaN gives 0).
  HRESULT STDMETHODCALLTYPE GetLimits(VARIANT_BOOL* hasLow, LONG* low, VARIANT_BOOL* hasHigh, LONG* high) override;
  // An empty list reads as 0.
  HRESULT STDMETHODCALLTYPE get_Value(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_Value(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_AllowMultipleValues(VARIANT_BOOL* allows) override;
  HRESULT STDMETHODCALLTYPE get_Values(SAFEARRAY** values) override;
  HRESULT STDMETHODCALLTYPE put_Values(SAFEARRAY* values) override;
};

class CQzChoiceAssetValue final
    : public CQzAssetValueOf<ChoiceAssetValue, IID_ChoiceAssetValue, kChoiceAssetValueObject, kAssetValueTypeChoice> {
 public:
  using CQzAssetValueOf::CQzAssetValueOf;
  HRESULT STDMETHODCALLTYPE GetChoices(SAFEARRAY** names, SAFEARRAY** texts) override;
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) override;
  // A choice's name, exact.
  HRESULT STDMETHODCALLTYPE put_Value(BSTR value) override;

 private:
  // The three lists, read once.
  HRESULT LoadChoices();
  std::vector<std::wstring> m_names;
  std::vector<std::wstring> m_texts;
  std::vector<int32_t> m_values;
};

class CQzFloatAssetValue final
    : public CQzAssetValueOf<FloatAssetValue, IID_FloatAssetValue, kFloatAssetValueObject, kAssetValueTypeFloat> {
 public:
  using CQzAssetValueOf::CQzAssetValueOf;
  HRESULT STDMETHODCALLTYPE get_Texture(AssetTexture** texture) override { return TextureBody(texture); }
  HRESULT STDMETHODCALLTYPE get_HasTexture(VARIANT_BOOL* hasTexture) override { return HasTextureBody(hasTexture); }
  HRESULT STDMETHODCALLTYPE put_HasTexture(VARIANT_BOOL hasTexture) override { return PutHasTextureBody(hasTexture); }
  HRESULT STDMETHODCALLTYPE get_HasLimits(VARIANT_BOOL* hasLimits) override;
  HRESULT STDMETHODCALLTYPE get_IsPercentage(VARIANT_BOOL* percentage) override;
  HRESULT STDMETHODCALLTYPE GetLimits(VARIANT_BOOL* hasLow, double* low, VARIANT_BOOL* hasHigh, double* high) override;
  HRESULT STDMETHODCALLTYPE get_Units(BSTR* units) override;
  HRESULT STDMETHODCALLTYPE get_Value(double* value) override;
  HRESULT STDMETHODCALLTYPE put_Value(double value) override;
  HRESULT STDMETHODCALLTYPE get_AllowMultipleValues(VARIANT_BOOL* allows) override {
    return AllowMultipleValuesBody(allows);
  }
  HRESULT STDMETHODCALLTYPE get_Values(SAFEARRAY** values) override;
  HRESULT STDMETHODCALLTYPE put_Values(SAFEARRAY* values) override;
};

class CQzColorAssetValue final
    : public CQzAssetValueOf<ColorAssetValue, IID_ColorAssetValue, kColorAssetValueObject, kAssetValueTypeColor> {
 public:
  using CQzAssetValueOf::CQzAssetValueOf;
  HRESULT STDMETHODCALLTYPE get_Texture(AssetTexture** texture) override { return TextureBody(texture); }
  HRESULT STDMETHODCALLTYPE get_HasTexture(VARIANT_BOOL* hasTexture) override { return HasTextureBody(hasTexture); }
  HRESULT STDMETHODCALLTYPE put_HasTexture(VARIANT_BOOL hasTexture) override { return PutHasTextureBody(hasTexture); }
  HRESULT STDMETHODCALLTYPE get_Value(Color** value) override;
  HRESULT STDMETHODCALLTYPE put_Value(Color* value) override;
  HRESULT STDMETHODCALLTYPE get_AllowMultipleValues(VARIANT_BOOL* allows) override {
    return AllowMultipleValuesBody(allows);
  }
  HRESULT STDMETHODCALLTYPE get_Values(SAFEARRAY** values) override;
  HRESULT STDMETHODCALLTYPE put_Values(SAFEARRAY* values) override;
};

class CQzTextureAssetValue final
    : public CQzAssetValueOf<TextureAssetValue, IID_TextureAssetValue, kTextureAssetValueObject,
                             kAssetValueTypeTexture> {
 public:
  using CQzAssetValueOf::CQzAssetValueOf;
  // Always a new texture object, whether or not a texture is connected.
  HRESULT STDMETHODCALLTYPE get_Value(AssetTexture** value) override;
};

class CQzStringAssetValue final
    : public CQzAssetValueOf<StringAssetValue, IID_StringAssetValue, kStringAssetValueObject, kAssetValueTypeString> {
 public:
  using CQzAssetValueOf::CQzAssetValueOf;
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Value(BSTR value) override;
};

class CQzFilenameAssetValue final
    : public CQzAssetValueOf<FilenameAssetValue, IID_FilenameAssetValue, kFilenameAssetValueObject,
                             kAssetValueTypeFilename> {
 public:
  using CQzAssetValueOf::CQzAssetValueOf;
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Value(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowMultipleValues(VARIANT_BOOL* allows) override {
    return AllowMultipleValuesBody(allows);
  }
  HRESULT STDMETHODCALLTYPE get_Values(SAFEARRAY** values) override;
  // A null element is stored as "".
  HRESULT STDMETHODCALLTYPE put_Values(SAFEARRAY* values) override;
};

class CQzReferenceAssetValue final
    : public CQzAssetValueOf<ReferenceAssetValue, IID_ReferenceAssetValue, kReferenceAssetValueObject,
                             kAssetValueTypeReference> {
 public:
  using CQzAssetValueOf::CQzAssetValueOf;
  // S_FALSE when the asset references nothing; E_FAIL when it no longer resolves. A null out is
  // accepted (nothing written).
  HRESULT STDMETHODCALLTYPE get_Value(Asset** value) override;
  // Only this system's assets, each resolved in its own collection.
  HRESULT STDMETHODCALLTYPE put_Value(Asset* value) override;
  HRESULT STDMETHODCALLTYPE get_AllowMultipleValues(VARIANT_BOOL* allows) override {
    return AllowMultipleValuesBody(allows);
  }
  HRESULT STDMETHODCALLTYPE get_Values(SAFEARRAY** values) override;
  HRESULT STDMETHODCALLTYPE put_Values(SAFEARRAY* values) override;

 private:
  // The referenced identities: S_FALSE for none; E_FAIL once the asset is gone.
  HRESULT Referenced(std::vector<AssetIdentity>& identities) const;
  HRESULT Connect(std::vector<FBxVelumAssetPtr>&& instances) const;
};

#pragma GCC diagnostic pop

// A new value object of the value type for the asset's property (no reference yet); E_NOTIMPL for
// another type, E_OUTOFMEMORY when it cannot be made.
HRESULT CreateAssetValue(CQzAsset* asset, const std::wstring& name, int32_t valueType, CQzAssetValue** out);
