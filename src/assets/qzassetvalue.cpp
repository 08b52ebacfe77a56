/*
 * Implements COM property objects through which a client reads and changes one named property of
 * an asset, with a class per kind of value. A get goes through Read, which hands the asset's
 * identity, its collection and the property name to a reader function, and the result is then
 * turned into a BSTR, a SAFEARRAY or a COM object. A put checks the edit permission first,
 * converts its input completely and then hands over the whole new value in one step, so input that
 * fails conversion changes nothing. The objects keep no copy of the property's value; the choice
 * kind alone stores something extra, its lists of possible choices. What they share is the asset
 * pointer and the name in the base class, and without the asset pointer reads and writes end in
 * E_FAIL.
 */
#include "qzassetvalue.h"

#include <cmath>
#include <limits>
#include <new>

#include "apiresult.h"
#include "bstrsafearray.h"
#include "qzasset.h"
#include "qzassets.h"
#include "qzcolor.h"
#include "xkeepalive.h"
#include "xliveobjects.h"

using Engine = FBxVelumAPIUtils;

namespace {

// What a list put takes: one dimension of the element type (an array of IUnknown made for
// IDispatch elements counts as one of IDispatch).
HRESULT CheckListArray(SAFEARRAY* array, VARTYPE expected) {
  VARTYPE type = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(array, &type))) return E_INVALIDARG;
  // Both flags have to be present, so the masked bits are compared with the whole mask and not
  // just tested for nonzero. An IUnknown array without them stays VT_UNKNOWN and is refused where
  // VT_DISPATCH is expected.
  constexpr USHORT kDispatchWithIid = FADF_HAVEIID | FADF_DISPATCH;
  if (type == VT_UNKNOWN && (array->fFeatures & kDispatchWithIid) == kDispatchWithIid) type = VT_DISPATCH;
  // The type has to match exactly: an array of VT_INT or VT_VARIANT is refused where VT_I4 is
  // expected. EachElement relies on this, because it casts the raw data to the element type
  // without looking at the type again.
  if (type != expected || SafeArrayGetDim(array) != 1) return E_INVALIDARG;
  return S_OK;
}

// The elements from the lower to the upper bound, each taken by take (its failure ends it).
template <class Element, class Take>
HRESULT EachElement(SAFEARRAY* array, Take&& take) {
  // These starting values describe an empty range, lower 0 and upper -1.
  LONG lower = 0;
  LONG upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
    return E_INVALIDARG;
  // The data stays locked from here to SafeArrayUnaccessData, so the loop has no return of its
  // own; a failure of take ends it through the loop condition and the unlock still follows.
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return E_FAIL;
  HRESULT hr = S_OK;
  const Element* elements = static_cast<const Element*>(data);
  // The data pointer addresses the element at the lower bound, so i counts from 0 while lower + i
  // is compared with the bound. Bounds 5 to 7 read elements[0] to elements[2]; an empty array has
  // upper equal to lower - 1 and take is not called.
  for (LONG i = 0; SUCCEEDED(hr) && lower + i <= upper; ++i) hr = take(elements[i]);
  SafeArrayUnaccessData(array);
  return hr;
}

// A new one-dimensional array from 0 of the values; put stores one element.
template <class T, class Put>
HRESULT NewVector(VARTYPE type, const std::vector<T>& values, SAFEARRAY** out, Put&& put) {
  QZ_CHECK_OUT(out);
  SAFEARRAY* array = SafeArrayCreateVector(type, 0, static_cast<ULONG>(values.size()));
  if (!array) return E_OUTOFMEMORY;
  // SafeArrayPutElement takes a LONG index, hence the signed counter and the cast of the size.
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
    const HRESULT hr = put(array, i, values[static_cast<size_t>(i)]);
    if (FAILED(hr)) {
      // Destroying the array also frees or releases the elements already stored, so a failure
      // halfway leaves nothing behind, and out never receives a partly filled array.
      SafeArrayDestroy(array);
      return hr;
    }
  }
  *out = array;
  return S_OK;
}

// T has to be the C type that belongs to the variant type, LONG for VT_I4 or double for VT_R8,
// because SafeArrayPutElement copies as many bytes as the array's element size from the address it
// is given.
template <class T>
HRESULT NewScalarVector(VARTYPE type, const std::vector<T>& values, SAFEARRAY** out) {
  return NewVector(type, values, out, [](SAFEARRAY* array, LONG i, T value) {
    // The address of the lambda's own parameter is enough here, as the element is copied before
    // the call returns.
    return SafeArrayPutElement(array, &i, &value);
  });
}

