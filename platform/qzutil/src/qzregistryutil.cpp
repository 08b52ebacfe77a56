/*
 * Checks, reads, writes and deletes single registry values for callers that use BSTR and VARIANT.
 * Each public method validates the names, opens the key with just the access it needs, and lets a
 * Key object close it on return. Values pass through RegData on the way in and FromRegData on the
 * way out. The two conversions are not exact mirrors: narrow integers and booleans are written as
 * REG_DWORD and come back as VT_I4.
 */
#include "qzregistryutil.h"

#include "qzutil.h"

#include <oleauto.h>
#include <winreg.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

HRESULT HiveOf(_RegistryHiveTypeEnum hive, HKEY* root) {
  switch (hive) {
    case kCurrentUserRegistryHive: *root = HKEY_CURRENT_USER; return S_OK;
    case kLocalMachineRegistryHive: *root = HKEY_LOCAL_MACHINE; return S_OK;
    case kClassesRootRegistryHive: *root = HKEY_CLASSES_ROOT; return S_OK;
    default: return E_INVALIDARG;
  }
}

// The names every call takes: the key path must name a key below the hive.
HRESULT CheckNames(BSTR keyPath, BSTR valueName) {
  if (!keyPath || SysStringLen(keyPath) == 0) return E_INVALIDARG;
  if (!QzUtil::IsWholeText(keyPath) || !QzUtil::IsWholeText(valueName)) return E_INVALIDARG;
  return S_OK;
}

// Owns one registry handle and closes it on scope exit, so early returns need no cleanup. It can't
// be copied because two owners would close the same handle twice.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (m_key) RegCloseKey(m_key);
  }
  // Meant for one open call per object; a second would overwrite the first handle without closing
  // it.
  HKEY* Out() { return &m_key; }
  HKEY Get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

HRESULT OpenKey(BSTR keyPath, _RegistryHiveTypeEnum hive, REGSAM access, bool create, Key& key) {
  HKEY root = nullptr;
  HRESULT hr = HiveOf(hive, &root);
  if (FAILED(hr)) return hr;
  if (create) {
    // RegCreateKeyExW opens the key if it already exists, and otherwise creates it along with
    // missing parent keys.
    return FromStatus(RegCreateKeyExW(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key.Out(),
                                      nullptr));
  }
  return FromStatus(RegOpenKeyExW(root, keyPath, 0, access, key.Out()));
}

const wchar_t* NameOf(BSTR valueName) { return valueName ? valueName : L""; }

// The registry form of a value: its type and bytes.
struct RegData {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

// Copies the object's memory as it stands, so T must be a plain value type. A DWORD of 1 gives 01
// 00 00 00 on a little-endian machine.
template <class T>
void Append(std::vector<BYTE>& bytes, const T& value) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&value);
  bytes.insert(bytes.end(), p, p + sizeof(T));
}

// The length counts characters without the terminator, which is added here: two characters take 6
// bytes where wchar_t has two.
void AppendText(std::vector<BYTE>& bytes, const wchar_t* text, size_t length) {
  const BYTE* p = reinterpret_cast<const BYTE*>(text);
  bytes.insert(bytes.end(), p, p + length * sizeof(wchar_t));
  Append(bytes, L'\0');
}

