// A small in-process server: class object, instances, self-registration under
// HKEY_CURRENT_USER\Software\Classes, unload when nothing is alive.
#include "test_server.h"

#include <olectl.h>

#include <atomic>
#include <string>

namespace {

// Counts live TestObject instances plus outstanding LockServer locks, and DllCanUnloadNow answers
// S_OK only at zero. OwnPath also uses its address as a marker that lies inside this module.
std::atomic<LONG> gLive{0};  // objects and server locks

// The reference count starts at 1 for the creator, and the constructor raises gLive, so an
// instance keeps the module loaded from construction until its last Release.
class TestObject final : public IQzTestServer {
 public:
  TestObject() { ++gLive; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IQzTestServer) {
      *ppv = static_cast<IQzTestServer*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because refs_ no longer exists once the object has deleted
    // itself. gLive is a global, so lowering it after the delete is valid, and it falls only when
    // the destructor has finished.
    ULONG n = --refs_;
    if (n == 0) {
      delete this;
      --gLive;
    }
    return n;
  }
  HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ModulePath(BSTR* path) override;

 private:
  std::atomic<ULONG> refs_{1};
};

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
  // The counts are constants because gFactory is never deleted. References to it do not enter
  // gLive, so a client holding only the factory needs LockServer to keep DllCanUnloadNow at
  // S_FALSE.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // static object
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    TestObject* object = new TestObject;
    // On success the count goes 1, 2, then back to 1 with the Release below, leaving the caller
    // the sole owner. For an unsupported riid it goes from 1 to 0, which deletes the object while
    // *ppv stays null.
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) ++gLive;
    else --gLive;
    return S_OK;
  }
};
Factory gFactory;

bool OwnPath(std::wstring* path) {
  HMODULE self = nullptr;
  // Looks the module up by an address within it, which finds this library and not the host
  // executable. The unchanged-refcount flag means no FreeLibrary is owed for the handle.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&gLive), &self))
    return false;
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(self, buf, MAX_PATH);
  // A return equal to the buffer size means the path was cut short, so it counts as failure, as
  // zero does.
  if (n == 0 || n >= MAX_PATH) return false;
  path->assign(buf, n);
  return true;
}

HRESULT TestObject::ModulePath(BSTR* path) {
  if (!path) return E_POINTER;
  std::wstring p;
  if (!OwnPath(&p)) return E_FAIL;
  *path = SysAllocString(p.c_str());
  return *path ? S_OK : E_OUTOFMEMORY;
}

// Creates the key if needed and writes one string value; a null name selects the key's default
// value. The byte count includes the terminator, so "Both" is stored as five wchar_t.
bool SetDefault(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return false;
  LSTATUS e = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
  return e == ERROR_SUCCESS;
}

std::wstring ClassKey() {
  // The braced text form takes 38 characters plus the terminator, which CHARS_IN_GUID covers.
  wchar_t clsid[CHARS_IN_GUID];
  StringFromGUID2(CLSID_QzTestServer, clsid, CHARS_IN_GUID);
  return std::wstring(L"Software\\Classes\\CLSID\\") + clsid;
}

}  // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_QzTestServer) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(riid, ppv);
}

HRESULT DllCanUnloadNow() { return gLive.load() == 0 ? S_OK : S_FALSE; }

LONG QzTestServerLive() { return gLive.load(); }

HRESULT DllRegisterServer() {
  std::wstring path;
  if (!OwnPath(&path)) return SELFREG_E_CLASS;
  wchar_t clsid[CHARS_IN_GUID];
  StringFromGUID2(CLSID_QzTestServer, clsid, CHARS_IN_GUID);
  const std::wstring classes = L"Software\\Classes\\";
  // The chain stops at the first failed write and leaves the earlier keys in place. Both ProgIDs
  // lead to the class id, and CurVer links the version-independent one to the versioned one.
  bool ok = SetDefault(ClassKey(), nullptr, L"Talmaris test server") &&
            SetDefault(ClassKey() + L"\\InprocServer32", nullptr, path) &&
            SetDefault(ClassKey() + L"\\InprocServer32", L"ThreadingModel", L"Both") &&
            SetDefault(ClassKey() + L"\\ProgID", nullptr, QZ_TEST_SERVER_PROGID_1) &&
            SetDefault(ClassKey() + L"\\VersionIndependentProgID", nullptr, QZ_TEST_SERVER_PROGID) &&
            SetDefault(classes + QZ_TEST_SERVER_PROGID_1 + L"\\CLSID", nullptr, clsid) &&
            SetDefault(classes + QZ_TEST_SERVER_PROGID + L"\\CLSID", nullptr, clsid) &&
            SetDefault(classes + QZ_TEST_SERVER_PROGID + L"\\CurVer", nullptr, QZ_TEST_SERVER_PROGID_1);
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT DllUnregisterServer() {
  const std::wstring classes = L"Software\\Classes\\";
  // Subkeys come before their parents because RegDeleteKeyW refuses a key that still has subkeys.
  const std::wstring keys[] = {ClassKey() + L"\\InprocServer32",
                               ClassKey() + L"\\ProgID",
                               ClassKey() + L"\\VersionIndependentProgID",
                               ClassKey(),
                               classes + QZ_TEST_SERVER_PROGID_1 + L"\\CLSID",
                               classes + QZ_TEST_SERVER_PROGID_1,
                               classes + QZ_TEST_SERVER_PROGID + L"\\CLSID",
                               classes + QZ_TEST_SERVER_PROGID + L"\\CurVer",
                               classes + QZ_TEST_SERVER_PROGID};
  HRESULT hr = S_OK;
  for (const std::wstring& key : keys) {
    LSTATUS e = RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    // A key that is already absent counts as removed, so unregistering twice still gives S_OK. Any
    // other error yields S_FALSE, but the loop goes on to the remaining keys.
    if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND) hr = S_FALSE;
  }
  return hr;
}

}  // extern "C"
