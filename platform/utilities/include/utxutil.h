// Product identity, edition tests and the utilities' library loader.
//
// The editions are settings of the environment, read on every call: TALMARIS_EDITION_OEM and
// TALMARIS_EDITION_X switch the OEM edition and the alternative host variant on when set to
// anything but "" or "0". Both are off by default.
//
// The product identity is what an installation records; the stand-in reads it from the control
// surface's settings on every call, with the defaults in brackets: "UTxUtil.ProductName"
// ("Talmaris"), "UTxUtil.ProductEdition" (1), "UTxUtil.Language" ("en-US").
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "utxresult.h"

class UTxVersionInfo;

class UTxUtil {
 public:
  static bool IsTalmarisOEM();
  static bool IsTalmarisX();

  // The running product's name; may be empty.
  static std::wstring GetProductName();
  // The running product's edition value (1 to 11). Fault point "UTxUtil::GetProductEdition" (the
  // armed code, E_FAIL for 0); a setting that is not a whole number is E_INVALIDARG. On failure
  // edition keeps the caller's value.
  static UTxResult GetProductEdition(int& edition);
  // "<major>.<minor>" of a release; empty for 0.0, which names no release.
  static std::wstring GetProductReleaseVersion(uint32_t major, uint32_t minor);
  // "<product name> <major>.<minor>[ SP<n>][ Beta <n>]" for a version record (without the name
  // when it is empty); empty for a blank record.
  static std::wstring GetProductVersionDisplayName(const UTxVersionInfo& version);
  // The running language, a language tag such as "en-US" or "de-DE".
  static std::wstring GetLanguage();

  // Loads a library and remembers it, so FreeLibraries can release it when the module exits.
  // Null (with the system's last error) when it cannot be loaded.
  static HMODULE LoadModule(LPCWSTR path);
  // Frees every library LoadModule brought in, latest first; each free is logged to
  // "utilities.libraries" as "free <path>".
  static void FreeLibraries();
};
