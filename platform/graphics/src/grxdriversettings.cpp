/*
 * Keeps the graphics driver settings in process memory, with the registry as their saved form. The
 * five user settings sit in one table, reached through an accessor that loads the stored values on
 * first use. Setters change only memory and write a log line; a separate save writes the whole
 * table back. The support level, the save count and the last draw target are plain variables
 * beside the table and are not stored.
 */
#include "grxdriversettings.h"

#include <winreg.h>

#include <string>

#include "qzcontrol.h"

namespace {

constexpr const wchar_t* kKey = L"Software\\Talmaris\\Graphics";

// The user's settings with their start values and the range a stored value must lie in.
struct UserSetting {
  const wchar_t* name;
  const char* logName;
  int initial;
  int low;
  int high;
  // Stays 0 until Load fills it, so code outside Load must go through User before it relies on
  // this field.
  int value;
};

UserSetting g_user[] = {
    {L"HardwareDriverType", "HardwareDriverType", GRxDriverSettings::kDriverTypeDirectX11, 0, 0x7FFFFFFF, 0},
    {L"UserSpecifiedDriverType", "UserSpecifiedDriverType", GRxDriverSettings::kDriverTypeDirectX11, 0, 0x7FFFFFFF, 0},
    {L"UserOptimizationLevel", "UserOptimizationLevel", 3, 0, 3, 0},
    {L"FeatureLevel", "FeatureLevel", 1, 0, 3, 0},
    {L"EnableHydra", "EnableHydra", 0, 0, 1, 0},
};
// The order must match the rows of g_user, because these values index the table.
enum Index { kDriverType, kUserDriverType, kOptimization, kFeature, kHydra };

int g_murlSupport = 0;
unsigned g_saves = 0;
GRxDrawTarget* g_drawTarget = nullptr;

void Load() {
  for (UserSetting& s : g_user) {
    // The start value goes in first, so each rejected value below can simply move on to the next
    // row.
    s.value = s.initial;
    DWORD stored = 0;
    DWORD size = sizeof stored;
    // The type flag makes the call fail for a value that is not a DWORD, so such data never
    // reaches the range test.
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kKey, s.name, RRF_RT_REG_DWORD, nullptr, &stored, &size);
    const char* what = nullptr;
    if (status == ERROR_FILE_NOT_FOUND)
      what = "missing";
    else if (status != ERROR_SUCCESS)
      what = "of the wrong type";
    else if (static_cast<int>(stored) < s.low || static_cast<int>(stored) > s.high)
      what = "out of range";
    // An optimization level stored as 4 lies above its high of 3, so the start value 3 stays. A
    // stored 0xFFFFFFFF becomes -1 as an int and falls below the low of 0.
    if (what) {
      QzControl::Log("graphics", std::string("driver setting ") + s.logName + " " + what + ", default kept");
      continue;
    }
    s.value = static_cast<int>(stored);
  }
}

// The user's settings, read from the registry on first use.
UserSetting& User(Index index) {
  // The initialiser of a local static runs once, so later calls go straight to the table. Load
  // works on g_user directly; calling User from there would enter this initialisation again.
  static const bool loaded = [] {
    Load();
    return true;
  }();
  (void)loaded;
  return g_user[index];
}

void Set(Index index, int value, const char* what) {
  // Going through User makes the first load happen before the assignment; otherwise a later first
  // read would replace the new value with the stored one.
  User(index).value = value;
  QzControl::Log("graphics", std::string(what) + " " + std::to_string(value));
}

}  // namespace

int GRxDriverSettings::GetFeatureLevel() { return User(kFeature).value; }
void GRxDriverSettings::SetFeatureLevel(int level) { Set(kFeature, level, "SetFeatureLevel"); }

int GRxDriverSettings::GetMurlSupport() { return g_murlSupport; }

void GRxDriverSettings::SetMurlSupport(int level) {
  g_murlSupport = level;
  QzControl::Log("graphics", "SetMurlSupport " + std::to_string(level));
}

int GRxDriverSettings::GetHardwareDriverType() { return User(kDriverType).value; }
void GRxDriverSettings::SetHardwareDriverType(int type) { Set(kDriverType, type, "SetHardwareDriverType"); }
int GRxDriverSettings::GetUserSpecifiedDriverType() { return User(kUserDriverType).value; }
void GRxDriverSettings::SetUserSpecifiedDriverType(int type) { Set(kUserDriverType, type, "SetUserSpecifiedDriverType"); }
int GRxDriverSettings::GetUserOptimizationLevel() { return User(kOptimization).value; }
void GRxDriverSettings::SetUserOptimizationLevel(int level) { Set(kOptimization, level, "SetUserOptimizationLevel"); }
int GRxDriverSettings::GetEnableHydra() { return User(kHydra).value; }
void GRxDriverSettings::SetEnableHydra(int on) { Set(kHydra, on, "SetEnableHydra"); }

void GRxDriverSettings::LogDriverChange(const std::wstring& text, int type) {
  std::string narrow;
  // The log text is kept to ASCII: each wchar_t from 0x80 up becomes "?".
  for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  QzControl::Log("graphics", "LogDriverChange " + std::to_string(type) + " " + narrow);
}

bool GRxDriverSettings::SaveUserSettingsToRegistry() {
  // Counted before the attempt, so failed saves are included.
  ++g_saves;
  HKEY key = nullptr;
  bool written = RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                 &key, nullptr) == ERROR_SUCCESS;
  // The first refused write ends the loop; rows written before it stay in the registry.
  for (int i = 0; written && i < static_cast<int>(sizeof g_user / sizeof g_user[0]); ++i) {
    // User loads the table if nothing has used it yet, so the unfilled zeros are not written over
    // the stored values.
    const DWORD value = static_cast<DWORD>(User(static_cast<Index>(i)).value);
    written = RegSetValueExW(key, g_user[i].name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value) == ERROR_SUCCESS;
  }
  if (key) RegCloseKey(key);
  QzControl::Log("graphics", written ? "SaveUserSettingsToRegistry" : "SaveUserSettingsToRegistry failed");
  return written;
}

unsigned GRxDriverSettings::SaveCount() { return g_saves; }

void GRxDriverSettings::LoadUserSettingsFromRegistry() {
  // Uses up the one-time load, so that the next accessor call does not read the registry again.
  User(kDriverType);
  Load();
}

void GRxDriverSettings::ResetUserSettings() {
  // Without this, the first read after a reset could trigger the one-time load and bring the
  // stored values back.
  User(kDriverType);
  for (UserSetting& s : g_user) s.value = s.initial;
}

GRxDrawTarget* GRxDriverSettings::GetMostRecentDrawTarget() { return g_drawTarget; }
void GRxDriverSettings::SetMostRecentDrawTarget(GRxDrawTarget* target) { g_drawTarget = target; }

// The second text is the driver's date. When the result is false, both arguments keep what they
// held.
bool GRxDrawTargetDriverSettings::VersionTexts(std::wstring& first, std::wstring& second) const {
  if (!hasVersionTexts) return false;
  first = version;
  second = driverDate;
  return true;
}

bool InitializeGzdRealKit() {
  if (QzControl::ShouldFail("InitializeGzdRealKit")) {
    QzControl::Log("graphics", "InitializeGzdRealKit failed");
    return false;
  }
  QzControl::Log("graphics", "InitializeGzdRealKit");
  return true;
}
