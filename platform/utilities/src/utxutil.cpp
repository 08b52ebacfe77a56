/*
 * Answers questions about the running product (edition, version, language, operating mode) and
 * supplies its version labels, message texts and library loading. Most answers are read from
 * environment variables or QzControl settings at each call, so a changed setting shows in the next
 * call without a restart. The server and multi-user flags are process-wide atomics with setters
 * instead. Message lookup picks a text by the running language, and both the argument substitution
 * and the master name correction build on that lookup.
 */
#include "utxutil.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qzcontrol.h"
#include "utxloadedmodules.h"
#include "qztext.h"
#include "qzversion.h"
#include "utxversioninfo.h"

namespace {

// Unset, empty and exactly "0" mean off. Any other text turns the switch on, even "false" or "00".
bool Switch(const char* name) {
  const char* value = std::getenv(name);
  return value && *value && std::strcmp(value, "0") != 0;
}

// The local static is created on the first call, and the language guarantees a single
// initialisation even when threads race to it.
UTxLoadedModules& LoadedModules() {
  // Never destroyed: module exit processing frees through it.
  static UTxLoadedModules* loaded = new UTxLoadedModules("utilities.libraries");
  return *loaded;
}

}  // namespace

bool UTxUtil::IsTalmarisOEM() { return Switch("TALMARIS_EDITION_OEM"); }

bool UTxUtil::IsTalmarisX() { return Switch("TALMARIS_EDITION_X"); }

std::wstring UTxUtil::GetProductName() {
  return QzText::FromUtf8(QzControl::Setting("UTxUtil.ProductName", "Talmaris"));
}