// Objects go in with the array's own reference; the caller's is released.
HRESULT NewDispatchVector(std::vector<ATL::CComPtr<IDispatch>>&& objects, SAFEARRAY** out) {
  return NewVector(VT_DISPATCH, objects, out, [](SAFEARRAY* array, LONG i, const ATL::CComPtr<IDispatch>& object) {
    // For interface elements SafeArrayPutElement expects the pointer itself, not its address as
    // for scalars, and adds a reference for the array. The one held by the CComPtr goes when the
    // caller's vector is destroyed.
    return SafeArrayPutElement(array, &i, object.p);
  });
}

// A limit as a 32-bit integer: truncated toward zero, the range's end beyond it, NaN 0.
LONG IntegerLimit(double limit) {
  // NaN has to be handled first: it compares false with both ends of the range and would reach the
  // cast, whose result is undefined for it.
  if (std::isnan(limit)) return 0;
  // The range is tested before the cast because converting a double that does not fit into LONG is
  // undefined. So 2.9 gives 2, -2.9 gives -2, and 1e12 gives 2147483647.
  if (limit >= static_cast<double>(std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
  if (limit <= static_cast<double>(std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(std::trunc(limit));
}

// A null BSTR counts as the empty string, as is the convention for BSTR. Taking the length from
// SysStringLen keeps any embedded null characters, which a plain conversion from the pointer would
// cut off.
std::wstring TextOf(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// VARIANT_TRUE is -1 and not 1, so a bool must not be cast to VARIANT_BOOL directly.
VARIANT_BOOL Flag(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// The first value, or E_FAIL for an empty list.
template <class T, class U>
HRESULT First(HRESULT read, const std::vector<T>& values, U* out) {
  // The reader's own error code is passed on unchanged; E_FAIL for an empty list arises only after
  // a successful read.
  if (FAILED(read)) return read;
  if (values.empty()) return E_FAIL;
  *out = static_cast<U>(values.front());
  return S_OK;
}

}  // namespace

// The common base.

CQzAssetValue::CQzAssetValue(CQzAsset* asset, std::wstring name) : XUnknown(nullptr), m_asset(asset), m_name(std::move(name)) {}

// The callback uses the asset it is given and not m_asset, because the member is already cleared
// when the value leaves the cache. The name is the key under which the asset drops it.
void CQzAssetValue::_DoRef(bool adding) {
  // The client's last reference: out of the cache (its reference goes), then the asset.
  QzCachedDoRef(*this, adding, m_asset, [this](CQzAsset* asset) { asset->DropValueObject(m_name); });
}

// The body of this template is in this source file and not in the header, so only code here can
// instantiate it. The callable is not run at all without an asset, so the lambdas passed in can
// rely on having an owner asset.
template <class F>
HRESULT CQzAssetValue::Read(F&& read) const {
  if (!m_asset) return E_FAIL;
  return read(m_asset->Identity(), m_asset->Owner(), m_name);
}

// Takes the reader as a function pointer, so any identity-layer question with a bool answer can
// share this body. The output is written only when the read succeeds; on failure the caller's
// variable keeps its old value.
HRESULT CQzAssetValue::ReadFlag(
    HRESULT (*read)(const AssetIdentity&, const CQzAssets*, const std::wstring&, bool&), VARIANT_BOOL* out) const {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  return ApiBody("AssetValue.ReadFlag", [&]() -> HRESULT {
    bool flag = false;
    const HRESULT hr = Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
      return read(identity, owner, name, flag);
    });
    if (SUCCEEDED(hr)) *out = Flag(flag);
    return hr;
  });
}

// The text counterpart of ReadFlag. ReadFirstString has the same signature as the identity-layer
// readers, which is how string and file name values come through here too.
HRESULT CQzAssetValue::ReadText(
    HRESULT (*read)(const AssetIdentity&, const CQzAssets*, const std::wstring&, std::wstring&), BSTR* out) const {
  QZ_CHECK_OUT(out);
  return ApiBody("AssetValue.ReadText", [&]() -> HRESULT {
    std::wstring text;
    const HRESULT hr = Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
      return read(identity, owner, name, text);
    });
    return FAILED(hr) ? hr : QzHandOutText(text, out);
  });
}

HRESULT CQzAssetValue::ApplicationBody(IDispatch** application) {
  QZ_CHECK_OUT(application);
  QZ_RETURN_IF_NULL(m_asset, E_FAIL);
  return m_asset->get_Application(application);
}

HRESULT CQzAssetValue::ParentBody(Asset** parent) {
  QZ_CHECK_OUT(parent);
  QZ_RETURN_IF_NULL(m_asset, E_FAIL);
  return m_asset->ExternalQueryInterface(IID_Asset, reinterpret_cast<void**>(parent));
}

HRESULT CQzAssetValue::DisplayNameBody(BSTR* name) { return ReadText(&ReadPropertyLabel, name); }
HRESULT CQzAssetValue::IsReadOnlyBody(VARIANT_BOOL* readOnly) { return ReadFlag(&ReadIsPropertyReadOnly, readOnly); }

// Needs no asset, unlike the other common members: the name is the object's own constant, so it
// can still be read after the asset pointer has been cleared.
HRESULT CQzAssetValue::NameBody(BSTR* name) {
  QZ_CHECK_OUT(name);
  return ApiBody("AssetValue.Name", [&]() -> HRESULT { return QzHandOutText(m_name, name); });
}

HRESULT CQzAssetValue::CheckEditable() const {
  if (!m_asset) return E_FAIL;
  // Both flags start out as read-only, so a question that reports success without writing an
  // answer still refuses the edit.
  VARIANT_BOOL readOnly = VARIANT_TRUE;
  if (FAILED(m_asset->get_IsReadOnly(&readOnly)) || readOnly) return E_FAIL;
  bool propertyReadOnly = true;
  // The asset as a whole is asked first and the single property second; either one is enough to
  // block the write, and both cases give the same E_FAIL.
  if (FAILED(Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
        return ReadIsPropertyReadOnly(identity, owner, name, propertyReadOnly);
      })) ||
      propertyReadOnly)
    return E_FAIL;
  return S_OK;
}

