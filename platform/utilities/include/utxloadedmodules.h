// A loader's list of the libraries it brought in, freed together at module exit (newest first).
// The utility loader and the framework loader each keep one.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class UTxLoadedModules {
 public:
  // channel: the log the frees are written to.
  explicit UTxLoadedModules(const char* channel) : m_channel(channel) {}
  UTxLoadedModules(const UTxLoadedModules&) = delete;
  UTxLoadedModules& operator=(const UTxLoadedModules&) = delete;

  // LoadLibraryW, remembered for FreeAll. An empty path fails with ERROR_INVALID_PARAMETER.
  HMODULE Load(LPCWSTR path);
  // Frees every library loaded so far, the newest first.
  void FreeAll();

 private:
  const char* m_channel;
  std::mutex m_lock;
  std::vector<std::pair<HMODULE, std::wstring>> m_modules;
};
