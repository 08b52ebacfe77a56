// The hello sample's in-process server: class object, the Hello object, self-registration
// under HKEY_CURRENT_USER\Software\Classes, and unloading once nothing is alive.
#include "hello.h"

#include <olectl.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Serves Hello objects to COM clients through one static class object and writes or removes the
// registry rows that let COM find the library. DllGetClassObject hands out gFactory, whose
// CreateInstance makes each Hello. Constructing a Hello or locking the server raises this count,
// destroying or unlocking lowers it, and DllCanUnloadNow agrees to unload only at zero.
// Registration and unregistration share the table built by Rows, so both work on the same keys.
std::atomic<LONG> gAlive{0};  // objects and server locks

class Hello final : public IHello {
 public:
  Hello() { ++gAlive; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == QZ_IID_OF(IHello)) {
      *ppv = static_cast<IHello*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The result is kept in a local because refs_ is gone once the object deletes itself.
    ULONG left = --refs_;
    if (left == 0) {
      delete this;
      --gAlive;
    }
    return left;
  }

  HRESULT STDMETHODCALLTYPE Greet(BSTR name, BSTR* greeting) override {
    if (!greeting) return E_POINTER;
    *greeting = nullptr;
    // SysStringLen gives 0 for a null BSTR, so null is refused like an empty name.
    if (SysStringLen(name) == 0) return E_INVALIDARG;
    std::wstring text = L"Hello, " + std::wstring(name, SysStringLen(name)) + L"!";
    *greeting = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *greeting ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // Starts at 1: the creator owns the first reference and must release it.
  std::atomic<ULONG> refs_{1};
};

// The class object lives as long as the library.
class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: the object is static and never deleted, which is why QueryInterface hands it out
  // without AddRef.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Hello* hello = new Hello;
    HRESULT hr = hello->QueryInterface(riid, ppv);
    // Drops the creator's reference. After a successful query the count goes 1, 2, 1 and the
    // caller holds the last one; after a failed query it goes 1, 0 and the object is deleted.
    hello->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) ++gAlive;
    else --gAlive;
    return S_OK;
  }
};
Factory gFactory;

std::wstring ClassId() {
  // 38 characters of braced GUID text plus the terminator.
  wchar_t text[39];
  StringFromGUID2(CLSID_HelloSample, text, 39);
  return text;
}

// Keys under HKEY_CURRENT_USER, parents before children; unregistering walks them backwards.
struct Row {
  std::wstring key;
  // Null means the key's default value.
  const wchar_t* name;
  std::wstring value;
};

std::wstring OwnPath() {
  HMODULE self = nullptr;
  // Looks the module up by an address inside it, which finds this library rather than the host
  // program. The reference count stays unchanged, so there is nothing to free.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&gAlive), &self))
    return L"";
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  // A return of MAX_PATH means the path was cut short, so it counts as a failure.
  return n > 0 && n < MAX_PATH ? std::wstring(path, n) : L"";
}

std::vector<Row> Rows(const std::wstring& path) {
  const std::wstring progId = L"Software\\Classes\\" HELLO_PROGID;
  const std::wstring cls = L"Software\\Classes\\CLSID\\" + ClassId();
  return {
      {progId, nullptr, L"Talmaris hello sample"},
      {progId + L"\\CLSID", nullptr, ClassId()},
      {cls, nullptr, L"Talmaris hello sample"},
      {cls + L"\\InprocServer32", nullptr, path},
      {cls + L"\\InprocServer32", L"ThreadingModel", L"Both"},
      {cls + L"\\ProgID", nullptr, HELLO_PROGID},
  };
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_HelloSample) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() { return gAlive.load() == 0 ? S_OK : S_FALSE; }

STDAPI DllUnregisterServer() {
  std::vector<Row> rows = Rows(L"");
  HRESULT hr = S_OK;
  // Children go first because RegDeleteKeyW refuses a key that still has subkeys.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (it->name) continue;  // a value row: its key goes with the key's own row
    LSTATUS e = RegDeleteKeyW(HKEY_CURRENT_USER, it->key.c_str());
    // A key already missing is no error, so this also works after a partial registration.
    if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND) hr = S_FALSE;
  }
  return hr;
}

STDAPI DllRegisterServer() {
  std::wstring path = OwnPath();
  if (path.empty()) return SELFREG_E_CLASS;
  for (const Row& row : Rows(path)) {
    HKEY key = nullptr;
    LSTATUS e = RegCreateKeyExW(HKEY_CURRENT_USER, row.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                nullptr, &key, nullptr);
    if (e == ERROR_SUCCESS) {
      // The size is in bytes and includes the terminator: "Both" counts as 5 characters.
      e = RegSetValueExW(key, row.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(row.value.c_str()),
                         static_cast<DWORD>((row.value.size() + 1) * sizeof(wchar_t)));
      RegCloseKey(key);
    }
    if (e != ERROR_SUCCESS) {
      DllUnregisterServer();
      return SELFREG_E_CLASS;
    }
  }
  return S_OK;
}