// Writes edition only on success, so the caller's value survives a failure. A forced failure that
// carries no code of its own is reported as E_FAIL.
UTxResult UTxUtil::GetProductEdition(int& edition) {
  int32_t code = 0;
  if (QzControl::ShouldFail("UTxUtil::GetProductEdition", &code)) return UTxResult(code ? code : E_FAIL);
  const std::string text = QzControl::Setting("UTxUtil.ProductEdition", "1");
  char* end = nullptr;
  // strtol signals overflow through errno but does not clear it on success, so an old ERANGE would
  // otherwise reject a good value.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "2x" stops at the x and is refused. The range test matters
  // where long has 64 bits, since 3000000000 parses there without ERANGE but does not fit an int.
  if (text.empty() || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    return UTxResult(E_INVALIDARG);
  edition = static_cast<int>(value);
  return UTxResult::Success();
}

std::wstring UTxUtil::GetProductReleaseVersion(uint32_t major, uint32_t minor) {
  // Only 0.0 counts as no version; major 0 with minor 5 still gives "0.5".
  if (major == 0 && minor == 0) return std::wstring();
  return std::to_wstring(major) + L"." + std::to_wstring(minor);
}

// With the product name "Talmaris", release 12.1, service pack 2 and a beta of intent 3, the
// result is "Talmaris 12.1 SP2 Beta 3". A zero service pack and a non-beta leave their parts out,
// and a blank version gives an empty string.
std::wstring UTxUtil::GetProductVersionDisplayName(const UTxVersionInfo& version) {
  if (version.IsBlank()) return std::wstring();
  std::wstring text = GetProductName();
  if (!text.empty()) text += L" ";
  text += std::to_wstring(version.MajorRelease()) + L"." + std::to_wstring(version.MinorRelease());
  if (version.ServicePack()) text += L" SP" + std::to_wstring(version.ServicePack());
  if (version.IsBeta()) text += L" Beta " + std::to_wstring(version.Intent());
  return text;
}

std::wstring UTxUtil::GetLanguage() { return QzText::FromUtf8(QzControl::Setting("UTxUtil.Language", "en-US")); }

UTxVersionInfo UTxVersionInfo::Software(bool asSaved) {
  Fields f;
  // Tests move the running release ("UTxVersionInfo.MajorRelease") to compare files against it.
  f.majorRelease = static_cast<uint32_t>(
      std::stoul(QzControl::Setting("UTxVersionInfo.MajorRelease", std::to_string(QZ_VERSION_MAJOR))));
  f.minorRelease = QZ_VERSION_MINOR;
  f.servicePack = QZ_VERSION_SERVICE_PACK;
  f.intent = QZ_RELEASE_INTENT;
  f.buildIdentifier = QZ_BUILD_NUMBER;
  f.backwardCompatibleBuildIdentifier = BackwardCompatible(QZ_BUILD_NUMBER);
  // Packs major and minor into one number, so 12 and 3 give 1203. It takes the compiled-in major,
  // which the setting above does not move.
  f.moo = QZ_VERSION_MAJOR * 100u + QZ_VERSION_MINOR;
#ifdef NDEBUG
  (void)asSaved;
#else
  if (!asSaved) f.debugOnlyNumber = 1;  // marks a build not made for release
#endif
  f.rebuildNumber = QZ_VERSION_REBUILD;
  return UTxVersionInfo(f);
}

std::wstring UTxVersionInfo::VersionInfoLabel() const {
  if (IsBlank()) return std::wstring();
  std::wstring text = L"Build " + std::to_wstring(UniqueBuildIdentifier()) + L", Release " +
                      std::to_wstring(MajorRelease()) + L"." + std::to_wstring(MinorRelease());
  if (ServicePack()) text += L" SP" + std::to_wstring(ServicePack());
  if (IsBeta()) text += L" Beta " + std::to_wstring(Intent());
  return text;
}

HMODULE UTxUtil::LoadModule(LPCWSTR path) { return LoadedModules().Load(path); }

void UTxUtil::FreeLibraries() { LoadedModules().FreeAll(); }

namespace {

// Stricter than Switch: only the exact text "1" is on, so "true" or "yes" reads as off.
bool SettingOn(const char* name, const char* fallback) { return QzControl::Setting(name, fallback) == "1"; }

// Changes A to Z only, which keeps comparisons independent of the locale; a letter such as Ä stays
// as it is.
std::wstring LowerAscii(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

}  // namespace

namespace {
std::atomic<bool> g_serverProcess{false};
}  // namespace

// The setting outranks the process flag whenever it is present, so a value of "0" answers false
// even after SetServerProcess(true).
bool UTxUtil::IsServer() {
  if (QzControl::HasSetting("UTxUtil.Server")) return SettingOn("UTxUtil.Server", "0");
  return g_serverProcess.load();
}

void UTxUtil::SetServerProcess(bool server) { g_serverProcess.store(server); }

namespace {
std::atomic<bool> g_multiUser{false};
}  // namespace

bool UTxUtil::GetMultiUser() { return g_multiUser.load(); }

void UTxUtil::SetMultiUser(bool on) {
  g_multiUser.store(on);
  QzControl::Log("utilities", on ? "SetMultiUser 1" : "SetMultiUser 0");
}

bool UTxUtil::IsDevelopment() { return SettingOn("UTxUtil.Development", "0"); }
bool UTxUtil::IsVBADisabled() { return SettingOn("UTxUtil.VBADisabled", "0"); }
bool UTxUtil::IsTalmarisRO() { return SettingOn("UTxUtil.ReadOnly", "0"); }
bool UTxUtil::IsServerHostExe() { return SettingOn("UTxUtil.ServerHostExe", "0"); }

bool UTxUtil::IsVantor() { return SettingOn("UTxUtil.Vantor", "0"); }

// Defaults to on and is turned off only by the exact text "0"; an unexpected value leaves
// prompting enabled.
bool UTxUtil::IsPromptingEnabled() { return QzControl::Setting("UTxUtil.Prompting", "1") != "0"; }

bool UTxUtil::IsMurlAvailable() { return QzControl::Setting("UTxUtil.MurlAvailable", "0") == "1"; }

std::wstring UTxUtil::GetTemplatesPathName() { return QzText::FromUtf8(QzControl::Setting("UTxUtil.TemplatesPath", "")); }

std::wstring UTxUtil::GetRunningLanguageShortStr() {
  return QzText::FromUtf8(QzControl::Setting("UTxUtil.LanguageShort", "en"));
}

namespace {

// The message table: English, and German where a text has it.
struct UTxMessageText {
  uint32_t id;
  const wchar_t* english;
  // Null where there is no German text; the lookup then falls back to English.
  const wchar_t* german;
};
// The unit subfolder texts are appended to a folder as they are, so each begins with a separator.
constexpr UTxMessageText kMessages[] = {
    {UTxMessages::kMasterDesignView, L"Master", L"Haupt"},
    {UTxMessages::kMasterRepresentation, L"[Primary]", nullptr},
    {UTxMessages::kNoParticularDesignView, L"[Any]", nullptr},
    {UTxMessages::kMetricSubfolder, L"\\Metric", nullptr},
    {UTxMessages::kEnglishSubfolder, L"\\English", nullptr},
    {UTxMessages::kMetricToken, L"mm", nullptr},
    {UTxMessages::kEnglishToken, L"in", nullptr},
    {UTxMessages::kLastActiveDesignView, L"Last Active", L"Zuletzt aktiv"},
    {UTxMessages::kAssociativeDesignView, L"Associative", L"Assoziativ"},
    {UTxMessages::kWorkspaceToken, L"Workspace", L"Arbeitsbereich"},
    {UTxMessages::kAssemblyPathToken, L"Assembly Path", L"Baugruppenpfad"},
    {UTxMessages::kProjectNameToken, L"Project Name", L"Projektname"},
    {UTxMessages::kAssemblyNameToken, L"Assembly Name", L"Baugruppenname"},
    {UTxMessages::kCustomAssetPrefix, L"Custom", nullptr},
    {UTxMessages::kDriverDescription, L"Graphics driver: %1", L"Grafiktreiber: %1"},
    {UTxMessages::kDriverVersion, L"Driver version: %1 (%2)", L"Treiberversion: %1 (%2)"},
    {UTxMessages::kDriverLowColorDepth, L"Color depth: %1 bits per pixel (too low for shaded views)",
     L"Farbtiefe: %1 Bit pro Pixel (zu gering f\u00fcr schattierte Ansichten)"},
    {UTxMessages::kDriverColorDepth, L"Color depth: %1 bits per pixel", L"Farbtiefe: %1 Bit pro Pixel"},
    {UTxMessages::kNoDriverInformation, L"No graphics driver information: no view has been drawn.",
     L"Keine Grafiktreiberinformationen: Es wurde noch keine Ansicht gezeichnet."},
};

}  // namespace

// German is chosen only when the short language is exactly "de"; every other value gets English.
// An id that is not in the table gives an empty string, not an error.
std::wstring UTxUtil::LoadUTxMessage(uint32_t id) {
  for (const UTxMessageText& m : kMessages) {
    if (m.id != id) continue;
    if (m.german && GetRunningLanguageShortStr() == L"de") return m.german;
    return m.english;
  }
  return std::wstring();
}

// Replaces %1 to %9 by position: "Driver version: %1 (%2)" with "31.0" and "beta" gives "Driver
// version: 31.0 (beta)". A placeholder without an argument stays in the text as written. Only one
// digit is read, so "%10" is argument 1 followed by a 0. Inserted arguments go straight to the
// result and are not scanned again, so a % inside one is harmless to the substitution.
std::wstring UTxUtil::LoadUTxMessageN(uint32_t id, const std::vector<std::wstring>& arguments) {
  const std::wstring text = LoadUTxMessage(id);
  std::wstring result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] >= L'1' && text[i + 1] <= L'9') {
      const size_t n = static_cast<size_t>(text[i + 1] - L'1');
      if (n < arguments.size()) {
        result += arguments[n];
        // Steps onto the digit; the loop's own increment then moves past it, and continue keeps
        // the % from being copied.
        ++i;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

// Corrects only the letter case, to the spelling in the message table: "[PRIMARY]" becomes
// "[Primary]" for either kind, while "master" becomes "Master" only for a design view and only
// when the running language yields the English text. Other names are left untouched.
void UTxUtil::UpdateMasterNameIfNeeded(std::wstring& name, bool designView) {
  const std::wstring lower = LowerAscii(name);
  const std::wstring representation = LoadUTxMessage(UTxMessages::kMasterRepresentation);
  if (designView) {
    const std::wstring view = LoadUTxMessage(UTxMessages::kMasterDesignView);
    if (lower == LowerAscii(view)) {
      name = view;
      return;
    }
  }
  if (lower == LowerAscii(representation)) name = representation;
}

bool UTxUtil::IsBrevaneExtension(const std::wstring& path) {
  size_t dot = path.find_last_of(L'.');
  size_t slash = path.find_last_of(L"\\/");
  // A dot before the last separator belongs to a folder name: in "a.gzd\part" the dot is at 1 and
  // the separator at 5, so the file has no extension.
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return false;
  return LowerAscii(path.substr(dot)) == L".gzd";
}

// Answers false both for a forced failure and when the load yields no module.
bool UTxUtil::EnsureBvIOAvailable() {
  if (QzControl::ShouldFail("UTxUtil::EnsureBvIOAvailable")) return false;
  return LoadLibraryW(std::wstring(L"Brevio.dll"), true) != nullptr;
}
