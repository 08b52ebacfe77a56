#include "utxutil.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qzcontrol.h"
#include "qztext.h"

namespace {

bool Switch(const char* name) {
  const char* value = std::getenv(name);
  return value && *value && std::strcmp(value, "0") != 0;
}

struct Loaded {
  std::mutex lock;
  std::vector<std::pair<HMODULE, std::wstring>> modules;
};

Loaded& LoadedModules() {
  static Loaded* loaded = new Loaded;  // used from module exit processing
  return *loaded;
}

}  // namespace

bool UTxUtil::IsTalmarisOEM() { return Switch("TALMARIS_EDITION_OEM"); }

bool UTxUtil::IsTalmarisX() { return Switch("TALMARIS_EDITION_X"); }

HMODULE UTxUtil::LoadModule(LPCWSTR path) {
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

void UTxUtil::FreeLibraries() {
  std::vector<std::pair<HMODULE, std::wstring>> modules;
  {
    std::lock_guard<std::mutex> g(LoadedModules().lock);
    modules.swap(LoadedModules().modules);
  }
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
    FreeLibrary(it->first);
    QzControl::Log("utilities.libraries", "free " + QzText::ToUtf8(it->second));
  }
}
