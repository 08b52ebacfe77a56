// COM initialisation and activation of in-process servers through the registry:
// HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 names the library, whose DllGetClassObject makes
// the class object. Loaded servers stay in one table of the process until CoFreeUnusedLibraries
// finds that they can go.
#include <windows.h>

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "qzbuiltinclasses.h"
#include "winsys_internal.h"

namespace {

struct Apartment {
  int count = 0;
  bool multithreaded = false;
};
thread_local Apartment tApartment;

std::atomic<int> gThreads{0};    // threads that hold COM
std::atomic<int> gMultiThreaded{0};  // of them, those in the multithreaded apartment

struct Server {
  HMODULE module = nullptr;
  LPFNGETCLASSOBJECT getClassObject = nullptr;
  LPFNCANUNLOADNOW canUnloadNow = nullptr;
};

struct Servers {
  // Recursive: a server's static constructors, run while it loads, may activate classes too.
  std::recursive_mutex mutex;
  std::map<std::string, Server> byPath;
};

Servers& TheServers() {
  static Servers* s = new Servers;
  return *s;
}

// Class objects registered by the process itself: looked at before the registry, as on Windows.
struct Registered {
  CLSID clsid;
  IUnknown* object;  // one reference, released at revoke
  DWORD cookie;
};
// The platform's own classes, added by the libraries that serve them while they load.
struct BuiltInRow {
  const CLSID* clsid;
  QzWin::BuiltInClassObject classObject;
};
struct ClassTable {
  std::mutex mutex;
  std::vector<Registered> entries;
  DWORD nextCookie = 1;
  std::vector<BuiltInRow> builtIn;
};
ClassTable& TheClassTable() {
  static ClassTable* t = new ClassTable;
  return *t;
}

// The registered class object of clsid, AddRef'd; null when none.
IUnknown* RegisteredClassObject(REFCLSID clsid) {
  ClassTable& t = TheClassTable();
  std::lock_guard<std::mutex> g(t.mutex);
  for (const Registered& r : t.entries) {
    if (r.clsid == clsid) {
      r.object->AddRef();
      return r.object;
    }
  }
  return nullptr;
}

// The built-in class object of clsid (a static: not AddRef'd); null when none.
IClassFactory* BuiltInClassObjectOf(REFCLSID clsid) {
  ClassTable& t = TheClassTable();
  std::lock_guard<std::mutex> g(t.mutex);
  for (const BuiltInRow& r : t.builtIn)
    if (*r.clsid == clsid) return r.classObject();
  return nullptr;
}

// A thread without COM of its own may still use the multithreaded apartment of the process.
bool Initialized() { return tApartment.count > 0 || gMultiThreaded.load() > 0; }

template <class F>
F Entry(HMODULE m, const char* name) {
  // Through void(*)() so that the compiler accepts the change of function type.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

HRESULT RegistryFailure(LSTATUS e, HRESULT missing) {
  return e == ERROR_FILE_NOT_FOUND || e == ERROR_KEY_DELETED ? missing : REGDB_E_READREGDB;
}

std::wstring Unquoted(std::wstring s) {
  while (!s.empty() && s.back() == L' ') s.pop_back();
  size_t start = s.find_first_not_of(L' ');
  s.erase(0, start == std::wstring::npos ? s.size() : start);
  if (s.size() >= 2 && s.front() == L'"' && s.back() == L'"') s = s.substr(1, s.size() - 2);
  return s;
}

// The server library for a path from the registry, loaded once.
HRESULT ServerFor(const std::wstring& registered, Server* out) {
  std::string native = QzWin::NativePath(registered);
  char buf[PATH_MAX];
  std::string key = realpath(native.c_str(), buf) ? std::string(buf) : native;
  Servers& s = TheServers();
  std::lock_guard<std::recursive_mutex> g(s.mutex);
  auto it = s.byPath.find(key);
  if (it != s.byPath.end()) {
    *out = it->second;
    return S_OK;
  }
  HMODULE m = LoadLibraryExW(registered.c_str(), nullptr, 0);
  if (!m) return GetLastError() == ERROR_MOD_NOT_FOUND ? CO_E_DLLNOTFOUND : CO_E_ERRORINDLL;
  Server server{m, Entry<LPFNGETCLASSOBJECT>(m, "DllGetClassObject"), Entry<LPFNCANUNLOADNOW>(m, "DllCanUnloadNow")};
  if (!server.getClassObject) {
    FreeLibrary(m);
    return CO_E_ERRORINDLL;
  }
  s.byPath[key] = server;
  *out = server;
  return S_OK;
}

HRESULT ProgIdLookup(const std::wstring& progId, int depth, CLSID* clsid) {
  if (depth > 8 || progId.empty() || progId.find(L'\\') != std::wstring::npos) return CO_E_CLASSSTRING;
  // A version-independent ProgID names its current version; that version's class wins.
  std::wstring current;
  if (QzWin::ReadRegistryString(HKEY_CLASSES_ROOT, progId + L"\\CurVer", nullptr, &current) == ERROR_SUCCESS &&
      !current.empty() && QzWin::FoldUpper(current) != QzWin::FoldUpper(progId) &&
      SUCCEEDED(ProgIdLookup(current, depth + 1, clsid)))
    return S_OK;
  std::wstring text;
  LSTATUS e = QzWin::ReadRegistryString(HKEY_CLASSES_ROOT, progId + L"\\CLSID", nullptr, &text);
  if (e != ERROR_SUCCESS) return RegistryFailure(e, CO_E_CLASSSTRING);
  return QzWin::ParseGuid(Unquoted(text), clsid) ? S_OK : CO_E_CLASSSTRING;
}

}  // namespace

void QzWin::AddBuiltInClass(const CLSID* clsid, BuiltInClassObject classObject) {
  if (!clsid || !classObject) return;
  ClassTable& t = TheClassTable();
  std::lock_guard<std::mutex> g(t.mutex);
  t.builtIn.push_back(BuiltInRow{clsid, classObject});
}

extern "C" {

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  const DWORD known = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;
  if (pvReserved || (dwCoInit & ~known)) return E_INVALIDARG;
  bool multithreaded = !(dwCoInit & COINIT_APARTMENTTHREADED);
  Apartment& a = tApartment;
  if (a.count > 0) {
    if (a.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
    ++a.count;
    return S_FALSE;
  }
  a.count = 1;
  a.multithreaded = multithreaded;
  ++gThreads;
  if (multithreaded) ++gMultiThreaded;
  return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  Apartment& a = tApartment;
  if (a.count == 0 || --a.count > 0) return;
  if (a.multithreaded) --gMultiThreaded;
  // When the last thread leaves COM, the servers that agree to go are unloaded.
  if (--gThreads == 0) CoFreeUnusedLibraries();
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  *lpclsid = GUID_NULL;
  CLSID found;
  // The active activation context answers before the registry, as on Windows.
  if (QzWin::ActiveContextProgId(lpszProgID, &found)) {
    *lpclsid = found;
    return S_OK;
  }
  HRESULT hr = ProgIdLookup(lpszProgID, 0, &found);
  if (SUCCEEDED(hr)) *lpclsid = found;
  return hr;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  std::wstring progId;
  LSTATUS e = QzWin::ReadRegistryString(HKEY_CLASSES_ROOT, L"CLSID\\" + QzWin::GuidText(clsid) + L"\\ProgID",
                                        nullptr, &progId);
  if (e != ERROR_SUCCESS) return RegistryFailure(e, REGDB_E_CLASSNOTREG);
  if (progId.empty()) return REGDB_E_CLASSNOTREG;
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((progId.size() + 1) * sizeof(OLECHAR)));
  if (!p) return E_OUTOFMEMORY;
  std::wmemcpy(p, progId.c_str(), progId.size() + 1);
  *lplpszProgID = p;
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!Initialized()) return CO_E_NOTINITIALIZED;
  if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  if (IUnknown* registered = RegisteredClassObject(rclsid)) {
    HRESULT hr = registered->QueryInterface(riid, ppv);
    registered->Release();
    return hr;
  }
  if (IClassFactory* builtIn = BuiltInClassObjectOf(rclsid)) return builtIn->QueryInterface(riid, ppv);
  std::wstring path;
  if (!QzWin::ActiveContextServer(rclsid, &path)) {
    LSTATUS e = QzWin::ReadRegistryString(HKEY_CLASSES_ROOT, L"CLSID\\" + QzWin::GuidText(rclsid) + L"\\InprocServer32",
                                          nullptr, &path);
    if (e != ERROR_SUCCESS) return RegistryFailure(e, REGDB_E_CLASSNOTREG);
    path = Unquoted(path);
  }
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  Server server;
  HRESULT hr = ServerFor(path, &server);
  if (FAILED(hr)) return hr;
  // Called without the table's lock: the server may activate other classes on the way.
  hr = server.getClassObject(rclsid, riid, ppv);
  if (SUCCEEDED(hr) && !*ppv) hr = E_UNEXPECTED;
  return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD, LPDWORD lpdwRegister) {
  if (!pUnk || !lpdwRegister) return E_INVALIDARG;
  *lpdwRegister = 0;
  if (!Initialized()) return CO_E_NOTINITIALIZED;
  if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER))) return E_INVALIDARG;
  ClassTable& t = TheClassTable();
  std::lock_guard<std::mutex> g(t.mutex);
  for (const Registered& r : t.entries)
    if (r.clsid == rclsid) return CO_E_OBJISREG;
  pUnk->AddRef();
  DWORD cookie = t.nextCookie++;
  if (t.nextCookie == 0) t.nextCookie = 1;
  t.entries.push_back(Registered{rclsid, pUnk, cookie});
  *lpdwRegister = cookie;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  IUnknown* object = nullptr;
  {
    ClassTable& t = TheClassTable();
    std::lock_guard<std::mutex> g(t.mutex);
    for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
      if (it->cookie == dwRegister) {
        object = it->object;
        t.entries.erase(it);
        break;
      }
    }
  }
  if (!object) return CO_E_OBJNOTREG;
  object->Release();  // outside the lock: the class object may go away and call back
  return S_OK;
}

void CoFreeUnusedLibraries() {
  Servers& s = TheServers();
  std::vector<std::pair<std::string, Server>> candidates;
  {
    std::lock_guard<std::recursive_mutex> g(s.mutex);
    for (const auto& entry : s.byPath)
      if (entry.second.canUnloadNow) candidates.push_back(entry);
  }
  for (const auto& [path, server] : candidates) {
    if (server.canUnloadNow() != S_OK) continue;
    {
      std::lock_guard<std::recursive_mutex> g(s.mutex);
      auto it = s.byPath.find(path);
      if (it == s.byPath.end() || it->second.module != server.module) continue;
      s.byPath.erase(it);
    }
    FreeLibrary(server.module);
  }
}

}  // extern "C"
