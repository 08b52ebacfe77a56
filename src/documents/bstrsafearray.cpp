#include "bstrsafearray.h"

#include <objbase.h>

#include <cstdint>

BstrSafeArray::~BstrSafeArray() {
  if (m_data) SafeArrayUnaccessData(m_array);
  if (m_owns && m_array) SafeArrayDestroy(m_array);
}

SAFEARRAY* BstrSafeArray::Get() {
  if (m_array) return m_array;
  SAFEARRAYBOUND bound{1, 0};
  SAFEARRAY* created = SafeArrayCreate(VT_BSTR, 1, &bound);
  if (!created) return nullptr;
  m_array = created;
  void* data = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(m_array, &data))) m_data = static_cast<BSTR*>(data);
  m_owns = true;
  return m_array;
}

// Writing BSTR pointers into an array of another element type would corrupt it.
HRESULT BstrSafeArray::CheckElementType() {
  VARTYPE vt = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(m_array, &vt)) || vt != VT_BSTR) return E_INVALIDARG;
  return S_OK;
}

HRESULT BstrSafeArray::GetCount(LONG* count) {
  if (!count) return E_INVALIDARG;
  *count = 0;
  if (!Get()) return E_FAIL;
  HRESULT hr = CheckElementType();
  if (FAILED(hr)) return hr;
  LONG lower = 0;
  LONG upper = 0;
  hr = SafeArrayGetLBound(m_array, 1, &lower);
  if (FAILED(hr)) return hr;
  hr = SafeArrayGetUBound(m_array, 1, &upper);
  if (FAILED(hr)) return hr;
  const int64_t n = static_cast<int64_t>(upper) - lower + 1;
  if (n < 0 || n > INT32_MAX) return E_INVALIDARG;
  *count = static_cast<LONG>(n);
  return S_OK;
}

HRESULT BstrSafeArray::Access() {
  if (m_data) return S_OK;
  if (!Get()) return E_FAIL;
  if (m_data) return S_OK;
  void* data = nullptr;
  const HRESULT hr = SafeArrayAccessData(m_array, &data);
  if (FAILED(hr)) return hr;
  m_data = static_cast<BSTR*>(data);
  return S_OK;
}

BSTR* BstrSafeArray::Data() {
  Access();
  return m_data;
}

HRESULT BstrSafeArray::Assign(LONG n, BSTR* strings, bool allowGrow) {
  if (n < 0 || (n > 0 && !strings)) return E_INVALIDARG;
  LONG m = 0;
  HRESULT hr = GetCount(&m);
  if (FAILED(hr)) return hr;
  bool grew = false;
  if (m < n) {
    if (!allowGrow) return E_INVALIDARG;
    if (SafeArrayGetDim(m_array) != 1) return E_INVALIDARG;
    LONG lower = 0;
    hr = SafeArrayGetLBound(m_array, 1, &lower);
    if (FAILED(hr)) return hr;
    if (m_data) {
      hr = SafeArrayUnaccessData(m_array);
      if (FAILED(hr)) return hr;
      m_data = nullptr;
    }
    SAFEARRAYBOUND bound{static_cast<ULONG>(n), lower};
    hr = SafeArrayRedim(m_array, &bound);
    if (FAILED(hr)) return hr;
    grew = true;
  }
  hr = Access();
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < n; ++i) {
    if (m_data[i] != strings[i]) SysFreeString(m_data[i]);
    m_data[i] = strings[i];
  }
  return grew ? S_FALSE : S_OK;
}

HRESULT BstrSafeArray::HandOut(const std::vector<std::wstring>& strings, SAFEARRAY** array) {
  if (!array) return E_INVALIDARG;
  if (strings.size() > static_cast<size_t>(INT32_MAX)) return E_INVALIDARG;
  const LONG n = static_cast<LONG>(strings.size());
  BSTR* made = static_cast<BSTR*>(CoTaskMemAlloc(sizeof(BSTR) * (strings.empty() ? 1 : strings.size())));
  if (!made) return E_OUTOFMEMORY;
  for (LONG i = 0; i < n; ++i) {
    made[i] = SysAllocString(strings[static_cast<size_t>(i)].c_str());
    if (!made[i]) {
      for (LONG k = 0; k < i; ++k) SysFreeString(made[k]);
      CoTaskMemFree(made);
      return E_OUTOFMEMORY;
    }
  }
  HRESULT hr = E_FAIL;
  {
    BstrSafeArray wrapper(*array);
    if (!*array) {
      *array = wrapper.Get();
      wrapper.SetOwns(false);
    }
    // Without the caller's array there is nowhere to put them.
    if (*array) hr = wrapper.Assign(n, made, true);
  }
  if (FAILED(hr))
    for (LONG i = 0; i < n; ++i) SysFreeString(made[i]);
  CoTaskMemFree(made);
  return hr;
}

HRESULT BstrSafeArray::NewVector(const std::vector<std::wstring>& strings, VARIANT* value) {
  if (!value) return E_INVALIDARG;
  VariantInit(value);
  SAFEARRAY* list = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(strings.size()));
  if (!list) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(strings.size()); ++i) {
    BSTR text = SysAllocStringLen(strings[i].data(), static_cast<UINT>(strings[i].size()));
    const HRESULT hr = text ? SafeArrayPutElement(list, &i, text) : E_OUTOFMEMORY;
    SysFreeString(text);  // the array keeps its own copy
    if (FAILED(hr)) {
      SafeArrayDestroy(list);
      return E_OUTOFMEMORY;
    }
  }
  value->vt = VT_ARRAY | VT_BSTR;
  value->parray = list;
  return S_OK;
}

HRESULT BstrSafeArray::NewVector(const std::vector<std::wstring>& strings, SAFEARRAY** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  VARIANT value;
  const HRESULT hr = NewVector(strings, &value);
  if (FAILED(hr)) return hr;
  *out = value.parray;
  return S_OK;
}

HRESULT BstrSafeArray::ReadElements(SAFEARRAY* array, std::vector<std::wstring>& strings) {
  strings.clear();
  if (!array) return E_INVALIDARG;
  BstrSafeArray wrapped(array);
  LONG count = 0;
  HRESULT hr = wrapped.GetCount(&count);
  if (FAILED(hr)) return hr;
  BSTR* data = count ? wrapped.Data() : nullptr;
  if (count && !data) return E_FAIL;
  for (LONG i = 0; i < count; ++i)
    strings.emplace_back(data[i] ? std::wstring(data[i], SysStringLen(data[i])) : std::wstring());
  return S_OK;
}