// Does not check the permission itself. A caller has to have passed CheckEditable already, or go
// through Write, which does both.
HRESULT CQzAssetValue::Commit(const AssetValueData& data) const {
  return Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
    return CommitAssetValueEdit(identity, owner, name, data);
  });
}

HRESULT CQzAssetValue::Write(const AssetValueData& data) const {
  // Single-value puts whose input needs no checking use Write. Puts that must validate or convert
  // first call CheckEditable themselves and then Commit, so the permission is asked once and is
  // reported ahead of bad input.
  QZ_RETURN_IF_FAILED(CheckEditable());
  return Commit(data);
}

HRESULT CQzAssetValue::TextureBody(AssetTexture** texture) {
  QZ_CHECK_OUT(texture);
  return ApiBody("AssetValue.Texture", [&]() -> HRESULT {
    bool connected = false;
    QZ_RETURN_IF_FAILED(Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
      return ReadHasTexture(identity, owner, name, connected);
    }));
    // No connected texture is a success and not an error: the client gets S_OK without a texture
    // object and has to test the pointer.
    if (!connected) return S_OK;
    return CreateAssetTextureDispatch(m_asset->Owner(), m_asset->Identity(), m_name, texture);
  });
}

HRESULT CQzAssetValue::HasTextureBody(VARIANT_BOOL* hasTexture) { return ReadFlag(&ReadHasTexture, hasTexture); }

HRESULT CQzAssetValue::PutHasTextureBody(VARIANT_BOOL hasTexture) {
  return ApiBody("AssetValue.HasTexture", [&]() -> HRESULT {
    VARIANT_BOOL current = VARIANT_FALSE;
    // The current state is compared before the permission is asked, so setting the flag to what it
    // already is succeeds even on a read-only asset. Only a real change goes on to CheckEditable.
    QZ_RETURN_IF_FAILED(HasTextureBody(&current));
    // Any nonzero value means true. Both sides are reduced to bool before they are compared, so a
    // client passing 1 matches a stored VARIANT_TRUE, which is -1.
    const bool connect = hasTexture != VARIANT_FALSE;
    if (connect == (current != VARIANT_FALSE)) return S_OK;
    QZ_RETURN_IF_FAILED(CheckEditable());
    return Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
      return SetTextureConnection(identity, owner, name, connect);
    });
  });
}

HRESULT CQzAssetValue::AllowMultipleValuesBody(VARIANT_BOOL* allows) {
  return ReadFlag(&ReadAllowsMultipleValues, allows);
}

// Booleans.

HRESULT CQzBooleanAssetValue::get_Value(VARIANT_BOOL* value) { return ReadFlag(&ReadBooleanValue, value); }

