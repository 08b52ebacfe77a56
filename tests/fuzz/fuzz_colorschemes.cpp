// The colour-scheme area as the registry holds it: whatever its values hold, a load answers,
// every recolour loaded is a colour within 0 to 1 (a damaged table is the scheme's own), and what
// a save writes loads back as it was.
#include <windows.h>
#include <winreg.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fwxcolorschemes.h>
#include <fwxpreferences.h>

#include "qzfuzz.h"

namespace {

constexpr const wchar_t* kKey = L"Software\\Talmaris\\Framework\\ColorSchemes";

// The value names a record may write: the area's own and each built-in scheme's.
std::vector<std::wstring> Names() {
  std::vector<std::wstring> names = {L"CurrentScheme",       L"UseGradient",
                                     L"UseBackgroundTexturePath", L"UseEnvironmentTexturePath",
                                     L"UseCubeMapEnvironment", L"AppColorTheme",
                                     L"ThumbnailFixedBackground", L"ThumbnailBackgroundScheme",
                                     L"ThumbnailBackgroundType"};
  for (FWxColorScheme* scheme : FWxColorSchemePreferences::BuiltInSchemes())
    for (const wchar_t* value : {L"Recolors:", L"BackgroundTexturePath:", L"EnvironmentTexturePath:",
                                 L"EnvironmentCubeTexturePath:"})
      names.push_back(value + scheme->GetSchemeName());
  return names;
}

bool InRange(const GRxColor& c) {
  for (float v : {c.red, c.green, c.blue, c.alpha})
    if (!(v >= 0.0f && v <= 1.0f)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QzFuzz::Scratch();
  static const std::vector<std::wstring> names = Names();
  RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return 0;
  // Records: a name, a type, a length (two bytes), then that many bytes; a recolour table's
  // 512 bytes are the usual length, so a length byte 0xFF asks for exactly that.
  QzFuzz::Input in(data, size);
  static const DWORD kTypes[] = {REG_BINARY, REG_DWORD, REG_SZ, REG_QWORD, REG_NONE};
  for (int record = 0; record < 16 && !in.Empty(); ++record) {
    const std::wstring& name = names[in.Byte() % names.size()];
    const DWORD type = kTypes[in.Byte() % 5];
    const uint8_t lengthByte = in.Byte();
    const size_t length = lengthByte == 0xFF ? 512 : lengthByte;
    std::vector<BYTE> value(length);
    for (BYTE& b : value) b = in.Byte();
    RegSetValueExW(key, name.c_str(), 0, type, value.data(), static_cast<DWORD>(value.size()));
  }
  RegCloseKey(key);

  FWxPreferences& store = FWxPreferences::Store();
  store.Reset();
  store.LoadFromRegistry();
  FWxColorSchemePreferences& schemes = store.GetColorSchemePreferences();
  std::vector<FWxColorScheme::RecolorTable> loaded;
  for (FWxColorScheme* scheme : schemes.GetColorSchemes()) {
    for (const GRxColor& c : scheme->GetRecolors())
      if (!InRange(c)) std::abort();
    loaded.push_back(scheme->GetRecolors());
  }
  FWxColorScheme* current = schemes.GetCurrentScheme();
  if (current && schemes.GetCurrentSchemeIndex() >= schemes.GetColorSchemes().size()) std::abort();
  const uint32_t index = schemes.GetCurrentSchemeIndex();
  const std::wstring background = schemes.GetColorSchemes()[0]->GetBackgroundTexturePath();

  // A save and a load give back what was loaded.
  if (!FWxPreferences::WriteApplicationOptionsToRegistry()) return 0;
  store.Reset();
  store.LoadFromRegistry();
  for (size_t i = 0; i < loaded.size(); ++i)
    if (!(schemes.GetColorSchemes()[i]->GetRecolors() == loaded[i])) std::abort();
  if (schemes.GetCurrentSchemeIndex() != index) std::abort();
  if (schemes.GetColorSchemes()[0]->GetBackgroundTexturePath() != background) std::abort();
  return 0;
}
