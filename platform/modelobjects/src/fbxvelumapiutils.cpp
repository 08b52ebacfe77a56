// The asset engine's libraries, settings and the changes that write a library file.
#include "fbxvelumapiutils.h"

#include <windows.h>
#include <objbase.h>
#include <winreg.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "fbxvelumengine.h"
#include "fbxvelumlibraryfile.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "utxfile.h"
#include "utxutil.h"

using quorvel::platform::assets::IAssetInstance;
using FBxVelumEngine::Faulted;

namespace {

// Relative to HKEY_CURRENT_USER, so the settings belong to the user rather than the machine. The
// names below are values under this one key.
constexpr const wchar_t* kSettingsKey = L"Software\\Talmaris\\Assets";
constexpr const wchar_t* kFavorites = L"FavoritesLibrary";
constexpr const wchar_t* kSystemPhysical = L"SystemPhysicalLibrary";
constexpr const wchar_t* kStartup = L"StartupLibraries";
constexpr const wchar_t* kActiveAppearance = L"ActiveAppearanceLibrary";
constexpr const wchar_t* kActiveAppearanceName = L"ActiveAppearanceLibraryName";
constexpr const wchar_t* kActiveMaterial = L"ActiveMaterialLibrary";
constexpr const wchar_t* kActiveMaterialName = L"ActiveMaterialLibraryName";
constexpr const wchar_t* kDisplayUnits = L"MaterialDisplayUnits";

// During a change, content may run ahead of the file, while written moves on only after the file
// has been saved. That gap is what makes a rollback possible.
struct Library {
  std::wstring path;  // absolute, lexically normal, native separators
  std::wstring name;  // the file stem
  FBxVelumLibraryContent content;
  // The library as last read or written: what a refused or failed change goes back to.
  std::string written;
};

// Libraries are held by pointer so that a Library* from Find stays valid when the vector grows. It
// ends when that library is removed or the list is cleared.
struct Engine {
  bool started = false;
  std::vector<std::unique_ptr<Library>> libraries;
};

// The engine is allocated once and not destroyed at exit, so code running during static
// destruction can still reach it.
Engine& TheEngine() {
  static auto* engine = new Engine;
  return *engine;
}

void Log(const std::string& entry) { QzControl::Log("assets", entry); }
std::string Utf8(const std::wstring& text) { return QzText::ToUtf8(text); }

std::wstring Normalised(const std::wstring& path) {
  if (path.empty()) return {};
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(UTxFile::NativePath(path), ec);
  if (ec) return {};
  return UTxFile::WideName(absolute.lexically_normal());
}

// Compares spelling only, so both paths must already have gone through Normalised.
bool SamePath(const std::wstring& a, const std::wstring& b) {
#ifdef _WIN32
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
#else
  // Names that differ in letter case are two files here.
  return a == b;
#endif
}

bool FileExists(const std::wstring& path) {
  std::error_code ec;
  // The error_code overload makes an inaccessible path count as absent instead of throwing.
  return !path.empty() && std::filesystem::exists(UTxFile::NativePath(path), ec);
}

// Opened for writing without being created or changed.
bool Writable(const std::wstring& path) {
  // in together with out needs an existing file and keeps its contents; out alone would empty the
  // library being probed.
  std::fstream file(UTxFile::NativePath(path), std::ios::in | std::ios::out | std::ios::binary);
  return file.is_open();
}

// Settings.

std::wstring ReadSetting(const wchar_t* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  std::wstring text;
  DWORD type = 0;
  DWORD size = 0;
  // The first query fetches only type and size. A value of another type reads as empty, just like
  // a missing one.
  if (RegQueryValueExW(key, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_MULTI_SZ)) {
    // The size is in bytes, so 10 bytes give 5 characters plus 2 spare with a two-byte wchar_t. If
    // the value outgrows the buffer between the two queries, the second one fails and the setting
    // reads as empty.
    std::wstring buffer(size / sizeof(wchar_t) + 2, L'\0');
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) == ERROR_SUCCESS) {
      // The query has replaced bytes with the length actually stored, so this cuts off the unused
      // tail.
      buffer.resize(std::min<size_t>(buffer.size(), bytes / sizeof(wchar_t)));
      // A text ends at its terminator; a list keeps its inner ones.
      if (type == REG_SZ) buffer.resize(std::wcslen(buffer.c_str()));
      text = buffer;
    }
  }
  RegCloseKey(key);
  return text;
}