// Any nonzero input is stored as true, so 1 works as well as VARIANT_TRUE.
HRESULT CQzBooleanAssetValue::put_Value(VARIANT_BOOL value) {
  return ApiBody("BooleanAssetValue.Value", [&]() -> HRESULT { return Write(AssetValueData(value != VARIANT_FALSE)); });
}

// Integers.

HRESULT CQzIntegerAssetValue::get_HasLimits(VARIANT_BOOL* hasLimits) { return ReadFlag(&ReadHasLimits, hasLimits); }

HRESULT CQzIntegerAssetValue::GetLimits(VARIANT_BOOL* hasLow, LONG* low, VARIANT_BOOL* hasHigh, LONG* high) {
  // All four outputs are required, and they are written together after the read has succeeded, so
  // a failure leaves all of them untouched.
  if (!hasLow || !low || !hasHigh || !high) return E_INVALIDARG;
  return ApiBody("IntegerAssetValue.GetLimits", [&]() -> HRESULT {
    FBxAssetLimit first;
    FBxAssetLimit second;
    QZ_RETURN_IF_FAILED(Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
      return ReadLimits(identity, owner, name, first, second);
    }));
    *hasLow = Flag(first.isSet);
    *low = IntegerLimit(first.value);
    *hasHigh = Flag(second.isSet);
    *high = IntegerLimit(second.value);
    return S_OK;
  });
}

HRESULT CQzIntegerAssetValue::get_Value(LONG* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  return ApiBody("IntegerAssetValue.Value", [&]() -> HRESULT {
    std::vector<int32_t> values;
    QZ_RETURN_IF_FAILED(Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
      return ReadIntegerValues(identity, owner, name, values);
    }));
    *value = values.empty() ? 0 : values.front();
    return S_OK;
  });
}

// The braces make a list of one element: a value of 5 gives {5}, whereas parentheses would give
// five zeros. The second argument of AssetValueData is true for a single value put and false for a
// list put, here and in the other kinds.
HRESULT CQzIntegerAssetValue::put_Value(LONG value) {
  return ApiBody("IntegerAssetValue.Value",
                 [&]() -> HRESULT { return Write(AssetValueData(std::vector<int32_t>{value}, true)); });
}

HRESULT CQzIntegerAssetValue::get_AllowMultipleValues(VARIANT_BOOL* allows) { return AllowMultipleValuesBody(allows); }

HRESULT CQzIntegerAssetValue::get_Values(SAFEARRAY** values) {
  QZ_CHECK_OUT(values);
  return ApiBody("IntegerAssetValue.Values", [&]() -> HRESULT {
    std::vector<int32_t> read;
    QZ_RETURN_IF_FAILED(Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
      return ReadIntegerValues(identity, owner, name, read);
    }));
    // The values are copied into a vector of LONG because int32_t and LONG are distinct types,
    // even though both have 32 bits, and LONG is the one that goes with VT_I4.
    return NewScalarVector<LONG>(VT_I4, std::vector<LONG>(read.begin(), read.end()), values);
  });
}

HRESULT CQzIntegerAssetValue::put_Values(SAFEARRAY* values) {
  QZ_RETURN_IF_NULL(values, E_INVALIDARG);
  return ApiBody("IntegerAssetValue.Values", [&]() -> HRESULT {
    // The permission comes before the array check, so a read-only property answers E_FAIL even
    // when the array is malformed too; E_INVALIDARG for the array is seen only on an editable one.
    QZ_RETURN_IF_FAILED(CheckEditable());
    QZ_RETURN_IF_FAILED(CheckListArray(values, VT_I4));
    std::vector<int32_t> list;
    QZ_RETURN_IF_FAILED(EachElement<LONG>(values, [&](LONG each) {
      list.push_back(each);
      return S_OK;
    }));
    return Commit(AssetValueData(std::move(list), false));
  });
}

// Choices.

HRESULT CQzChoiceAssetValue::LoadChoices() {
  // A filled name list marks the choices as loaded, and they are then kept for the life of this
  // object. An empty result is not remembered, so the next call reads again.
  if (!m_names.empty()) return S_OK;
  return Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
    return ReadChoices(identity, owner, name, m_names, m_texts, m_values);
  });
}