// The caller must have resolved VT_BYREF already, as by-reference types match no case and end in
// DISP_E_TYPEMISMATCH.
HRESULT ToRegData(const VARIANT& v, RegData& data) {
  switch (v.vt) {
    case VT_BSTR:
      if (!QzUtil::IsWholeText(v.bstrVal)) return E_INVALIDARG;
      data.type = REG_SZ;
      AppendText(data.bytes, v.bstrVal ? v.bstrVal : L"", SysStringLen(v.bstrVal));
      return S_OK;
    // Widening through LONG keeps the sign: -1 becomes 0xFFFFFFFF, which FromRegData returns as
    // -1.
    case VT_I2: data.type = REG_DWORD; Append(data.bytes, static_cast<DWORD>(static_cast<LONG>(v.iVal))); return S_OK;
    case VT_UI2: data.type = REG_DWORD; Append(data.bytes, static_cast<DWORD>(v.uiVal)); return S_OK;
    case VT_I4: data.type = REG_DWORD; Append(data.bytes, static_cast<DWORD>(v.lVal)); return S_OK;
    case VT_UI4: data.type = REG_DWORD; Append(data.bytes, static_cast<DWORD>(v.ulVal)); return S_OK;
    case VT_INT: data.type = REG_DWORD; Append(data.bytes, static_cast<DWORD>(v.intVal)); return S_OK;
    case VT_UINT: data.type = REG_DWORD; Append(data.bytes, static_cast<DWORD>(v.uintVal)); return S_OK;
    // VARIANT_TRUE is -1, so it is normalised to 1 before it is stored.
    case VT_BOOL: data.type = REG_DWORD; Append(data.bytes, static_cast<DWORD>(v.boolVal ? 1 : 0)); return S_OK;
    case VT_I8: data.type = REG_QWORD; Append(data.bytes, static_cast<ULONGLONG>(v.llVal)); return S_OK;
    case VT_UI8: data.type = REG_QWORD; Append(data.bytes, static_cast<ULONGLONG>(v.ullVal)); return S_OK;
    default: break;
  }
  if (v.vt == (VT_ARRAY | VT_UI1) || v.vt == (VT_ARRAY | VT_BSTR)) {
    SAFEARRAY* array = v.parray;
    if (!array) return E_INVALIDARG;
    if (SafeArrayGetDim(array) != 1) return DISP_E_TYPEMISMATCH;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) return E_INVALIDARG;
    void* raw = nullptr;
    HRESULT hr = SafeArrayAccessData(array, &raw);
    if (FAILED(hr)) return hr;
    // Bounds are inclusive and need not start at 0: 1 to 3 gives 3 elements, and an empty array,
    // whose upper bound is one below the lower, gives 0.
    const size_t count = upper >= lower ? static_cast<size_t>(upper - lower) + 1 : 0;
    hr = S_OK;
    if (v.vt == (VT_ARRAY | VT_UI1)) {
      data.type = REG_BINARY;
      const BYTE* bytes = static_cast<const BYTE*>(raw);
      data.bytes.assign(bytes, bytes + count);
    } else {
      data.type = REG_MULTI_SZ;
      BSTR* items = static_cast<BSTR*>(raw);
      // A bad element stops the loop through hr instead of returning, because the array is still
      // locked and must reach SafeArrayUnaccessData.
      for (size_t i = 0; i < count && SUCCEEDED(hr); ++i) {
        // An empty element would end the list early when it is read back.
        if (SysStringLen(items[i]) == 0 || !QzUtil::IsWholeText(items[i])) {
          hr = E_INVALIDARG;
        } else {
          AppendText(data.bytes, items[i], SysStringLen(items[i]));
        }
      }
      // The list ends with a NUL of its own after the last string's: "a" and "bc" are stored as a,
      // NUL, b, c, NUL, NUL. An empty array leaves only this one, which reads back as no items.
      Append(data.bytes, L'\0');
    }
    SafeArrayUnaccessData(array);
    return hr;
  }
  return DISP_E_TYPEMISMATCH;
}

// Text of registry bytes: whole characters, up to the first NUL.
std::wstring TextOf(const BYTE* bytes, size_t size) {
  // Registry text may lack a terminator or have an odd size: with two-byte characters, 7 bytes
  // give 3 characters and the last byte is dropped.
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), bytes, text.size() * sizeof(wchar_t));
  const size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return text;
}

