/*
 * Remembers each library it loads, with its path, and frees them latest first, so that a library
 * goes before the ones loaded ahead of it.
 */
#include "utxloadedmodules.h"

#include "qzcontrol.h"
#include "qztext.h"

HMODULE UTxLoadedModules::Load(LPCWSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HMODULE module = LoadLibraryW(path);
  if (!module) return nullptr;
  std::lock_guard<std::mutex> g(m_lock);
  // Loading a path twice adds two entries, since each load took a reference that FreeAll must give
  // back.
  m_modules.emplace_back(module, path);
  return module;
}

void UTxLoadedModules::FreeAll() {
  std::vector<std::pair<HMODULE, std::wstring>> modules;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Taken out under the lock but freed outside it, so a library that calls Load while unloading
    // does not deadlock.
    modules.swap(m_modules);
  }
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
    FreeLibrary(it->first);
    QzControl::Log(m_channel, "free " + QzText::ToUtf8(it->second));
  }
}
