// The option areas that keep lists and numbers of their own as the registry holds them (the rules
// feature's area, the drawing area with its line-weight mapping, the graphics driver's user
// settings): whatever their values hold, a load answers, no list keeps an empty or cut entry, no
// weight is other than a finite number, every level lies in its range, and what a save writes
// loads back as it was.
#include <windows.h>
#include <winreg.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include <fwxpreferences.h>
#include <grxdriversettings.h>

#include "qzfuzz.h"

namespace {

struct Area {
  const wchar_t* key;
  std::vector<std::wstring> names;
};

const std::vector<Area>& Areas() {
  static const std::vector<Area> areas = {
      {L"Software\\Talmaris\\Framework\\Zorbic",
       {L"ExternalRuleDirectories", L"ExternalRuleFilenames", L"ExternalRuleDefaultExtension",
        L"CustomAddinDirectory", L"ZorbicSettingA", L"ZorbicSettingB", L"ZorbicFlag"}},
      {L"Software\\Talmaris\\Framework\\Drawing",
       {L"LineWeightMapping", L"TitleBlockAlignment", L"ShowLineWeights", L"DrawingViewPreviewType",
        L"GzdFileVersion"}},
      {L"Software\\Talmaris\\Graphics",
       {L"HardwareDriverType", L"UserSpecifiedDriverType", L"UserOptimizationLevel", L"FeatureLevel",
        L"EnableHydra"}},
  };
  return areas;
}

bool Clean(const std::vector<std::wstring>& list) {
  for (const std::wstring& entry : list)
    if (entry.empty() || entry.find(L'\0') != std::wstring::npos) return false;
  return true;
}

auto Drawing(const FWxPreferences& s) {
  return std::make_tuple(s.drawing.lineWeightMapping, s.drawing.titleBlockAlignment, s.drawing.showLineWeights,
                         s.drawing.drawingViewPreviewType, s.drawing.gzdFileVersion);
}

auto Driver() {
  return std::make_tuple(GRxDriverSettings::GetHardwareDriverType(), GRxDriverSettings::GetUserSpecifiedDriverType(),
                         GRxDriverSettings::GetUserOptimizationLevel(), GRxDriverSettings::GetFeatureLevel(),
                         GRxDriverSettings::GetEnableHydra());
}

auto Zorbic(const FWxPreferences& s) {
  return std::make_tuple(s.externalRuleDirectories, s.externalRuleFilenames, s.externalRuleDefaultExtension,
                         s.customAddinDirectory, s.zorbicSettingA, s.zorbicSettingB, s.zorbicFlag);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QzFuzz::Scratch();
  QzFuzz::Input in(data, size);
  // Records: an area, a name, a type, a length (one byte), then that many bytes.
  static const DWORD kTypes[] = {REG_MULTI_SZ, REG_SZ, REG_DWORD, REG_BINARY, REG_QWORD, REG_NONE};
  for (const Area& area : Areas()) RegDeleteKeyW(HKEY_CURRENT_USER, area.key);
  for (int record = 0; record < 16 && !in.Empty(); ++record) {
    const Area& area = Areas()[in.Byte() % Areas().size()];
    const std::wstring& name = area.names[in.Byte() % area.names.size()];
    const DWORD type = kTypes[in.Byte() % 6];
    std::vector<BYTE> value(in.Byte());
    for (BYTE& b : value) b = in.Byte();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, area.key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return 0;
    RegSetValueExW(key, name.c_str(), 0, type, value.data(), static_cast<DWORD>(value.size()));
    RegCloseKey(key);
  }

  FWxPreferences& store = FWxPreferences::Store();
  store.Reset();
  store.LoadFromRegistry();
  if (!Clean(store.externalRuleDirectories) || !Clean(store.externalRuleFilenames)) std::abort();
  const auto zorbic = Zorbic(store);
  for (double weight : store.drawing.lineWeightMapping)
    if (!std::isfinite(weight)) std::abort();
  const auto drawing = Drawing(store);
  GRxDriverSettings::LoadUserSettingsFromRegistry();
  const int optimization = GRxDriverSettings::GetUserOptimizationLevel();
  const int feature = GRxDriverSettings::GetFeatureLevel();
  const int hydra = GRxDriverSettings::GetEnableHydra();
  if (optimization < 0 || optimization > 3 || feature < 0 || feature > 3 || hydra < 0 || hydra > 1) std::abort();
  const auto driver = Driver();

  // A save and a load give back what was loaded.
  if (!FWxPreferences::WriteApplicationOptionsToRegistry() || !DLxOptionsPreference::WritePreferences() ||
      !GRxDriverSettings::SaveUserSettingsToRegistry())
    return 0;
  store.Reset();
  store.LoadFromRegistry();
  GRxDriverSettings::ResetUserSettings();
  GRxDriverSettings::LoadUserSettingsFromRegistry();
  if (Zorbic(store) != zorbic || Drawing(store) != drawing || Driver() != driver) std::abort();
  return 0;
}
