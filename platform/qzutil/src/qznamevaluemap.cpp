/*
 * Implements an ordered map from names to variants, plus helpers that read typed values from it,
 * copy pairs and compare name sets. Entries sit in a vector, so they can be reached by position
 * from 1 or by linear search on the name. Both put_Value and Add go through Store, which keeps
 * names unique. The typed readers go through the public interface, whereas Remove and
 * GetBSTRVariantMap need this class's own object.
 */
#include "qznamevaluemap.h"

#include "qzcontrol.h"

#include <oleauto.h>

#include <new>

#include "qzmisc.h"
#include "qzutil.h"

#include <cwchar>

namespace {

// Uses the stored BSTR length, so embedded null characters survive; a null BSTR is the empty name.
std::wstring NameOf(BSTR name) { return name ? std::wstring(name, SysStringLen(name)) : std::wstring(); }

}  // namespace

HRESULT CQzNameValueMap::Create(NameValueMap** map) {
  if (!map) return E_INVALIDARG;
  *map = nullptr;
  CQzNameValueMap* object = new (std::nothrow) CQzNameValueMap;
  if (!object) return E_OUTOFMEMORY;
  *map = object;
  // This reference belongs to the caller.
  object->ExternalAddRef();
  return S_OK;
}

HRESULT QzUtil::GetNameValueMap(NameValueMap** map) {
  if (!map) return E_INVALIDARG;
  int32_t code = 0;
  if (QzControl::ShouldFail("QzUtil::GetNameValueMap", &code)) {
    *map = nullptr;
    return code ? code : E_OUTOFMEMORY;
  }
  return CQzNameValueMap::Create(map);
}

HRESULT CQzNameValueMap::InternalQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (riid != IID_NameValueMap && riid != IID_IDispatch) return E_NOINTERFACE;
  NameValueMap* face = this;
  face->AddRef();
  *ppv = face;
  return S_OK;
}

