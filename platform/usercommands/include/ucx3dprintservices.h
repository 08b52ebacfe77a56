// The user-command services of 3D printing: the default 3D printer, persisted in the registry
// (HKEY_CURRENT_USER\Software\Talmaris\3DPrinting, "DefaultPrinter"); empty until one is set.
#pragma once

#include <string>

class UCx3DPrintServices {
 public:
  static std::wstring GetDefault3DPrinter();
  // Logged to "usercommands" as "SetDefault3DPrinter <name>".
  static void SetDefault3DPrinter(const std::wstring& name);
};