HRESULT CQzChoiceAssetValue::GetChoices(SAFEARRAY** names, SAFEARRAY** texts) {
  QZ_CHECK_OUT(names);
  QZ_CHECK_OUT(texts);
  return ApiBody("ChoiceAssetValue.GetChoices", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(LoadChoices());
    // The names are held in a local until the texts exist as well, so the client receives both
    // arrays or neither, and the first one is destroyed here when the second cannot be made.
    SAFEARRAY* nameArray = nullptr;
    QZ_RETURN_IF_FAILED(BstrSafeArray::NewVector(m_names, &nameArray));
    const HRESULT hr = BstrSafeArray::NewVector(m_texts, texts);
    if (FAILED(hr)) {
      SafeArrayDestroy(nameArray);
      return hr;
    }
    *names = nameArray;
    return S_OK;
  });
}

HRESULT CQzChoiceAssetValue::get_Value(BSTR* value) {
  QZ_CHECK_OUT(value);
  return ApiBody("ChoiceAssetValue.Value", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(LoadChoices());
    // The property holds a choice as a number, so only its first integer matters here. A failed
    // read and an empty list are both reported as E_FAIL.
    std::vector<int32_t> held;
    if (FAILED(Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
          return ReadIntegerValues(identity, owner, name, held);
        })) ||
        held.empty())
      return E_FAIL;
    // The lists run in parallel, so the position of the number gives the name. With values {3, 7},
    // names {"a", "b"} and 7 held, the result is "b". The first match wins when a number occurs
    // twice; an unnamed match or no match at all gives E_FAIL.
    for (size_t i = 0; i < m_values.size(); ++i)
      if (m_values[i] == held.front()) return m_names[i].empty() ? E_FAIL : QzHandOutText(m_names[i], value);
    return E_FAIL;
  });
}

HRESULT CQzChoiceAssetValue::put_Value(BSTR value) {
  return ApiBody("ChoiceAssetValue.Value", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(CheckEditable());
    const std::wstring text = TextOf(value);
    // Empty text is refused before the search, since it would otherwise match a choice without a
    // name, which get_Value in turn does not hand out.
    if (text.empty()) return E_INVALIDARG;
    QZ_RETURN_IF_FAILED(LoadChoices());
    // The reverse of get_Value: the position of the name gives the number that is stored. The
    // comparison is case-sensitive, the first of two equal names wins, and an unknown name gives
    // E_INVALIDARG.
    for (size_t i = 0; i < m_names.size(); ++i)
      if (m_names[i] == text) return Commit(AssetValueData(std::vector<int32_t>{m_values[i]}, true));
    return E_INVALIDARG;
  });
}

// Floats.

HRESULT CQzFloatAssetValue::get_HasLimits(VARIANT_BOOL* hasLimits) { return ReadFlag(&ReadHasLimits, hasLimits); }
HRESULT CQzFloatAssetValue::get_IsPercentage(VARIANT_BOOL* percentage) {
  return ReadFlag(&ReadIsPercentage, percentage);
}

// Unlike the integer version, passes the limits on without rounding or clamping. Both numbers are
// written even when their flags are false, so a client has to look at the flag before using a
// limit.
HRESULT CQzFloatAssetValue::GetLimits(VARIANT_BOOL* hasLow, double* low, VARIANT_BOOL* hasHigh, double* high) {
  if (!hasLow || !low || !hasHigh || !high) return E_INVALIDARG;
  return ApiBody("FloatAssetValue.GetLimits", [&]() -> HRESULT {
    FBxAssetLimit first;
    FBxAssetLimit second;
    QZ_RETURN_IF_FAILED(Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
      return ReadLimits(identity, owner, name, first, second);
    }));
    *hasLow = Flag(first.isSet);
    *low = first.value;
    *hasHigh = Flag(second.isSet);
    *high = second.value;
    return S_OK;
  });
}

HRESULT CQzFloatAssetValue::get_Units(BSTR* units) { return ReadText(&ReadUnits, units); }

HRESULT CQzFloatAssetValue::get_Value(double* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  return ApiBody("FloatAssetValue.Value", [&]() -> HRESULT {
    std::vector<double> values;
    // Read runs while the arguments of First are being evaluated. First takes the list by
    // reference, so its body sees the filled list whatever order the arguments are evaluated in.
    // An empty list gives E_FAIL here, not 0 as for integers.
    return First(Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
                   return ReadFloatValues(identity, owner, name, values);
                 }),
                 values, value);
  });
}

HRESULT CQzFloatAssetValue::put_Value(double value) {
  return ApiBody("FloatAssetValue.Value",
                 [&]() -> HRESULT { return Write(AssetValueData(std::vector<double>{value}, true)); });
}