HRESULT CQzNameValueMap::GetBSTRVariantMap(NameValueMap* map, BSTRVariantMap& out) {
  out.clear();
  if (!map) return E_INVALIDARG;
  auto* own = dynamic_cast<CQzNameValueMap*>(XUnknown::FromInterface(map));
  // S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK to tell a foreign map from an
  // empty one.
  if (!own) return S_FALSE;
  try {
    for (const Entry& entry : own->m_entries)
      out[ATL::CComBSTR(static_cast<int>(entry.first.size()), entry.first.c_str())] = entry.second;
  } catch (const std::bad_alloc&) {
    // Drops the pairs copied so far, so the caller never sees a partial map.
    out.clear();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CQzNameValueMap::get_Type(ObjectTypeEnum* type) {
  if (!type) return E_INVALIDARG;
  *type = kNameValueMapObject;
  return S_OK;
}

// Names match exactly, including case. The returned pointer refers into m_entries and is valid
// only until an entry is added or removed.
CQzNameValueMap::Entry* CQzNameValueMap::Find(BSTR name) {
  const size_t length = name ? SysStringLen(name) : 0;
  for (Entry& entry : m_entries)
    if (entry.first.size() == length && std::wmemcmp(entry.first.data(), name, length) == 0) return &entry;
  return nullptr;
}

HRESULT CQzNameValueMap::get_Item(VARIANT index, VARIANT* value) {
  if (!value) return E_INVALIDARG;
  // Initialises without clearing, so whatever the caller's variant held before is not freed.
  VariantInit(value);
  QzUtil::StringOrLong which;
  HRESULT hr = QzUtil::GetStringOrLong(index, which);
  if (FAILED(hr)) return hr;
  Entry* entry = nullptr;
  if (which.isString) {
    entry = Find(which.string);
  } else if (which.number >= 1 && static_cast<size_t>(which.number) <= m_entries.size()) {
    // Positions count from 1, so index 1 is m_entries[0]; 0, negative and too large numbers leave
    // entry null.
    entry = &m_entries[static_cast<size_t>(which.number) - 1];
  }
  if (!entry) return E_INVALIDARG;
  return VariantCopy(value, &entry->second);
}

HRESULT CQzNameValueMap::get_Name(LONG index, BSTR* name) {
  if (!name) return E_INVALIDARG;
  *name = nullptr;
  if (index < 1 || static_cast<size_t>(index) > m_entries.size()) return E_INVALIDARG;
  const std::wstring& text = m_entries[static_cast<size_t>(index) - 1].first;
  *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CQzNameValueMap::get_Count(LONG* count) {
  if (!count) return E_INVALIDARG;
  *count = static_cast<LONG>(m_entries.size());
  return S_OK;
}

HRESULT CQzNameValueMap::get_Value(BSTR name, VARIANT* value) {
  if (!value) return E_INVALIDARG;
  VariantInit(value);
  Entry* entry = Find(name);
  if (!entry) return E_INVALIDARG;
  return VariantCopy(value, &entry->second);
}

HRESULT CQzNameValueMap::Store(BSTR name, const VARIANT& value, bool replace) {
  ATL::CComVariant copy;
  // Copies before touching the map, so a failed copy changes nothing. By-reference values are
  // resolved here, so the entry does not depend on the caller's variable.
  HRESULT hr = VariantCopyInd(&copy, const_cast<VARIANT*>(&value));  // the SDK's source is not const
  if (FAILED(hr)) return hr;
  if (Entry* entry = Find(name)) {
    // This is the path of Add, which refuses an existing name, while put_Value replaces its value.
    if (!replace) return E_INVALIDARG;
    entry->second.Attach(&copy);  // takes the copy, freeing the old value
    return S_OK;
  }
  try {
    // The entry is appended with an empty value and then takes over the copy. If the append runs
    // out of memory, the copy frees itself and the map is unchanged.
    m_entries.emplace_back(NameOf(name), ATL::CComVariant());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return m_entries.back().second.Attach(&copy);
}

HRESULT CQzNameValueMap::put_Value(BSTR name, VARIANT value) { return Store(name, value, true); }

HRESULT CQzNameValueMap::Add(BSTR name, VARIANT value) {
  int32_t code = 0;
  if (QzControl::ShouldFail("NameValueMap.Add", &code)) return code ? code : E_OUTOFMEMORY;
  return Store(name, value, false);
}

namespace {

// Leaves out VT_BOOL and the 64-bit types, so ReadAs refuses those as integers.
bool IsIntegral(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// The stored value of name converted to vt, in converted (to be cleared by the caller). Integers
// are taken only from integral values and strings only from strings, so a value of another kind
// is not read (DISP_E_TYPEMISMATCH); a Boolean is whatever VariantChangeType turns into one.
HRESULT ReadAs(NameValueMap* map, const wchar_t* name, VARTYPE vt, VARIANT& converted) {
  if (!map || !name) return E_INVALIDARG;
  BSTR key = SysAllocString(name);
  if (!key) return E_OUTOFMEMORY;
  HRESULT hr = map->get_Value(key, &converted);
  SysFreeString(key);
  if (FAILED(hr)) return hr;
  // A double 2.5 is refused here rather than rounded. A VT_UI4 of 4000000000 passes, but the
  // conversion below then fails because it does not fit VT_I4.
  if ((vt == VT_I4 && !IsIntegral(converted.vt)) || (vt == VT_BSTR && converted.vt != VT_BSTR))
    return DISP_E_TYPEMISMATCH;
  return VariantChangeType(&converted, &converted, 0, vt);
}

}  // namespace

HRESULT QzNameValueMapUtil::GetValue(NameValueMap* map, const wchar_t* name, bool& value) {
  VARIANT stored;
  VariantInit(&stored);
  HRESULT hr = ReadAs(map, name, VT_BOOL, stored);
  // The caller's value is written only on success, so a default set beforehand survives a missing
  // name.
  if (SUCCEEDED(hr)) value = stored.boolVal != VARIANT_FALSE;
  // Needed on failure too, since a type mismatch leaves the stored copy in the variant.
  VariantClear(&stored);
  return hr;
}

HRESULT QzNameValueMapUtil::GetValue(NameValueMap* map, const wchar_t* name, int& value) {
  VARIANT stored;
  VariantInit(&stored);
  HRESULT hr = ReadAs(map, name, VT_I4, stored);
  if (SUCCEEDED(hr)) value = stored.lVal;
  VariantClear(&stored);
  return hr;
}

HRESULT QzNameValueMapUtil::GetValue(NameValueMap* map, const wchar_t* name, std::wstring& value) {
  VARIANT stored;
  VariantInit(&stored);
  HRESULT hr = ReadAs(map, name, VT_BSTR, stored);
  if (SUCCEEDED(hr)) {
    try {
      // The explicit length keeps embedded nulls, and a null BSTR reads as an empty string.
      value.assign(stored.bstrVal ? stored.bstrVal : L"", stored.bstrVal ? SysStringLen(stored.bstrVal) : 0);
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
  }
  VariantClear(&stored);
  return hr;
}

HRESULT QzNameValueMapUtil::GetValue(NameValueMap* map, const wchar_t* name, ATL::CComPtr<IUnknown>& value) {
  if (!map || !name) return E_INVALIDARG;
  ATL::CComBSTR key(name);
  if (!key) return E_OUTOFMEMORY;
  ATL::CComVariant stored;
  HRESULT hr = map->get_Value(key, &stored);
  if (FAILED(hr)) return hr;
  if (stored.vt != VT_DISPATCH && stored.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
  // Both members share the storage: a dispatch pointer is an IUnknown too.
  ATL::CComPtr<IUnknown> object;
  if (stored.punkVal) {
    // Asking for IID_IUnknown yields the object's identity pointer, which can be compared with
    // others.
    hr = stored.punkVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) return hr;
  }
  // A stored null object pointer is a success and sets value to null.
  value = object;
  return S_OK;
}

HRESULT QzNameValueMapUtil::MapFromVariant(const VARIANT& value, NameValueMap** map) {
  if (!map) return E_INVALIDARG;
  *map = nullptr;
  // Every failure, a wrong variant type included, is reported as E_INVALIDARG.
  if (FAILED(QzMisc::GetInterfaceFromVariant(value, IID_NameValueMap, reinterpret_cast<void**>(map))) || !*map) {
    if (*map) (*map)->Release();
    *map = nullptr;
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT CQzNameValueMap::CopyNameValuePairs(NameValueMap* source, NameValueMap* target) {
  if (!source || !target) return E_INVALIDARG;
  LONG count = 0;
  HRESULT hr = source->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 1; i <= count; ++i) {
    ATL::CComBSTR name;
    hr = source->get_Name(i, &name);
    if (FAILED(hr)) return hr;
    ATL::CComVariant value;
    hr = source->get_Value(name, &value);
    if (FAILED(hr)) return hr;
    // Replaces values of names the target already has. A failure part way leaves the pairs copied
    // before it in the target.
    hr = target->put_Value(name, value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

bool CQzNameValueMap::IsEmpty(NameValueMap* map) {
  LONG count = 0;
  // A null map and one whose count cannot be read both pass as empty.
  return !map || FAILED(map->get_Count(&count)) || count == 0;
}

bool CQzNameValueMap::ContainsAllNamesIn(NameValueMap* container, NameValueMap* names) {
  // By the rule of IsEmpty, a null names map is contained in anything, even in a null container.
  if (IsEmpty(names)) return true;
  if (!container) return false;
  LONG count = 0;
  if (FAILED(names->get_Count(&count))) return false;
  for (LONG i = 1; i <= count; ++i) {
    ATL::CComBSTR name;
    ATL::CComVariant value;
    // Values are fetched only to prove that the name exists; they are not compared.
    if (FAILED(names->get_Name(i, &name)) || FAILED(container->get_Value(name, &value))) return false;
  }
  return true;
}

HRESULT CQzNameValueMap::Remove(NameValueMap* map, BSTR name) {
  XUnknown* object = map ? XUnknown::FromInterface(map) : nullptr;
  auto* own = dynamic_cast<CQzNameValueMap*>(object);
  if (!own) return E_INVALIDARG;
  Entry* entry = own->Find(name);
  if (!entry) return S_FALSE;
  // Subtracting the start of the storage turns the entry pointer into its index. Later entries
  // move down, so their positions drop by one.
  own->m_entries.erase(own->m_entries.begin() + (entry - own->m_entries.data()));
  return S_OK;
}
