/*
 * Derives each scheme's colours from its name, holds the list of schemes a preferences object
 * offers, and writes a request's colour options into the store. One process-wide pool owns the
 * schemes, and preferences keep plain pointers into it, so a change to a built-in scheme shows
 * wherever it is listed. The request fetches the store, passes its fields to Apply one by one and
 * logs a single entry at the end.
 */
#include "fwxcolorschemes.h"

#include <brxglobalmanager.h>

#include <deque>
#include <memory>
#include <new>

#include "fwxdisplayrequests.h"
#include "fwxoptionsrequests.h"
#include "fwxpreferences.h"
#include "fwxrequestfields.h"
#include "qzcontrol.h"
#include "svxutil.h"

namespace {

constexpr const char* kChannel = "framework.preferences";

// The browser's global images show the theme of the store.
const bool g_themeSource = (BRxGlobalManager::SetThemeSource(&FWxColorSchemePreferences::IsAppLightTheme), true);

// Every scheme ever made, never freed: wrappers keep plain pointers to them.
std::deque<std::unique_ptr<FWxColorScheme>>& AllSchemes() {
  // Made on first use, so static initialisers elsewhere can create schemes, and not destroyed at
  // exit, so the pointers hold until the process ends.
  static auto* all = new std::deque<std::unique_ptr<FWxColorScheme>>;
  return *all;
}

FWxColorScheme* MakeScheme(const std::wstring& name) {
  AllSchemes().push_back(std::make_unique<FWxColorScheme>(name));
  return AllSchemes().back().get();
}

// A colour of the form a client's put makes (bytes / 255, opaque), so that a colour read and
// put back compares equal.
GRxColor ByteColor(uint32_t seed) { return FWxDisplayAppearanceData::Unpack(seed & 0xFFFFFF); }

// A small, stable mix of the name and a salt (FNV-1a).
uint32_t Mix(const std::wstring& name, uint32_t salt) {
  uint32_t h = 2166136261u ^ salt;
  for (wchar_t c : name) {
    h ^= static_cast<uint32_t>(c);
    h *= 16777619u;
  }
  // Folds the high bits into the low ones, because ByteColor keeps just the low 24 bits of the
  // result.
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

}  // namespace

FWxColorScheme::FWxColorScheme(std::wstring name) : m_name(std::move(name)) {
  // Named colours take salts 1, 2, 3 and so on in the order of the macro list, so inserting a
  // field in the middle changes the colours after it. These salts must stay below 100, where
  // DefaultRecolors starts.
  uint32_t salt = 1;
#define FWX_SCHEME_COLOR_INIT(field) m_##field = ByteColor(Mix(m_name, salt++));
  FWX_COLOR_SCHEME_COLORS(FWX_SCHEME_COLOR_INIT)
#undef FWX_SCHEME_COLOR_INIT
  Reset();
}

// Recomputes the recolours from the name but leaves the named colours set in the constructor
// alone.
void FWxColorScheme::Reset() {
  m_backgroundTexturePath.clear();
  m_environmentTexturePath.clear();
  m_environmentCubeTexturePath.clear();
  m_recolors = DefaultRecolors();
}

FWxColorScheme::RecolorTable FWxColorScheme::DefaultRecolors() const {
  RecolorTable table;
  for (int i = 0; i < kRecolorCount; ++i) table[i] = ByteColor(Mix(m_name, 100u + static_cast<uint32_t>(i)));
  return table;
}

GRxColor FWxColorScheme::GetRecolorByIndex(int index) const {
  // An index outside the table reads as opaque black, while SetRecolorByIndex refuses it with
  // false.
  if (index < 0 || index >= kRecolorCount) return GRxColor{0.0f, 0.0f, 0.0f, 1.0f};
  return m_recolors[index];
}

bool FWxColorScheme::SetRecolorByIndex(int index, const GRxColor& color) {
  if (index < 0 || index >= kRecolorCount) return false;
  m_recolors[index] = color;
  return true;
}

FWxColorSchemePreferences::FWxColorSchemePreferences() : m_schemes(BuiltInSchemes()) {}

const std::vector<FWxColorScheme*>& FWxColorSchemePreferences::BuiltInSchemes() {
  // Built once, on the first call. The order fixes what a stored index means: 0 is Framework and 4
  // is Midnight.
  static const auto* schemes = new std::vector<FWxColorScheme*>{
      MakeScheme(L"Framework"), MakeScheme(L"Daylight"), MakeScheme(L"Slate"), MakeScheme(L"Harbour"),
      MakeScheme(L"Midnight")};
  return *schemes;
}

FWxColorScheme* FWxColorSchemePreferences::GetCurrentScheme() const {
  // Callers must expect null: with the five built-ins alone, index 5 has no scheme.
  return currentSchemeIndex < m_schemes.size() ? m_schemes[currentSchemeIndex] : nullptr;
}

// Names are not checked for duplicates: a second scheme of the same name is a separate object with
// the same starting colours.
FWxColorScheme* FWxColorSchemePreferences::AddColorScheme(const std::wstring& name) {
  FWxColorScheme* scheme = MakeScheme(name);
  m_schemes.push_back(scheme);
  return scheme;
}

// Schemes added earlier leave this list but stay alive in the pool and are reset too, so pointers
// to them remain valid.
void FWxColorSchemePreferences::Reset() {
#define FWX_COLOR_SCHEME_RESET(type, field, initial, name) field = initial;
  FWX_COLOR_SCHEME_PREFERENCES(FWX_COLOR_SCHEME_RESET)
#undef FWX_COLOR_SCHEME_RESET
  for (const auto& scheme : AllSchemes()) scheme->Reset();
  m_schemes = BuiltInSchemes();
}

namespace {
CRuntimeClass g_classColors = {"FWxColorsOptionsRequest", sizeof(FWxColorsOptionsRequest), 0xFFFF, nullptr,
                               &FWxNoTxnRequest::GetThisClass, nullptr};
}  // namespace

FWxColorsOptionsRequest* FWxColorsOptionsRequest::Create() {
  if (QzControl::ShouldFail("FWxColorsOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) FWxColorsOptionsRequest;
}
CRuntimeClass* FWxColorsOptionsRequest::GetThisClass() { return &g_classColors; }
CRuntimeClass* FWxColorsOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }

UTxResult FWxColorsOptionsRequest::_Execute(FWxSceneDoc*) {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  if (!preferences) {
    QzControl::Log(kChannel, "FWxColorsOptionsRequest refused: no store");
    return UTxResult(static_cast<int32_t>(FWxPreferenceErrors::kNoStore));
  }
  using FWxRequestFields::Apply;
  FWxColorSchemePreferences& schemes = preferences->GetColorSchemePreferences();
  std::string entry = "FWxColorsOptionsRequest";
  Apply(currentSchemeIndex, schemes.currentSchemeIndex, "currentSchemeIndex", entry);
  Apply(useGradient, schemes.useGradient, "useGradient", entry);
  Apply(useBackgroundTexturePath, schemes.useBackgroundTexturePath, "useBackgroundTexturePath", entry);
  Apply(useEnvironmentTexturePath, schemes.useEnvironmentTexturePath, "useEnvironmentTexturePath", entry);
  Apply(appColorTheme, schemes.appColorTheme, "appColorTheme", entry);
  // This one field belongs to the UI preferences, not to the colour schemes.
  Apply(iconColorTheme, preferences->GetUIPreferences().iconColorTheme, "iconColorTheme", entry);
  Apply(thumbnailFixedBackground, schemes.thumbnailFixedBackground, "thumbnailFixedBackground", entry);
  Apply(thumbnailBackgroundScheme, schemes.thumbnailBackgroundScheme, "thumbnailBackgroundScheme", entry);
  Apply(thumbnailBackgroundType, schemes.thumbnailBackgroundType, "thumbnailBackgroundType", entry);
  QzControl::Log(kChannel, entry);
  return UTxResult::Success();
}

bool FWxColorSchemePreferences::IsAppLightTheme() {
  // Theme 0 is the one value that does not count as light.
  return FWxPreferences::Store().GetColorSchemePreferences().GetAppColorTheme() != 0;
}
