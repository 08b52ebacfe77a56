/*
 * Carries lists of strings and bytes across the COM boundary in SAFEARRAYs. The wrapper's state is
 * the array, whether it must destroy it, and the data pointer, which when set also stands for a
 * lock the wrapper holds. GetCount checks the element type before the data is touched; Assign
 * calls it first, drops the lock to grow the array, then takes it again. HandOut and ReadElements
 * build on these steps, while NewVector and the byte hand-out work without a wrapper.
 */
#include "bstrsafearray.h"

#include <objbase.h>

#include <cstdint>
#include <cstring>

BstrSafeArray::~BstrSafeArray() {
  // The lock goes first: SafeArrayDestroy refuses a locked array, which would then leak.
  if (m_data) SafeArrayUnaccessData(m_array);
  if (m_owns && m_array) SafeArrayDestroy(m_array);
}

namespace QzSafeArraySteps {

SAFEARRAY* NewOneElement(VARTYPE vt) {
  SAFEARRAYBOUND bound{1, 0};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT Count(SAFEARRAY* array, VARTYPE vt, LONG* count) {
  if (!count) return E_INVALIDARG;
  *count = 0;
  // Writing elements of one type into an array of another would corrupt it.
  VARTYPE held = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(array, &held)) || held != vt) return E_INVALIDARG;
  LONG lower = 0;
  LONG upper = 0;
  HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
  if (FAILED(hr)) return hr;
  hr = SafeArrayGetUBound(array, 1, &upper);
  if (FAILED(hr)) return hr;
  // Computed in 64 bits because the bounds can span more than a LONG: -2147483648 to 2147483647
  // gives 4294967296, which is refused. Bounds 0 and -1 give 0, an empty array.
  const int64_t n = static_cast<int64_t>(upper) - lower + 1;
  if (n < 0 || n > INT32_MAX) return E_INVALIDARG;
  *count = static_cast<LONG>(n);
  return S_OK;
}

HRESULT Grow(SAFEARRAY* array, LONG n) {
  // SafeArrayRedim resizes only the last dimension while Count measures the first, so the two
  // agree only for one dimension.
  if (SafeArrayGetDim(array) != 1) return E_INVALIDARG;
  LONG lower = 0;
  const HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
  if (FAILED(hr)) return hr;
  SAFEARRAYBOUND bound{static_cast<ULONG>(n), lower};
  return SafeArrayRedim(array, &bound);
}

}  // namespace QzSafeArraySteps

SAFEARRAY* BstrSafeArray::Get() {
  if (m_array) return m_array;
  SAFEARRAY* created = QzSafeArraySteps::NewOneElement(VT_BSTR);
  if (!created) return nullptr;
  m_array = created;
  void* data = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(m_array, &data))) m_data = static_cast<BSTR*>(data);
  m_owns = true;
  return m_array;
}

HRESULT BstrSafeArray::GetCount(LONG* count) {
  if (!count) return E_INVALIDARG;
  *count = 0;
  if (!Get()) return E_FAIL;
  return QzSafeArraySteps::Count(m_array, VT_BSTR, count);
}

HRESULT BstrSafeArray::Access() {
  if (m_data) return S_OK;
  if (!Get()) return E_FAIL;
  // Get may just have taken the lock while creating the array; a second lock would outlive the
  // destructor's single unlock.
  if (m_data) return S_OK;
  void* data = nullptr;
  const HRESULT hr = SafeArrayAccessData(m_array, &data);
  if (FAILED(hr)) return hr;
  m_data = static_cast<BSTR*>(data);
  return S_OK;
}

// Does not check the element type, so GetCount must have succeeded first; a failed access shows
// only as null.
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
    if (!allowGrow || SafeArrayGetDim(m_array) != 1) return E_INVALIDARG;
    if (m_data) {
      hr = SafeArrayUnaccessData(m_array);
      if (FAILED(hr)) return hr;
      // Growing may move the elements, so the old pointer is dropped and Access fetches a new one.
      m_data = nullptr;
    }
    hr = QzSafeArraySteps::Grow(m_array, n);
    if (FAILED(hr)) return hr;
    grew = true;
  }
  hr = Access();
  if (FAILED(hr)) return hr;
  // The steps that can fail are behind, so ownership moves for all n strings or for none. With 5
  // elements and n = 2, elements 2 to 4 stay as they were.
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
      // Otherwise the wrapper's destructor would destroy the array just given to the caller.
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
  // Set last, so a failure above leaves the VARIANT empty rather than pointing at a destroyed
  // array.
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
  // Refused before wrapping, since the wrapper would create an array and report one null string.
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

HRESULT ByteSafeArray::HandOut(const std::vector<uint8_t>& bytes, SAFEARRAY** array) {
  if (!array) return E_INVALIDARG;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return E_INVALIDARG;
  const LONG n = static_cast<LONG>(bytes.size());
  if (!*array) {
    *array = QzSafeArraySteps::NewOneElement(VT_UI1);
    if (!*array) return E_OUTOFMEMORY;
  }
  SAFEARRAY* target = *array;
  LONG m = 0;
  HRESULT hr = QzSafeArraySteps::Count(target, VT_UI1, &m);
  if (FAILED(hr)) return hr;
  bool grew = false;
  if (m < n) {
    hr = QzSafeArraySteps::Grow(target, n);
    if (FAILED(hr)) return hr;
    grew = true;
  }
  void* data = nullptr;
  hr = SafeArrayAccessData(target, &data);
  if (FAILED(hr)) return hr;
  // The array holds at least n one-byte elements by now. With 4 elements and 10 bytes it grew and
  // the result is S_FALSE; with 10 elements and 4 bytes the last 6 stay.
  if (n) std::memcpy(data, bytes.data(), bytes.size());
  hr = SafeArrayUnaccessData(target);
  if (FAILED(hr)) return hr;
  return grew ? S_FALSE : S_OK;
}