// The result is written only after a conversion has succeeded, so on failure the caller's VARIANT
// keeps the empty state it came with.
HRESULT FromRegData(DWORD type, const std::vector<BYTE>& bytes, VARIANT* out) {
  switch (type) {
    // Both types give the stored text; environment variables in REG_EXPAND_SZ are not expanded.
    case REG_SZ:
    case REG_EXPAND_SZ: {
      const std::wstring text = TextOf(bytes.data(), bytes.size());
      BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      if (!b) return E_OUTOFMEMORY;
      out->vt = VT_BSTR;
      out->bstrVal = b;
      return S_OK;
    }
    case REG_DWORD: {
      // The stored size is not tied to the type, so it is checked before a fixed number of bytes
      // is copied.
      if (bytes.size() != sizeof(DWORD)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
      DWORD value = 0;
      std::memcpy(&value, bytes.data(), sizeof value);
      // Values above 0x7FFFFFFF come back negative, as VT_I4 is signed.
      out->vt = VT_I4;
      out->lVal = static_cast<LONG>(value);
      return S_OK;
    }
    case REG_QWORD: {
      if (bytes.size() != sizeof(ULONGLONG)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
      ULONGLONG value = 0;
      std::memcpy(&value, bytes.data(), sizeof value);
      out->vt = VT_I8;
      out->llVal = static_cast<LONGLONG>(value);
      return S_OK;
    }
    case REG_BINARY: {
      SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
      if (!array) return E_OUTOFMEMORY;
      // Empty data still returns a valid array with no elements; only the copy is skipped.
      if (!bytes.empty()) {
        void* raw = nullptr;
        if (FAILED(SafeArrayAccessData(array, &raw))) {
          SafeArrayDestroy(array);
          return E_FAIL;
        }
        std::memcpy(raw, bytes.data(), bytes.size());
        SafeArrayUnaccessData(array);
      }
      out->vt = VT_ARRAY | VT_UI1;
      out->parray = array;
      return S_OK;
    }
    case REG_MULTI_SZ: {
      std::vector<std::wstring> items;
      std::wstring all(bytes.size() / sizeof(wchar_t), L'\0');
      if (!all.empty()) std::memcpy(all.data(), bytes.data(), all.size() * sizeof(wchar_t));
      size_t start = 0;
      while (start < all.size()) {
        const size_t nul = all.find(L'\0', start);
        // A last string without its NUL runs to the end of the data; start then moves past
        // all.size() and the loop ends.
        const size_t end = nul == std::wstring::npos ? all.size() : nul;
        if (end == start) break;  // the empty string that ends the list
        items.push_back(all.substr(start, end - start));
        start = end + 1;
      }
      SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(items.size()));
      if (!array) return E_OUTOFMEMORY;
      for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
        BSTR b = SysAllocStringLen(items[i].data(), static_cast<UINT>(items[i].size()));
        // SafeArrayPutElement stores its own copy of the string, so the local one is freed on
        // success and failure alike. SysFreeString accepts the null of a failed allocation.
        HRESULT hr = b ? SafeArrayPutElement(array, &i, b) : E_OUTOFMEMORY;
        SysFreeString(b);
        if (FAILED(hr)) {
          // Destroying the array also frees the strings already put into it.
          SafeArrayDestroy(array);
          return hr;
        }
      }
      out->vt = VT_ARRAY | VT_BSTR;
      out->parray = array;
      return S_OK;
    }
    default:
      return HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE);
  }
}

}  // namespace