HRESULT CQzFloatAssetValue::get_Values(SAFEARRAY** values) {
  QZ_CHECK_OUT(values);
  return ApiBody("FloatAssetValue.Values", [&]() -> HRESULT {
    std::vector<double> read;
    QZ_RETURN_IF_FAILED(Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
      return ReadFloatValues(identity, owner, name, read);
    }));
    return NewScalarVector(VT_R8, read, values);
  });
}

HRESULT CQzFloatAssetValue::put_Values(SAFEARRAY* values) {
  QZ_RETURN_IF_NULL(values, E_INVALIDARG);
  return ApiBody("FloatAssetValue.Values", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(CheckEditable());
    // The array has to hold doubles exactly; an array of VT_R4 or VT_I4 is refused and not
    // converted.
    QZ_RETURN_IF_FAILED(CheckListArray(values, VT_R8));
    std::vector<double> list;
    QZ_RETURN_IF_FAILED(EachElement<double>(values, [&](double each) {
      list.push_back(each);
      return S_OK;
    }));
    return Commit(AssetValueData(std::move(list), false));
  });
}

// Colours.

HRESULT CQzColorAssetValue::get_Value(Color** value) {
  QZ_CHECK_OUT(value);
  return ApiBody("ColorAssetValue.Value", [&]() -> HRESULT {
    std::vector<GRxColor> values;
    QZ_RETURN_IF_FAILED(Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
      return ReadColorValues(identity, owner, name, values);
    }));
    if (values.empty()) return E_FAIL;
    return NewQzColor(values.front(), value);
  });
}

HRESULT CQzColorAssetValue::put_Value(Color* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  return ApiBody("ColorAssetValue.Value", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(CheckEditable());
    GRxColor color;
    // The colour object is converted before anything is committed, and an error from the
    // conversion goes back to the client as it is.
    QZ_RETURN_IF_FAILED(ColorToGRxColor(value, &color));
    return Commit(AssetValueData(std::vector<GRxColor>{color}, true));
  });
}

HRESULT CQzColorAssetValue::get_Values(SAFEARRAY** values) {
  QZ_CHECK_OUT(values);
  return ApiBody("ColorAssetValue.Values", [&]() -> HRESULT {
    std::vector<GRxColor> read;
    QZ_RETURN_IF_FAILED(Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
      return ReadColorValues(identity, owner, name, read);
    }));
    std::vector<ATL::CComPtr<IDispatch>> colors;
    for (const GRxColor& each : read) {
      ATL::CComPtr<Color> color;
      QZ_RETURN_IF_FAILED(NewQzColor(each, &color));
      // Constructing the list's smart pointer from the raw pointer adds a reference, while the
      // local one gives up its own at the end of the round. If a later colour cannot be made, the
      // vector releases those collected so far.
      colors.emplace_back(color.p);
    }
    return NewDispatchVector(std::move(colors), values);
  });
}

HRESULT CQzColorAssetValue::put_Values(SAFEARRAY* values) {
  QZ_RETURN_IF_NULL(values, E_INVALIDARG);
  return ApiBody("ColorAssetValue.Values", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(CheckEditable());
    QZ_RETURN_IF_FAILED(CheckListArray(values, VT_DISPATCH));
    std::vector<GRxColor> list;
    // The element pointers belong to the array and are only borrowed. A null element or an object
    // without the Color interface fails the whole put, and because Commit comes after the loop, no
    // part of the list is stored in that case.
    QZ_RETURN_IF_FAILED(EachElement<IDispatch*>(values, [&](IDispatch* each) -> HRESULT {
      // Declared inside the lambda so that it is null for every element; the query overwrites the
      // raw pointer and would lose a reference still held there.
      ATL::CComPtr<Color> color;
      if (!each || FAILED(each->QueryInterface(IID_Color, reinterpret_cast<void**>(&color))) || !color) return E_FAIL;
      GRxColor converted;
      QZ_RETURN_IF_FAILED(ColorToGRxColor(color, &converted));
      list.push_back(converted);
      return S_OK;
    }));
    return Commit(AssetValueData(std::move(list), false));
  });
}

// Textures.

HRESULT CQzTextureAssetValue::get_Value(AssetTexture** value) {
  QZ_CHECK_OUT(value);
  QZ_RETURN_IF_NULL(OwningAsset(), E_FAIL);
  // Does not ask whether a texture is connected, unlike TextureBody, which answers without an
  // object in that case.
  return CreateAssetTextureDispatch(OwningAsset()->Owner(), OwningAsset()->Identity(), ValueName(), value);
}

// Strings and file names.

