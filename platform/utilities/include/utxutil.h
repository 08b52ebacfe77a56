// Product identity, edition tests and the utilities' library loader.
//
// The editions are settings of the environment, read on every call: TALMARIS_EDITION_OEM and
// TALMARIS_EDITION_X switch the OEM edition and the alternative host variant on when set to
// anything but "" or "0". Both are off by default.
#pragma once

#include <windows.h>

class UTxUtil {
 public:
  static bool IsTalmarisOEM();
  static bool IsTalmarisX();

  // Loads a library and remembers it, so FreeLibraries can release it when the module exits.
  // Null (with the system's last error) when it cannot be loaded.
  static HMODULE LoadModule(LPCWSTR path);
  // Frees every library LoadModule brought in, latest first; each free is logged to
  // "utilities.libraries" as "free <path>".
  static void FreeLibraries();
};
