// The graphics driver's settings of the process, the draw target the views drew on last, and the
// start of the 2D-format kit.
//
// Levels live in the process from start to exit: the feature level starts at 1, the graphics
// system's support level at 0. Each change is logged to "graphics" ("SetFeatureLevel <n>",
// "SetMurlSupport <n>"). The user's driver settings (driver type, the type the user chose, the
// optimization level, the feature level and Hydra) are read from the registry
// (HKEY_CURRENT_USER\Software\Talmaris\Graphics) on first use and written back only by
// SaveUserSettingsToRegistry.
#pragma once

#include <windows.h>

#include <string>

class GRxDrawTarget;

class GRxDriverSettings {
 public:
  // The hardware driver types the product knows (others may be stored).
  static constexpr int kDriverTypeDirectX11 = 3;
  static constexpr int kDriverTypeDirectX12 = 8;

  static int GetFeatureLevel();
  static void SetFeatureLevel(int level);
  static int GetMurlSupport();
  static void SetMurlSupport(int level);

  // Driver type 3 to start with. Each change is logged ("SetHardwareDriverType <n>").
  static int GetHardwareDriverType();
  static void SetHardwareDriverType(int type);
  static int GetUserSpecifiedDriverType();
  static void SetUserSpecifiedDriverType(int type);
  // 0 to 3 (3 to start with).
  static int GetUserOptimizationLevel();
  static void SetUserOptimizationLevel(int level);
  // 0 or 1 (0 to start with).
  static int GetEnableHydra();
  static void SetEnableHydra(int on);
  // Notes a change of driver made outside the graphics system ("LogDriverChange <type> <text>").
  static void LogDriverChange(const std::wstring& text, int type);
  // Writes the five user settings; false when the registry refuses. Counted (SaveCount) and logged
  // ("SaveUserSettingsToRegistry" or "SaveUserSettingsToRegistry failed").
  static bool SaveUserSettingsToRegistry();
  static unsigned SaveCount();
  // From the registry again (what a new process would read): a missing value, or one of the wrong
  // type or out of range, takes its start value (logged "driver setting <name> ..., default kept").
  static void LoadUserSettingsFromRegistry();
  // The five user settings back to their start values, in memory.
  static void ResetUserSettings();

  // The draw target the views drew on last: none in a process without views (tests set one; not
  // owned).
  static GRxDrawTarget* GetMostRecentDrawTarget();
  static void SetMostRecentDrawTarget(GRxDrawTarget* target);
};

// What the driver behind a draw target tells of itself.
class GRxDrawTargetDriverSettings {
 public:
  std::wstring description;
  std::wstring version;
  std::wstring driverDate;
  // Whether the driver gives its version texts.
  bool hasVersionTexts = true;

  const std::wstring& Description() const { return description; }
  // The two version texts, when the driver gives them.
  bool VersionTexts(std::wstring& first, std::wstring& second) const;
  // Asks the driver for its capabilities again (counted: ProbeCount).
  void Probe() { ++m_probes; }
  int ProbeCount() const { return m_probes; }

 private:
  int m_probes = 0;
};

// A surface the views draw on: its driver's settings (possibly none), its device context and the
// information texts it answers by query.
class GRxDrawTarget {
 public:
  GRxDrawTargetDriverSettings* GetDriverSettings() const { return m_settings; }
  void SetDriverSettings(GRxDrawTargetDriverSettings* settings) { m_settings = settings; }
  HDC GetDC() const { return m_dc; }
  void SetDC(HDC dc) { m_dc = dc; }
  // Query 1 answers the information text; every other query nothing.
  std::wstring GetInformation(int query) const { return query == 1 ? m_information : std::wstring(); }
  void SetInformation(const std::wstring& text) { m_information = text; }

 private:
  GRxDrawTargetDriverSettings* m_settings = nullptr;
  HDC m_dc = nullptr;
  std::wstring m_information;
};

// Starts the 2D-format kit; false when it does not start. Every call is a start of its own
// (counted: QzControl::CallCount("InitializeGzdRealKit")) and the fault point of that name (an
// armed call fails). Logged to "graphics" as "InitializeGzdRealKit" or "InitializeGzdRealKit failed".
bool InitializeGzdRealKit();
