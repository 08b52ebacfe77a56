#include "svxutil.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fwxpreferences.h"
#include "qzcontrol.h"
#include "qztext.h"

namespace {

struct Loaded {
  std::mutex lock;
  std::vector<std::pair<HMODULE, std::wstring>> modules;
};

Loaded& LoadedModules() {
  static Loaded* loaded = new Loaded;  // used from module exit processing
  return *loaded;
}

}  // namespace

HMODULE SVxUtil::AfxLoadLibrary(LPCWSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HMODULE module = LoadLibraryW(path);
  if (!module) return nullptr;
  std::lock_guard<std::mutex> g(LoadedModules().lock);
  LoadedModules().modules.emplace_back(module, path);
  return module;
}

void SVxUtil::AfxFreeLibraries() {
  std::vector<std::pair<HMODULE, std::wstring>> modules;
  {
    std::lock_guard<std::mutex> g(LoadedModules().lock);
    modules.swap(LoadedModules().modules);
  }
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
    FreeLibrary(it->first);
    QzControl::Log("framework.libraries", "free " + QzText::ToUtf8(it->second));
  }
}

FWxPreferences* SVxUtil::GetPreferences() {
  static FWxPreferences* preferences = new FWxPreferences;  // lives as long as the process
  if (QzControl::ShouldFail("SVxUtil::GetPreferences")) return nullptr;
  return preferences;
}
