// Framework utilities: the framework's library loader.
#pragma once

#include <windows.h>

class SVxUtil {
 public:
  // Loads a library for the framework and remembers it for AfxFreeLibraries. Null on failure.
  static HMODULE AfxLoadLibrary(LPCWSTR path);
  // Frees every library AfxLoadLibrary brought in, latest first, logging "free <path>" to
  // "framework.libraries".
  static void AfxFreeLibraries();
};