namespace {

// Shaped like an identity-layer reader so that ReadText can call it. A list whose first string is
// empty reads as an empty text with success; only a list without elements gives E_FAIL. The output
// is written on success alone.
HRESULT ReadFirstString(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name,
                        std::wstring& text) {
  std::vector<std::wstring> values;
  const HRESULT hr = ReadStringValues(identity, owner, name, values);
  if (FAILED(hr)) return hr;
  if (values.empty()) return E_FAIL;
  text = values.front();
  return S_OK;
}

}  // namespace

HRESULT CQzStringAssetValue::get_Value(BSTR* value) { return ReadText(&ReadFirstString, value); }

// A null BSTR is stored as an empty string and is not refused, in contrast to the choice value's
// put.
HRESULT CQzStringAssetValue::put_Value(BSTR value) {
  return ApiBody("StringAssetValue.Value",
                 [&]() -> HRESULT { return Write(AssetValueData(std::vector<std::wstring>{TextOf(value)}, true)); });
}

HRESULT CQzFilenameAssetValue::get_Value(BSTR* value) { return ReadText(&ReadFirstString, value); }

HRESULT CQzFilenameAssetValue::put_Value(BSTR value) {
  return ApiBody("FilenameAssetValue.Value",
                 [&]() -> HRESULT { return Write(AssetValueData(std::vector<std::wstring>{TextOf(value)}, true)); });
}

HRESULT CQzFilenameAssetValue::get_Values(SAFEARRAY** values) {
  QZ_CHECK_OUT(values);
  return ApiBody("FilenameAssetValue.Values", [&]() -> HRESULT {
    std::vector<std::wstring> read;
    QZ_RETURN_IF_FAILED(Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
      return ReadStringValues(identity, owner, name, read);
    }));
    return BstrSafeArray::NewVector(read, values);
  });
}

HRESULT CQzFilenameAssetValue::put_Values(SAFEARRAY* values) {
  QZ_RETURN_IF_NULL(values, E_INVALIDARG);
  return ApiBody("FilenameAssetValue.Values", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(CheckEditable());
    QZ_RETURN_IF_FAILED(CheckListArray(values, VT_BSTR));
    std::vector<std::wstring> list;
    // All elements are read into a separate list before the commit, so an unreadable array leaves
    // the stored file names as they were.
    QZ_RETURN_IF_FAILED(BstrSafeArray::ReadElements(values, list));
    return Commit(AssetValueData(std::move(list), false));
  });
}

// References.

HRESULT CQzReferenceAssetValue::Referenced(std::vector<AssetIdentity>& identities) const {
  CQzAsset* asset = OwningAsset();
  if (!asset || !asset->IsValid()) return E_FAIL;
  FBxVelumAssetPtr instance;
  // The asset itself is resolved before its references are read. This keeps the two outcomes
  // apart: an asset that is gone gives E_FAIL, while a failing read on an asset that still exists
  // is answered with S_FALSE.
  if (!ResolveAssetPtr(asset->Identity(), asset->Owner(), instance) || instance.IsNull()) return E_FAIL;
  return FAILED(ReadReferenceValues(asset->Identity(), asset->Owner(), ValueName(), identities)) ? S_FALSE : S_OK;
}

HRESULT CQzReferenceAssetValue::get_Value(Asset** value) {
  // A null output turns the call into a question: it answers S_OK or S_FALSE for whether something
  // is referenced, without creating an object.
  if (value) *value = nullptr;
  return ApiBody("ReferenceAssetValue.Value", [&]() -> HRESULT {
    std::vector<AssetIdentity> identities;
    const HRESULT hr = Referenced(identities);
    // Compared with S_OK on purpose: S_FALSE is a success code, so a test with FAILED would let it
    // through to front() on a list that may be empty.
    if (hr != S_OK) return hr;
    if (!value) return S_OK;
    return CreateAssetDispatchFromIdentity(OwningAsset()->Owner(), identities.front(), value);
  });
}

HRESULT CQzReferenceAssetValue::get_Values(SAFEARRAY** values) {
  QZ_CHECK_OUT(values);
  return ApiBody("ReferenceAssetValue.Values", [&]() -> HRESULT {
    std::vector<AssetIdentity> identities;
    const HRESULT hr = Referenced(identities);
    if (hr != S_OK) return hr;
    std::vector<ATL::CComPtr<IDispatch>> assets;
    for (const AssetIdentity& identity : identities) {
      ATL::CComPtr<Asset> asset;
      // One reference that cannot be turned into an asset object fails the whole call, so the
      // client does not get a shortened list or one with null entries.
      if (FAILED(CreateAssetDispatchFromIdentity(OwningAsset()->Owner(), identity, &asset)) || !asset) return E_FAIL;
      assets.emplace_back(asset.p);
    }
    return NewDispatchVector(std::move(assets), values);
  });
}