// A missing key and a missing value both count as a successful answer of VARIANT_FALSE. Other
// errors, such as denied access, are returned, so a caller must check the result before trusting
// the flag.
HRESULT QzRegistryUtil::IsRegistryEntryName(BSTR keyPath, BSTR valueName, _RegistryHiveTypeEnum hive,
                                            VARIANT_BOOL* exists) {
  if (!exists) return E_INVALIDARG;
  *exists = VARIANT_FALSE;
  HRESULT hr = CheckNames(keyPath, valueName);
  if (FAILED(hr)) return hr;
  Key key;
  hr = OpenKey(keyPath, hive, KEY_QUERY_VALUE, false, key);
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_OK;
  if (FAILED(hr)) return hr;
  DWORD type = 0;
  // Without data or size pointers the call only tests that the value exists.
  const LSTATUS status = RegQueryValueExW(key.Get(), NameOf(valueName), nullptr, &type, nullptr, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  if (status != ERROR_SUCCESS) return FromStatus(status);
  *exists = VARIANT_TRUE;
  return S_OK;
}

HRESULT QzRegistryUtil::GetRegistryEntryValue(BSTR keyPath, BSTR valueName, _RegistryHiveTypeEnum hive,
                                              VARIANT* value) {
  if (!value) return E_INVALIDARG;
  // The output is treated as uninitialised: whatever it held is not freed, and it stays VT_EMPTY
  // if a later step fails.
  VariantInit(value);
  HRESULT hr = CheckNames(keyPath, valueName);
  if (FAILED(hr)) return hr;
  Key key;
  hr = OpenKey(keyPath, hive, KEY_QUERY_VALUE, false, key);
  if (FAILED(hr)) return hr;
  DWORD type = 0;
  DWORD size = 0;
  // The first query gets the size and the second the data. If the value grows in between, the
  // second fails with ERROR_MORE_DATA and that error is returned.
  LSTATUS status = RegQueryValueExW(key.Get(), NameOf(valueName), nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS) return FromStatus(status);
  std::vector<BYTE> bytes(size);
  status = RegQueryValueExW(key.Get(), NameOf(valueName), nullptr, &type, bytes.empty() ? nullptr : bytes.data(), &size);
  if (status != ERROR_SUCCESS) return FromStatus(status);
  // The value may also have shrunk between the two queries, so the buffer is cut to what was
  // really read.
  bytes.resize(size);
  return FromRegData(type, bytes, value);
}

// The names, hive and value are all checked before the key is opened, so input that can't be
// stored never leaves a newly created key behind.
HRESULT QzRegistryUtil::SetRegistryEntryNameValue(BSTR keyPath, BSTR valueName, VARIANT value,
                                                  _RegistryHiveTypeEnum hive, VARIANT_BOOL createKey) {
  HRESULT hr = CheckNames(keyPath, valueName);
  if (FAILED(hr)) return hr;
  HKEY root = nullptr;
  hr = HiveOf(hive, &root);
  if (FAILED(hr)) return hr;
  // A script passes its variables by reference: the value is what they hold.
  VARIANT plain;
  VariantInit(&plain);
  // VariantCopyInd follows VT_BYREF and makes a copy that this method owns and must clear.
  hr = VariantCopyInd(&plain, &value);
  if (FAILED(hr)) return hr;
  RegData data;
  hr = ToRegData(plain, data);
  // The bytes in data are independent of the variant, so it can be cleared before the result is
  // tested, which covers the failure path too.
  VariantClear(&plain);
  if (FAILED(hr)) return hr;
  Key key;
  hr = OpenKey(keyPath, hive, KEY_SET_VALUE, createKey != 0, key);
  if (FAILED(hr)) return hr;
  return FromStatus(RegSetValueExW(key.Get(), NameOf(valueName), 0, data.type,
                                   data.bytes.empty() ? nullptr : data.bytes.data(),
                                   static_cast<DWORD>(data.bytes.size())));
}

// Unlike IsRegistryEntryName, this reports a missing key or value as a failure, with the code for
// ERROR_FILE_NOT_FOUND.
HRESULT QzRegistryUtil::DeleteRegistryEntryName(BSTR keyPath, BSTR valueName, _RegistryHiveTypeEnum hive) {
  HRESULT hr = CheckNames(keyPath, valueName);
  if (FAILED(hr)) return hr;
  Key key;
  hr = OpenKey(keyPath, hive, KEY_SET_VALUE, false, key);
  if (FAILED(hr)) return hr;
  return FromStatus(RegDeleteValueW(key.Get(), NameOf(valueName)));
}
