// The framework's replay settings, persisted in the registry (key Software\Talmaris\Framework\Replay
// of HKEY_CURRENT_USER), so every process of the user sees what one of them set.
#pragma once

#include <string>

class FWxReplayPreferences {
 public:
  // "AddInEquivalenceFilePath": the add-in equivalence file; empty, the default, for none.
  static std::wstring GetAddInEquivalenceFilePath();
  // An empty path removes the setting. False when the registry refuses the write. Logged to
  // "framework" as "SetAddInEquivalenceFilePath <path>".
  static bool SetAddInEquivalenceFilePath(const std::wstring& path);
};