// Replaces a commit for this kind: references are set as resolved asset instances and not as an
// AssetValueData. Like Commit it leaves the edit permission to its callers.
HRESULT CQzReferenceAssetValue::Connect(std::vector<FBxVelumAssetPtr>&& instances) const {
  return Read([&](const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& name) {
    return SetConnectedAssets(identity, owner, name, instances);
  });
}

namespace {

// One of this system's assets, resolved in its own collection: E_INVALIDARG for another object,
// E_FAIL when it does not resolve.
HRESULT ResolveGiven(IUnknown* given, FBxVelumAssetPtr& instance) {
  CQzAsset* asset = QzLiveObjects<CQzAsset>::FromUnknown(given);
  if (!asset) return E_INVALIDARG;
  // Uses the identity and collection of the asset passed in, not those of the value being written,
  // so the two assets may come from different collections.
  if (!ResolveAssetPtr(asset->Identity(), asset->Owner(), instance) || instance.IsNull()) return E_FAIL;
  return S_OK;
}

}  // namespace

HRESULT CQzReferenceAssetValue::put_Value(Asset* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  return ApiBody("ReferenceAssetValue.Value", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(CheckEditable());
    FBxVelumAssetPtr instance;
    QZ_RETURN_IF_FAILED(ResolveGiven(value, instance));
    return Connect({instance});
  });
}

HRESULT CQzReferenceAssetValue::put_Values(SAFEARRAY* values) {
  QZ_RETURN_IF_NULL(values, E_INVALIDARG);
  return ApiBody("ReferenceAssetValue.Values", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(CheckEditable());
    QZ_RETURN_IF_FAILED(CheckListArray(values, VT_DISPATCH));
    std::vector<FBxVelumAssetPtr> instances;
    // Two kinds of wrong element get different codes: a null or an object without the Asset
    // interface gives E_FAIL, an Asset that is not one of this system's objects gives E_INVALIDARG
    // from ResolveGiven. Connect runs only after every element has resolved.
    QZ_RETURN_IF_FAILED(EachElement<IDispatch*>(values, [&](IDispatch* each) -> HRESULT {
      ATL::CComPtr<Asset> asset;
      if (!each || FAILED(each->QueryInterface(IID_Asset, reinterpret_cast<void**>(&asset))) || !asset) return E_FAIL;
      FBxVelumAssetPtr instance;
      QZ_RETURN_IF_FAILED(ResolveGiven(asset, instance));
      instances.push_back(std::move(instance));
      return S_OK;
    }));
    return Connect(std::move(instances));
  });
}

// The factory.

HRESULT CreateAssetValue(CQzAsset* asset, const std::wstring& name, int32_t valueType, CQzAssetValue** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  CQzAssetValue* made = nullptr;
  switch (valueType) {
    case kAssetValueTypeBoolean: made = new (std::nothrow) CQzBooleanAssetValue(asset, name); break;
    case kAssetValueTypeInteger: made = new (std::nothrow) CQzIntegerAssetValue(asset, name); break;
    case kAssetValueTypeChoice: made = new (std::nothrow) CQzChoiceAssetValue(asset, name); break;
    case kAssetValueTypeFloat: made = new (std::nothrow) CQzFloatAssetValue(asset, name); break;
    case kAssetValueTypeString: made = new (std::nothrow) CQzStringAssetValue(asset, name); break;
    case kAssetValueTypeFilename: made = new (std::nothrow) CQzFilenameAssetValue(asset, name); break;
    case kAssetValueTypeColor: made = new (std::nothrow) CQzColorAssetValue(asset, name); break;
    case kAssetValueTypeTexture: made = new (std::nothrow) CQzTextureAssetValue(asset, name); break;
    case kAssetValueTypeReference: made = new (std::nothrow) CQzReferenceAssetValue(asset, name); break;
    // Leaves with out already set to null, so a caller that meets an unsupported type does not
    // hold a stale pointer.
    default: return E_NOTIMPL;
  }
  // The nothrow form of new reports lack of memory for the object as a null pointer, which becomes
  // an HRESULT here.
  if (!made) return E_OUTOFMEMORY;
  *out = made;
  return S_OK;
}