// The list of a REG_MULTI_SZ value (or the one text of a REG_SZ).
std::vector<std::wstring> ReadSettingList(const wchar_t* value) {
  std::vector<std::wstring> list;
  const std::wstring text = ReadSetting(value);
  size_t start = 0;
  while (start < text.size()) {
    // "a\\0b\\0\\0" gives "a" and "b": the empty piece from the closing terminator is skipped, and
    // a last text without a terminator runs to the end.
    size_t end = text.find(L'\0', start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) list.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return list;
}

bool WriteSetting(const wchar_t* value, DWORD type, const BYTE* data, DWORD bytes) {
  HKEY key = nullptr;
  // Opens the key or creates it when absent, so the first setting ever written needs no separate
  // setup.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  const bool written = RegSetValueExW(key, value, 0, type, data, bytes) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

bool WriteSettingText(const wchar_t* value, const std::wstring& text) {
  // The registry counts bytes and expects the terminator to be included: "abc" is 4 characters, or
  // 8 bytes with a two-byte wchar_t.
  return WriteSetting(value, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

bool ReadSettingNumber(const wchar_t* value, DWORD& number) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD bytes = sizeof number;
  // The type is checked after the data has been copied, so number may already be overwritten when
  // this returns false. Callers must set their default again, as GetMaterialDisplayUnits does.
  const bool read = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&number), &bytes) ==
                        ERROR_SUCCESS &&
                    type == REG_DWORD;
  RegCloseKey(key);
  return read;
}

// Libraries.

Library* Find(const std::wstring& path) {
  const std::wstring wanted = Normalised(path);
  if (wanted.empty()) return nullptr;
  for (auto& library : TheEngine().libraries)
    if (SamePath(library->path, wanted)) return library.get();
  return nullptr;
}

std::wstring NewGuidText() {
  GUID guid{};
  if (FAILED(CoCreateGuid(&guid))) return {};
  // The braced form takes 38 characters plus the terminator, which fits in 40.
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

std::wstring StemOf(const std::wstring& normalised) { return UTxFile::WideName(UTxFile::NativePath(normalised).stem()); }

// Does not look for an already loaded copy, so callers check with Find first. A second entry for
// the same path would stay hidden, because Find returns the first match.
bool Load(const std::wstring& path) {
  const std::wstring normalised = Normalised(path);
  FBxVelumLibraryContent content;
  std::string reason;
  if (normalised.empty() || !FBxVelumLibraryFile::Read(normalised, content, reason)) {
    Log("refused " + Utf8(path) + ": " + (normalised.empty() ? std::string("no path") : reason));
    return false;
  }
  auto library = std::make_unique<Library>();
  library->path = normalised;
  library->name = StemOf(normalised);
  // Must come before the next line, which moves the content away.
  library->written = FBxVelumLibraryFile::Serialize(content);
  library->content = std::move(content);
  TheEngine().libraries.push_back(std::move(library));
  Log("load " + Utf8(normalised));
  return true;
}

// What a process starts with: the system physical library when its file is there, then the
// libraries the settings list.
void Start() {
  Engine& engine = TheEngine();
  if (engine.started) return;
  // Set once for the process, so a startup library that fails to load is logged and not retried by
  // later calls.
  engine.started = true;
  std::vector<std::wstring> paths;
  const std::wstring physical = ReadSetting(kSystemPhysical);
  if (FileExists(physical)) paths.push_back(physical);
  for (const std::wstring& p : ReadSettingList(kStartup)) paths.push_back(p);
  // Checked just before each load, so a path listed twice, or a physical library that is also in
  // the startup list, is loaded once.
  for (const std::wstring& p : paths)
    if (!Find(p)) Load(p);
}

// Puts a saved instance's content back into the live one, keeping the objects callers hold:
// connected instances are matched by property and type.
void RestoreInPlace(IAssetInstance& live, const IAssetInstance& saved) {
  // The old properties are moved out first because the assignment below overwrites them, and they
  // hold the connected objects that callers may share.
  std::vector<quorvel::platform::assets::AssetProperty> old = std::move(live.properties);
  live = saved;
  for (auto& property : live.properties) {
    const auto* before = [&]() -> const quorvel::platform::assets::AssetProperty* {
      for (const auto& p : old)
        if (p.name == property.name) return &p;
      return nullptr;
    }();
    // A property that exists only in the saved state has no earlier objects to keep, so its saved
    // ones stay in place.
    if (!before) continue;
    for (auto& connected : property.connected) {
      for (const auto& held : before->connected) {
        if (held && connected && held->type == connected->type) {
          // The held object takes over the saved content before it replaces the pointer, since
          // that pointer is what keeps the saved object alive.
          RestoreInPlace(*held, *connected);
          connected = held;
          break;
        }
      }
    }
  }
}

// Rebuilds the list from the last written text and matches assets by id. Matched assets keep their
// object, so pointers held by callers show the old values again. Assets added by the failed change
// drop out of the list, and removed ones come back as new objects.
void Restore(Library& library) {
  FBxVelumLibraryContent saved;
  std::string reason;
  if (!FBxVelumLibraryFile::Parse(library.written, saved, reason)) return;
  for (auto& asset : saved.assets) {
    for (const auto& live : library.content.assets) {
      if (live && live->id == asset->id) {
        RestoreInPlace(*live, *asset);
        asset = live;
        break;
      }
    }
  }
  library.content = std::move(saved);
  Log("restore " + Utf8(library.path));
}

}  // namespace

namespace FBxVelumEngine {

// Lets QzControl force a failure by name, for instance "FBxVelumAPIUtils.RemoveLibrary". The calls
// below test it before doing any work of their own.
bool Faulted(const char* call) { return QzControl::ShouldFail(std::string("FBxVelumAPIUtils.") + call); }

// Returns the live object shared with the library, not a copy, so edits through it are visible to
// every holder.
std::shared_ptr<IAssetInstance> FindAsset(const std::wstring& library, const std::wstring& id) {
  Start();
  Library* lib = Find(library);
  if (!lib) return nullptr;
  for (const auto& asset : lib->content.assets)
    if (asset && asset->id == id) return asset;
  return nullptr;
}

// Points into the library itself and is valid only while that library stays loaded. Null means not
// loaded, which differs from a loaded library with an empty list.
const std::vector<std::shared_ptr<IAssetInstance>>* AssetsOf(const std::wstring& library) {
  Start();
  Library* lib = Find(library);
  return lib ? &lib->content.assets : nullptr;
}

// The one route for edits that must reach the file. The callback alters the live asset list and
// returns false to refuse; the file is then written and the snapshot renewed. Any refusal or
// failure after the library is found ends in Restore, so memory returns to the last written state.
bool ChangeLibrary(const std::wstring& library, const char* what,
                   const std::function<bool(std::vector<std::shared_ptr<IAssetInstance>>&)>& change, bool faulted) {
  Start();
  Library* lib = Find(library);
  if (!lib) {
    Log(std::string("refused ") + what + " " + Utf8(library) + ": not loaded");
    return false;
  }
  std::string reason;
  // The forced failure and the read-only test come before the callback, so in those cases it never
  // runs.
  if (faulted) {
    reason = "failed";
  } else if (lib->content.readOnly || !Writable(lib->path)) {
    reason = "read-only";
  } else if (!change(lib->content.assets)) {
    reason = "not applicable";
  } else if (FBxVelumLibraryFile::Write(lib->path, lib->content, reason)) {
    // Renewed only after a successful write; doing it earlier would make Restore bring back the
    // unsaved change.
    lib->written = FBxVelumLibraryFile::Serialize(lib->content);
    Log(std::string(what) + " " + Utf8(lib->path));
    return true;
  }
  Log(std::string("refused ") + what + " " + Utf8(lib->path) + ": " + reason);
  Restore(*lib);
  return false;
}

std::wstring NewId() { return NewGuidText(); }

}  // namespace FBxVelumEngine

bool FBxVelumAPIUtils::OpenVelumLibrary(const std::wstring& path) {
  if (Faulted("OpenVelumLibrary")) return false;
  Start();
  // A library that is already open counts as success and keeps its current content.
  if (Find(path)) return true;
  return Load(path);
}

bool FBxVelumAPIUtils::CreateVelumLibrary(const std::wstring& path) {
  if (Faulted("CreateVelumLibrary")) return false;
  Start();
  const std::wstring normalised = Normalised(path);
  // The file test protects an existing file from being overwritten. The loaded test covers a
  // library whose file has since disappeared but which is still in memory.
  if (normalised.empty() || FileExists(normalised) || Find(normalised)) {
    Log("refused create " + Utf8(path) + ": exists");
    return false;
  }
  FBxVelumLibraryContent content;
  content.id = NewGuidText();
  content.displayName = StemOf(normalised);
  std::string reason;
  if (content.id.empty() || !FBxVelumLibraryFile::Write(normalised, content, reason)) {
    Log("refused create " + Utf8(path) + ": " + reason);
    return false;
  }
  Log("create " + Utf8(normalised));
  // Reads the new file back instead of adding the content directly, so a created library enters
  // the list the same way as an opened one.
  return Load(normalised);
}

bool FBxVelumAPIUtils::RemoveLibrary(const std::wstring& path) {
  if (Faulted("RemoveLibrary")) return false;
  Start();
  Library* library = Find(path);
  if (!library) return false;
  auto& list = TheEngine().libraries;
  // Logged before the erase, which destroys the library and the path text with it. The file on
  // disk is not touched.
  Log("remove " + Utf8(library->path));
  // The search always succeeds, because the pointer was just taken from this same list.
  list.erase(std::find_if(list.begin(), list.end(), [&](const auto& l) { return l.get() == library; }));
  return true;
}

int32_t FBxVelumAPIUtils::GetLibsCount() {
  if (Faulted("GetLibsCount")) return 0;
  Start();
  return static_cast<int32_t>(TheEngine().libraries.size());
}

bool FBxVelumAPIUtils::GetLibsNames(std::vector<std::wstring>& paths, std::vector<std::wstring>& names) {
  // Cleared before the first early return, so a failed call leaves both lists empty. On success
  // they run in parallel: names[i] belongs to paths[i].
  paths.clear();
  names.clear();
  if (Faulted("GetLibsNames")) return false;
  Start();
  for (const auto& library : TheEngine().libraries) {
    paths.push_back(library->path);
    names.push_back(library->name);
  }
  return true;
}

std::wstring FBxVelumAPIUtils::GetLibUIName(const std::wstring& path) {
  if (Faulted("GetLibUIName")) return {};
  Start();
  Library* library = Find(path);
  return library ? library->content.displayName : std::wstring();
}

std::wstring FBxVelumAPIUtils::GetLibId(const std::wstring& path) {
  if (Faulted("GetLibId")) return {};
  Start();
  Library* library = Find(path);
  return library ? library->content.id : std::wstring();
}

bool FBxVelumAPIUtils::IsLibReadOnly(const std::wstring& path) {
  if (Faulted("IsLibReadOnly")) return false;
  Start();
  Library* library = Find(path);
  // Tests the file on each call, so a changed permission shows at once. A library that is not
  // loaded gives false, so false alone does not mean writable.
  return library && (library->content.readOnly || !Writable(library->path));
}

std::wstring FBxVelumAPIUtils::FindCaseSensitiveLibPath(const std::wstring& path) {
  if (Faulted("FindCaseSensitiveLibPath")) return {};
  Start();
  Library* library = Find(path);
  // Returns the spelling under which the library was loaded, which is not looked up again on disk.
  return library ? library->path : std::wstring();
}

std::wstring FBxVelumAPIUtils::GetActiveLibPath(bool appearance) {
  if (Faulted("GetActiveLibPath")) return {};
  Start();
  // The setting can name a library that is not loaded in this process; the result is then empty.
  Library* library = Find(ReadSetting(appearance ? kActiveAppearance : kActiveMaterial));
  return library ? library->path : std::wstring();
}

bool FBxVelumAPIUtils::SetActiveLibrary(bool appearance, const std::wstring& path, const std::wstring& name) {
  if (Faulted("SetActiveLibrary")) return false;
  Start();
  Library* library = Find(path);
  if (!library) {
    Log("refused active " + Utf8(path) + ": not loaded");
    return false;
  }
  // Stores the loaded library's normalised path rather than the caller's spelling, so it does not
  // depend on the current directory when read later.
  if (!WriteSettingText(appearance ? kActiveAppearance : kActiveMaterial, library->path) ||
      !WriteSettingText(appearance ? kActiveAppearanceName : kActiveMaterialName, name))
    return false;
  Log(std::string("active ") + (appearance ? "appearance " : "material ") + Utf8(library->path));
  return true;
}

std::wstring FBxVelumAPIUtils::GetFavoriteLibraryPath() {
  if (Faulted("GetFavoriteLibraryPath")) return {};
  std::wstring path = ReadSetting(kFavorites);
  // A configured path is returned as stored, without checking that the file exists. Only the
  // default below creates its folder.
  if (!path.empty()) return path;
  const std::wstring folder = UTxUtil::GetAppDataPathRoaming(false);
  if (folder.empty()) return {};
  std::error_code ec;
  // The error code keeps a failed creation from throwing; the path is returned either way.
  std::filesystem::create_directories(UTxFile::NativePath(folder), ec);
  return UTxFile::WideName(UTxFile::NativePath(folder) / "Favorites.qrvllib");
}

std::wstring FBxVelumAPIUtils::GetSystemPhysicalVelumLibraryFullPath() {
  if (Faulted("GetSystemPhysicalVelumLibraryFullPath")) return {};
  // Returns the raw setting, even for a file that Start skipped because it was absent.
  return ReadSetting(kSystemPhysical);
}

bool FBxVelumAPIUtils::GetMaterialDisplayUnits(int32_t& units) {
  if (Faulted("GetMaterialDisplayUnits")) return false;
  DWORD stored = 1;
  // A missing or non-numeric setting means 1. A stored number other than 1 or 2 makes the call
  // fail and leaves units unchanged.
  if (!ReadSettingNumber(kDisplayUnits, stored)) stored = 1;
  if (stored != 1 && stored != 2) return false;
  units = static_cast<int32_t>(stored);
  return true;
}

bool FBxVelumAPIUtils::SetMaterialDisplayUnits(int32_t units) {
  if (Faulted("SetMaterialDisplayUnits")) return false;
  if (units != 1 && units != 2) {
    Log("refused display units " + std::to_string(units));
    return false;
  }
  const DWORD value = static_cast<DWORD>(units);
  if (!WriteSetting(kDisplayUnits, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value)) return false;
  Log("display units " + std::to_string(units));
  return true;
}

// Clearing started makes the next call read the settings and load the startup libraries again.
// Library pointers and asset lists obtained earlier become invalid, while assets held through
// shared pointers survive.
void FBxVelumAPIUtils::ResetForTesting() {
  Engine& engine = TheEngine();
  engine.libraries.clear();
  engine.started = false;
}
