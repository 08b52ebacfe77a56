// Libraries: a module handle is the dlopen handle of a shared object, and a module is known here
// once it was loaded or looked up through these functions. The null module is the executable.
#include <windows.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "qztext.h"
#include "winsys_internal.h"

namespace {

struct Module {
  std::string path;
  int refs = 0;  // references taken through LoadLibrary / GetModuleHandleEx and not freed yet
};

struct Loader {
  // Recursive: loading runs the library's static constructors, which may ask for modules too.
  std::recursive_mutex mutex;
  std::map<void*, Module> modules;
  void* main = nullptr;
};

Loader& TheLoader() {
  static Loader* l = new Loader;
  return *l;
}

HMODULE AsModule(void* h) { return reinterpret_cast<HMODULE>(h); }

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string Absolute(const std::string& path) {
  if (path.empty()) return ExecutablePath();
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

void* MainHandle(Loader& l) {
  if (!l.main) {
    l.main = dlopen(nullptr, RTLD_NOW);
    l.modules[l.main].path = ExecutablePath();
  }
  return l.main;
}

const link_map* MapOf(void* handle) {
  link_map* lm = nullptr;
  return dlinfo(handle, RTLD_DI_LINKMAP, &lm) == 0 ? lm : nullptr;
}

// Records a handle (of a module that stays loaded) and returns it.
void* Remember(Loader& l, void* handle, const std::string& knownPath) {
  Module& m = l.modules[handle];
  if (m.path.empty()) {
    const link_map* lm = MapOf(handle);
    m.path = !knownPath.empty() ? knownPath : Absolute(lm && lm->l_name ? lm->l_name : "");
  }
  return handle;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The module that contains `address`, with one more reference unless `keepCount`.
void* ModuleAt(Loader& l, const void* address, bool pin, bool keepCount) {
  Dl_info info;
  link_map* lm = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm) return nullptr;
  if (!lm->l_name || !*lm->l_name) return MainHandle(l);
  void* h = dlopen(lm->l_name, RTLD_NOW | RTLD_NOLOAD | (pin ? RTLD_NODELETE : 0));
  if (!h) return nullptr;
  Remember(l, h, std::string());
  if (keepCount) dlclose(h);
  else ++l.modules[h].refs;
  return h;
}

// A loaded module by name or path, without changing its reference count.
void* FindLoaded(Loader& l, const std::string& name) {
  void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h && name.find('/') == std::string::npos) {
    std::string exe = ExecutablePath();
    h = dlopen((exe.substr(0, exe.rfind('/') + 1) + name).c_str(), RTLD_NOW | RTLD_NOLOAD);
  }
  if (!h) return nullptr;
  Remember(l, h, std::string());
  dlclose(h);
  return h;
}

}  // namespace

extern "C" {

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (!lpLibFileName || hFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dwFlags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    SetLastError(ERROR_NOT_SUPPORTED);  // shared objects are only ever loaded as code here
    return nullptr;
  }
  std::string name = QzWin::NativePath(lpLibFileName);
  if (name.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A bare name is looked for next to the executable first, as on Windows, then where the
  // dynamic linker looks.
  std::string path = name;
  if (name.find('/') == std::string::npos) {
    std::string exe = ExecutablePath();
    std::string beside = exe.substr(0, exe.rfind('/') + 1) + name;
    if (FileExists(beside)) path = beside;
  }
  bool explicitPath = path.find('/') != std::string::npos;
  if (explicitPath && !FileExists(path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Loader& l = TheLoader();
  std::lock_guard<std::recursive_mutex> g(l.mutex);
  dlerror();
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    bool missing = !explicitPath || (why && std::strstr(why, "cannot open shared object file"));
    SetLastError(missing ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  Remember(l, h, explicitPath ? Absolute(path) : std::string());
  ++l.modules[h].refs;
  return AsModule(h);
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

BOOL FreeLibrary(HMODULE hLibModule) {
  Loader& l = TheLoader();
  std::lock_guard<std::recursive_mutex> g(l.mutex);
  auto it = l.modules.find(hLibModule);
  if (!hLibModule || it == l.modules.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (it->second.refs == 0) return TRUE;  // loaded by someone else: their reference stays
  --it->second.refs;
  std::string path = it->second.path;
  dlclose(hLibModule);
  if (it->second.refs == 0) {
    void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (still) dlclose(still);
    else l.modules.erase(it);
  }
  return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  Loader& l = TheLoader();
  std::lock_guard<std::recursive_mutex> g(l.mutex);
  void* h = hModule ? static_cast<void*>(hModule) : MainHandle(l);
  if (!l.modules.count(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Ordinals (a number in place of the name) have no meaning for shared objects.
  if (reinterpret_cast<uintptr_t>(lpProcName) <= 0xFFFF) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* sym = dlsym(h, lpProcName);
  // dlsym also searches the module's dependencies; GetProcAddress sees the module's own exports.
  Dl_info info;
  link_map* owner = nullptr;
  if (sym && (!dladdr1(sym, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != MapOf(h)))
    sym = nullptr;
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::string path;
  {
    Loader& l = TheLoader();
    std::lock_guard<std::recursive_mutex> g(l.mutex);
    void* h = hModule ? static_cast<void*>(hModule) : MainHandle(l);
    auto it = l.modules.find(h);
    if (it == l.modules.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    path = it->second.path;
  }
  std::wstring wide = QzText::FromUtf8(path);
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (wide.size() < nSize) {
    std::wmemcpy(lpFilename, wide.c_str(), wide.size() + 1);
    return static_cast<DWORD>(wide.size());
  }
  // Too small: truncated and terminated, as Windows does.
  std::wmemcpy(lpFilename, wide.c_str(), nSize - 1);
  lpFilename[nSize - 1] = L'\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return nSize;
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  Loader& l = TheLoader();
  std::lock_guard<std::recursive_mutex> g(l.mutex);
  if (!lpModuleName) return AsModule(MainHandle(l));
  void* h = FindLoaded(l, QzWin::NativePath(lpModuleName));
  if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
  return AsModule(h);
}

BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  const DWORD known = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  bool pin = dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN;
  bool keepCount = dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (phModule) *phModule = nullptr;
  if (!phModule || (dwFlags & ~known) || (pin && keepCount)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Loader& l = TheLoader();
  std::lock_guard<std::recursive_mutex> g(l.mutex);
  void* h = nullptr;
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    h = ModuleAt(l, lpModuleName, pin, keepCount);
  } else if (!lpModuleName) {
    h = MainHandle(l);
  } else {
    h = FindLoaded(l, QzWin::NativePath(lpModuleName));
    if (h && !keepCount && h != l.main) {
      void* again = dlopen(l.modules[h].path.c_str(), RTLD_NOW | RTLD_NOLOAD | (pin ? RTLD_NODELETE : 0));
      if (again) ++l.modules[h].refs;
    }
  }
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  *phModule = AsModule(h);
  return TRUE;
}

}  // extern "C"
