/*
 * Loads and saves the application's preferences under HKEY_CURRENT_USER and runs the requests that
 * change them in memory. Macro lists declare each value's type, field, default and name;
 * ForEachArea, VisitNotebook and VisitDrawing expand them for both directions, while AreaKey holds
 * the key and Decode and Encode convert the bytes. The store is made and loaded on the first call
 * of FWxPreferences::Store. Requests alter memory only: a change reaches the registry when the
 * write method for its area is called.
 */
#include "fwxpreferences.h"

#include <windows.h>
#include <winreg.h>
#include <shlwapi.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "fwxoptionsrequests.h"
#include "fwxrequestfields.h"
#include "nbxpreferences.h"
#include "qzcontrol.h"
#include "qzregistrybatch.h"
#include "qztext.h"
#include "svxutil.h"
#include "ufrx.h"
#include "utxfile.h"

namespace {

constexpr const wchar_t* kRoot = L"Software\\Talmaris\\Framework\\";
constexpr const char* kChannel = "framework.preferences";

// Counts save attempts, failed ones included; the notebook and drawing areas have counters of
// their own.
unsigned g_saves = 0;

void Note(const std::wstring& area, const wchar_t* name, const char* what) {
  // Tested first so that the text conversions are skipped while logging is off.
  if (QzControl::Logging())
    QzControl::Log(kChannel, "preference " + QzText::ToUtf8(area) + "\\" + QzText::ToUtf8(name) + " " + what);
}

// How each declared type is kept in the registry: booleans and small integers as REG_DWORD
// (range-checked), doubles as the REG_QWORD of their bits (exact), strings as REG_SZ.
bool Decode(DWORD type, const std::vector<BYTE>& data, bool& value) {
  if (type != REG_DWORD || data.size() != 4) return false;
  DWORD d;
  std::memcpy(&d, data.data(), 4);
  // A stored 2 is refused as damaged rather than read as true, so the caller keeps its fallback.
  if (d > 1) return false;
  value = d == 1;
  return true;
}
bool Decode(DWORD type, const std::vector<BYTE>& data, uint8_t& value) {
  if (type != REG_DWORD || data.size() != 4) return false;
  DWORD d;
  std::memcpy(&d, data.data(), 4);
  // Refused rather than truncated: 0x101 would otherwise be read as 1.
  if (d > 0xFF) return false;
  value = static_cast<uint8_t>(d);
  return true;
}
bool Decode(DWORD type, const std::vector<BYTE>& data, uint32_t& value) {
  if (type != REG_DWORD || data.size() != 4) return false;
  std::memcpy(&value, data.data(), 4);
  return true;
}
bool Decode(DWORD type, const std::vector<BYTE>& data, int32_t& value) {
  if (type != REG_DWORD || data.size() != 4) return false;
  std::memcpy(&value, data.data(), 4);
  return true;
}
// A colour: the REG_BINARY of its four floats, each within 0 to 1 (NaN refused).
bool Decode(DWORD type, const std::vector<BYTE>& data, GRxColor& value) {
  if (type != REG_BINARY || data.size() != 16) return false;
  float channels[4];
  std::memcpy(channels, data.data(), 16);
  // The range test is negated because comparisons with NaN are false; asking for c < 0 or c > 1
  // instead would let NaN through.
  for (float c : channels)
    if (!(c >= 0.0f && c <= 1.0f)) return false;
  value = GRxColor{channels[0], channels[1], channels[2], channels[3]};
  return true;
}
// A recolour table: the REG_BINARY of its 32 colours, each as above; any damaged colour refuses
// the whole table.
bool Decode(DWORD type, const std::vector<BYTE>& data, FWxColorScheme::RecolorTable& value) {
  constexpr size_t kColor = 4 * sizeof(float);
  // A colour takes 16 bytes, so 32 of them need exactly 512; entry 2, for example, is bytes 32 to
  // 47.
  if (type != REG_BINARY || data.size() != kColor * FWxColorScheme::kRecolorCount) return false;
  // Filled aside and assigned at the end, so a refused table leaves value unchanged.
  FWxColorScheme::RecolorTable table;
  for (size_t i = 0; i < table.size(); ++i) {
    const std::vector<BYTE> one(data.begin() + static_cast<std::ptrdiff_t>(i * kColor),
                                data.begin() + static_cast<std::ptrdiff_t>((i + 1) * kColor));
    if (!Decode(REG_BINARY, one, table[i])) return false;
  }
  value = table;
  return true;
}
// A fraction: the REG_DWORD of its float bits, within 0 to 1 (NaN refused).
bool Decode(DWORD type, const std::vector<BYTE>& data, float& value) {
  // Integers are stored as REG_DWORD too, so the type alone does not show a float. If a field's
  // declared type changes from integer to float, an old stored 1 passes as a fraction of about
  // 1.4e-45.
  if (type != REG_DWORD || data.size() != 4) return false;
  float f;
  std::memcpy(&f, data.data(), 4);
  if (!(f >= 0.0f && f <= 1.0f)) return false;
  value = f;
  return true;
}
[[maybe_unused]] bool Decode(DWORD type, const std::vector<BYTE>& data, double& value) {
  if (type != REG_QWORD || data.size() != 8) return false;
  std::memcpy(&value, data.data(), 8);
  return true;
}
// A list of numbers: the REG_BINARY of its doubles; one that is not finite refuses the list.
bool Decode(DWORD type, const std::vector<BYTE>& data, std::vector<double>& value) {
  // No bytes at all is a valid, empty list, while 20 bytes are refused because they are not a
  // multiple of 8.
  if (type != REG_BINARY || data.size() % sizeof(double) != 0) return false;
  std::vector<double> list(data.size() / sizeof(double));
  // An empty vector's data() may be null, which memcpy does not allow even for zero bytes.
  if (!list.empty()) std::memcpy(list.data(), data.data(), data.size());
  for (double d : list)
    if (!std::isfinite(d)) return false;
  value = std::move(list);
  return true;
}
bool Decode(DWORD type, const std::vector<BYTE>& data, std::wstring& value) {
  if (type != REG_SZ || data.size() % sizeof(wchar_t) != 0) return false;
  std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
  // Registry strings may be stored with or without their terminator. Cutting at the first NUL
  // handles both, and also drops whatever follows it.
  const size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.resize(end);
  value = text;
  return true;
}

// A list as REG_MULTI_SZ: each text ends at its NUL, and an empty text ends the list (so none is
// kept, and none is ever saved: an empty entry would end the list early).
bool Decode(DWORD type, const std::vector<BYTE>& data, std::vector<std::wstring>& value) {
  if (type != REG_MULTI_SZ || data.size() % sizeof(wchar_t) != 0) return false;
  const std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
  std::vector<std::wstring> list;
  // For A, NUL, B, NUL, NUL the loop takes A at 0 and B at 2, then finds a NUL at its start
  // position 4 and stops. A last text without a NUL runs to the end of the data.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(L'\0', start);
    if (end == std::wstring::npos) end = text.size();
    if (end == start) break;
    list.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  value = std::move(list);
  return true;
}

std::pair<DWORD, std::vector<BYTE>> Encode(uint32_t value) {
  std::vector<BYTE> data(4);
  std::memcpy(data.data(), &value, 4);
  return {REG_DWORD, data};
}
// The cast keeps the bit pattern: -1 is stored as 0xFFFFFFFF, and Decode copies the same bits back
// to -1.
std::pair<DWORD, std::vector<BYTE>> Encode(int32_t value) { return Encode(static_cast<uint32_t>(value)); }
std::pair<DWORD, std::vector<BYTE>> Encode(bool value) { return Encode(static_cast<uint32_t>(value ? 1 : 0)); }
std::pair<DWORD, std::vector<BYTE>> Encode(uint8_t value) { return Encode(static_cast<uint32_t>(value)); }
std::pair<DWORD, std::vector<BYTE>> Encode(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return Encode(bits);
}
std::pair<DWORD, std::vector<BYTE>> Encode(const GRxColor& value) {
  // The channel order has to match the one in Decode, and changing both would still misread the
  // colours already saved.
  const float channels[4] = {value.red, value.green, value.blue, value.alpha};
  std::vector<BYTE> data(16);
  std::memcpy(data.data(), channels, 16);
  return {REG_BINARY, data};
}
std::pair<DWORD, std::vector<BYTE>> Encode(const FWxColorScheme::RecolorTable& value) {
  std::vector<BYTE> data;
  for (const GRxColor& color : value) {
    const std::vector<BYTE> one = Encode(color).second;
    data.insert(data.end(), one.begin(), one.end());
  }
  return {REG_BINARY, data};
}
[[maybe_unused]] std::pair<DWORD, std::vector<BYTE>> Encode(double value) {
  std::vector<BYTE> data(8);
  std::memcpy(data.data(), &value, 8);
  return {REG_QWORD, data};
}
std::pair<DWORD, std::vector<BYTE>> Encode(const std::vector<double>& value) {
  std::vector<BYTE> data(value.size() * sizeof(double));
  if (!value.empty()) std::memcpy(data.data(), value.data(), data.size());
  return {REG_BINARY, data};
}
std::pair<DWORD, std::vector<BYTE>> Encode(const std::vector<std::wstring>& value) {
  std::wstring text;
  for (const std::wstring& entry : value) {
    // Each entry is cut at its first NUL and dropped if nothing is left: "a", "" and "b" are
    // stored as a, NUL, b, NUL, NUL and load as two entries.
    const std::wstring clean = entry.substr(0, entry.find(L'\0'));
    if (clean.empty()) continue;
    text += clean;
    text += L'\0';
  }
  // Ends the list. An empty list is therefore one NUL, which Decode reads back as empty.
  text += L'\0';
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
  return {REG_MULTI_SZ, std::vector<BYTE>(bytes, bytes + text.size() * sizeof(wchar_t))};
}
std::pair<DWORD, std::vector<BYTE>> Encode(const std::wstring& value) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(value.c_str());
  // The extra character is the terminator that c_str guarantees and REG_SZ expects: with two-byte
  // characters, "ab" is stored as 6 bytes.
  return {REG_SZ, std::vector<BYTE>(bytes, bytes + (value.size() + 1) * sizeof(wchar_t))};
}

// One area's key, open for reading (null when it does not exist) or for writing.
class AreaKey {
 public:
  // Writing creates a missing key. Reading does not, and a missing key is then no failure, merely
  // a sign that nothing has been saved. The access asked for covers one direction only, so a key
  // opened for writing cannot be used to load.
  AreaKey(const std::wstring& area, bool write) : m_area(area) {
    const std::wstring path = kRoot + area;
    const LSTATUS status =
        write ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                nullptr, &m_key, nullptr)
              : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &m_key);
    if (status != ERROR_SUCCESS) {
      // Null is the mark that the methods and the destructor test, so a failed open must not leave
      // another value in the handle.
      m_key = nullptr;
      if (write || status != ERROR_FILE_NOT_FOUND) m_failed = true;
    }
  }
  ~AreaKey() {
    if (m_key) RegCloseKey(m_key);
  }
  AreaKey(const AreaKey&) = delete;
  AreaKey& operator=(const AreaKey&) = delete;

  bool Failed() const { return m_failed; }

  template <class T>
  void Load(const wchar_t* name, T& field, const T& initial) {
    // The default goes in first, so whatever stops Reread, the field ends at its default and not
    // at an earlier value from memory.
    field = initial;
    Reread(name, field, "default kept");
  }

  // The stored value into the field; one that is missing, unreadable or damaged leaves the field
  // as it is (logged with what is kept).
  template <class T>
  void Reread(const wchar_t* name, T& field, const std::string& kept) {
    if (!m_key) {
      Note(m_area, name, ((m_failed ? "unreadable, " : "missing, ") + kept).c_str());
      return;
    }
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and asks only for the size; the second fetches the bytes.
    // If the value grows in between, the second query fails and the value counts as unreadable. If
    // it shrinks, the resize below cuts the buffer to what was really read.
    if (RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      Note(m_area, name, ("missing, " + kept).c_str());
      return;
    }
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(m_key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
      Note(m_area, name, ("unreadable, " + kept).c_str());
      return;
    }
    data.resize(size);
    // Decoded aside, so the field changes only once the whole value has been accepted.
    T value{};
    if (!Decode(type, data, value)) {
      Note(m_area, name, ("of the wrong type or out of range, " + kept).c_str());
      return;
    }
    field = value;
  }

  template <class T>
  void Save(const wchar_t* name, const T& field) {
    // The constructor has already recorded the failed open. With an open key, a value that cannot
    // be written marks the area as failed but does not stop the values after it.
    if (!m_key) return;
    const auto [type, data] = Encode(field);
    if (RegSetValueExW(m_key, name, 0, type, data.data(), static_cast<DWORD>(data.size())) != ERROR_SUCCESS) {
      m_failed = true;
      Note(m_area, name, "not written");
    }
  }

 private:
  std::wstring m_area;
  HKEY m_key = nullptr;
  // Set by a failed open or a failed write and never cleared. Values that are missing or damaged
  // on loading do not set it, since their fallback is a normal outcome.
  bool m_failed = false;
};

// The areas and their declarations, for load and save alike: one key per area, one value per row
// of its list.
template <class Visit>
void ForEachArea(FWxPreferences& store, bool write, bool& failed, Visit&& visit) {
// The cast gives the default the field's own type, which Load needs because it deduces one T from
// both arguments.
#define FWX_VISIT(type, field, initial, name) visit(key, name, area.field, static_cast<type>(initial));
// Each use opens the key for the span of its own block. File, Display and ColorSchemes are opened
// more than once, so value names have to be unique across all lists that share a key.
#define FWX_AREA(keyName, areaObject, LIST) \
  {                                          \
    AreaKey key(keyName, write);             \
    auto& area = areaObject;                 \
    LIST(FWX_VISIT)                          \
    failed = failed || key.Failed();         \
  }
  FWX_AREA(L"File", store.file, FWX_FILE_PREFERENCES)
  FWX_AREA(L"File", store.file, FWX_FILE_GENERAL_PREFERENCES)
  FWX_AREA(L"Display", store.GetDisplayPreferences(), SMX_DISPLAY_PREFERENCES)
  FWX_AREA(L"Txn", store.txn, FWX_TXN_PREFERENCES)
  FWX_AREA(L"VBA", store.vba, FWX_VBA_PREFERENCES)
  FWX_AREA(L"ContentCenter", store.contentCenter, FWX_CONTENT_CENTER_PREFERENCES)
  FWX_AREA(L"Folders", *UTxFolderPreferences::GetFolderPreferences(), UTX_FOLDER_PREFERENCES)
  FWX_AREA(L"FileNames", *UTxFileNamePreferences::GetFileNamePreferences(), UTX_FILE_NAME_PREFERENCES)
  FWX_AREA(L"Display", store.GetDisplayPreferences().style, SMX_VISUAL_STYLE)
  FWX_AREA(L"Selection", store.selection, FWX_SELECTION_PREFERENCES)
  FWX_AREA(L"HUD", store.hud, FWX_HUD_PREFERENCES)
  FWX_AREA(L"Report", store.report, FWX_REPORT_PREFERENCES)
  FWX_AREA(L"Ribbon", store.ribbon, FWX_RIBBON_PREFERENCES)
  FWX_AREA(L"GripSnap", store.gripSnap, FWX_GRIP_SNAP_PREFERENCES)
  FWX_AREA(L"SpellCheck", store.spellCheck, FWX_SPELL_CHECK_PREFERENCES)
  FWX_AREA(L"Sketch", store.sketch, FWX_SKETCH_PREFERENCES)
  FWX_AREA(L"Part", store.part, FWX_PART_PREFERENCES)
  FWX_AREA(L"Assembly", store.assembly, FWX_ASSEMBLY_PREFERENCES)
  FWX_AREA(L"ColorSchemes", store.colorSchemes, FWX_COLOR_SCHEME_PREFERENCES)
  FWX_AREA(L"Catalog", store.catalog, FWX_CATALOG_PREFERENCES)
  FWX_AREA(L"Zorbic", store, FWX_ZORBIC_PREFERENCES)
  {
    // What the schemes keep of their own: their texture paths and recolours, by scheme name.
    AreaKey key(L"ColorSchemes", write);
    // These values are reached through accessors, so each is copied out, visited and set back:
    // loading changes the copy, saving leaves it as it was. The scheme's name is part of the value
    // name, as in BackgroundTexturePath:Dark for a scheme called Dark, so a renamed scheme no
    // longer finds what was saved under its old name.
    for (FWxColorScheme* scheme : store.colorSchemes.GetColorSchemes()) {
      const std::wstring suffix = L":" + scheme->GetSchemeName();
      std::wstring background = scheme->GetBackgroundTexturePath();
      std::wstring environment = scheme->GetEnvironmentTexturePath();
      std::wstring cube = scheme->GetEnvironmentCubeTexturePath();
      FWxColorScheme::RecolorTable recolors = scheme->GetRecolors();
      visit(key, (L"BackgroundTexturePath" + suffix).c_str(), background, std::wstring());
      visit(key, (L"EnvironmentTexturePath" + suffix).c_str(), environment, std::wstring());
      visit(key, (L"EnvironmentCubeTexturePath" + suffix).c_str(), cube, std::wstring());
      visit(key, (L"Recolors" + suffix).c_str(), recolors, scheme->DefaultRecolors());
      scheme->SetBackgroundTexturePath(background);
      scheme->SetEnvironmentTexturePath(environment);
      scheme->SetEnvironmentCubeTexturePath(cube);
      scheme->SetRecolors(recolors);
    }
    failed = failed || key.Failed();
  }
#undef FWX_AREA
#undef FWX_VISIT
}

unsigned g_notebookSaves = 0;

// Gives the object without loading it. VisitNotebook has to use this and not
// NBxPreferences::GetInstance, whose static initialiser calls it: going back through GetInstance
// would enter that initialiser a second time.
NBxPreferencesInstance& NotebookInstance() {
  static auto* notebook = new NBxPreferencesInstance;  // lives as long as the process
  return *notebook;
}

// The notebook's own key, for load and save alike.
template <class Visit>
bool VisitNotebook(bool write, Visit&& visit) {
  AreaKey key(L"Notebook", write);
  NBxPreferencesInstance& area = NotebookInstance();
#define NBX_VISIT(type, field, initial, name) visit(key, name, area.field, static_cast<type>(initial));
  NBX_NOTEBOOK_PREFERENCES(NBX_VISIT)
#undef NBX_VISIT
  return !key.Failed();
}

unsigned g_drawingSaves = 0;

// The drawing area's own key, for load and save alike.
template <class Visit>
bool VisitDrawing(FWxDrawingPreferences& area, bool write, Visit&& visit) {
  AreaKey key(L"Drawing", write);
#define DLX_VISIT(type, field, initial, name) visit(key, name, area.field, static_cast<type>(initial));
  DLX_DRAWING_PREFERENCES(DLX_VISIT)
#undef DLX_VISIT
  return !key.Failed();
}

void LoadDrawing(FWxDrawingPreferences& area) {
  VisitDrawing(area, false, [](AreaKey& key, const wchar_t* name, auto& field, const auto& initial) {
    key.Load(name, field, initial);
  });
}

}  // namespace

void DLxOptionsPreference::LoadPreferences() { LoadDrawing(FWxPreferences::Store().drawing); }

bool DLxOptionsPreference::WritePreferences() {
  ++g_drawingSaves;
  QzRegistryBatch batch;
  bool written =
      VisitDrawing(FWxPreferences::Store().drawing, true,
                   [](AreaKey& key, const wchar_t* name, auto& field, const auto&) { key.Save(name, field); });
  // Commit stands on the left so that it runs in any case; with written first, one failed value
  // would skip the commit for all the others.
  written = batch.Commit() == ERROR_SUCCESS && written;
  QzControl::Log(kChannel,
                 written ? "DLxOptionsPreference::WritePreferences" : "DLxOptionsPreference::WritePreferences failed");
  return written;
}

unsigned DLxOptionsPreference::SaveCount() { return g_drawingSaves; }

NBxPreferencesInstance* NBxPreferences::GetInstance() {
  // The initialiser runs once, on the first request. A direct call of LoadPreferences does not
  // count as that load, so the first GetInstance after it reads the registry again.
  static const bool loaded = [] {
    LoadPreferences();
    return true;
  }();
  (void)loaded;
  return &NotebookInstance();
}

void NBxPreferences::LoadPreferences() {
  VisitNotebook(false, [](AreaKey& key, const wchar_t* name, auto& field, const auto& initial) {
    key.Load(name, field, initial);
  });
}

bool NBxPreferences::WritePreferences() {
  ++g_notebookSaves;
  QzRegistryBatch batch;
  bool written =
      VisitNotebook(true, [](AreaKey& key, const wchar_t* name, auto& field, const auto&) { key.Save(name, field); });
  written = batch.Commit() == ERROR_SUCCESS && written;
  QzControl::Log(kChannel, written ? "NBxPreferences::WritePreferences" : "NBxPreferences::WritePreferences failed");
  return written;
}

unsigned NBxPreferences::SaveCount() { return g_notebookSaves; }

FWxPreferences& FWxPreferences::Store() {
  static FWxPreferences* store = [] {
    FWxPreferences* made = new FWxPreferences;  // lives as long as the process
    // This runs inside the initialiser of the static store, so nothing reached from it may call
    // Store(), which would enter the same initialisation again. ForEachArea therefore works on the
    // store it is passed.
    made->LoadFromRegistry();
    return made;
  }();
  return *store;
}

FWxFilePreferences* FWxPreferences::GetFilePreferences() {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  return preferences ? &preferences->file : nullptr;
}

void FWxPreferences::LoadFromRegistry() {
  bool failed = false;
  ForEachArea(*this, false, failed,
              [](AreaKey& key, const wchar_t* name, auto& field, const auto& initial) { key.Load(name, field, initial); });
  // The database's default representation is the file area's first representation id.
  UFRx::SetDefaultRepID(file.defaultRepresentationId);
  NBxPreferences::LoadPreferences();
  // The drawing area's own key (on the first load the store is still being made: its own area).
  LoadDrawing(drawing);
  // Speaks only for the areas of ForEachArea: the results of the notebook and drawing loads are
  // not part of failed.
  QzControl::Log(kChannel, failed ? "LoadFromRegistry failed" : "LoadFromRegistry");
}

void FWxPreferences::Reset() {
  // The areas are assigned in place, so pointers to them, such as the one from GetFilePreferences,
  // stay valid. Only memory changes; the registry keeps its values until the next save.
  file = FWxFilePreferences();
  drawing = FWxDrawingPreferences();
  assembly = FWxAssemblyPreferences();
  transcript = FWxTranscriptPreferences();
  txn = FWxTxnPreferences();
  vba = FWxVBAPreferences();
  contentCenter = FWxContentCenterPreferences();
  alias = SMxAliasPreferences();
  selection = FWxSelectionPreferences();
  hud = FWxHUDPreferences();
  report = FWxReportPreferences();
  ribbon = FWxRibbonPreferences();
  gripSnap = FWxGripSnapPreferences();
  spellCheck = FWxSpellCheckPreferences();
  sketch = FWxSketchPreferences();
  part = FWxPartPreferences();
  colorSchemes.Reset();
  catalog = FWxCatalogPreferences();
// These values are members of the store itself, with no area object to replace, so their defaults
// come from the declaration rows.
#define FWX_RESET(type, field, initial, name) field = static_cast<type>(initial);
  FWX_ZORBIC_PREFERENCES(FWX_RESET)
#undef FWX_RESET
  NBxPreferences::Reset();
  display.Reset();
  *UTxFolderPreferences::GetFolderPreferences() = UTxFolderPreferences();
  *UTxFileNamePreferences::GetFileNamePreferences() = UTxFileNamePreferences();
  // The object database was given its own default id, which would otherwise stay at the one from
  // before the reset.
  UFRx::SetDefaultRepID(file.defaultRepresentationId);
}

// Saves the areas of ForEachArea only. The notebook and the drawing area are written by
// NBxPreferences and DLxOptionsPreference, each with its own batch and counter.
bool FWxPreferences::WriteApplicationOptionsToRegistry() {
  ++g_saves;
  bool failed = false;
  // Hundreds of values: one write of the registry, not one each.
  QzRegistryBatch batch;
  ForEachArea(Store(), true, failed,
              [](AreaKey& key, const wchar_t* name, auto& field, const auto&) { key.Save(name, field); });
  // Commit again comes first, so that an earlier failure does not skip it.
  failed = batch.Commit() != ERROR_SUCCESS || failed;
  QzControl::Log(kChannel, failed ? "WriteApplicationOptionsToRegistry failed" : "WriteApplicationOptionsToRegistry");
  return !failed;
}

unsigned FWxPreferences::SaveCount() { return g_saves; }

namespace {

// One value of the assembly area read again from its key, under the name its declaration gives.
template <class T>
void RereadAssemblyValue(FWxAssemblyPreferences& area, T& wanted) {
  AreaKey key(L"Assembly", false);
// Finds the value's registry name by address: the row whose field is the very object passed in is
// the one read, so wanted has to be a member of area. The type test drops rows of other types at
// compile time, since comparing pointers to unrelated types would not compile.
#define FWX_REREAD(type, field, initial, name)         \
  if constexpr (std::is_same_v<type, T>) {              \
    if (&area.field == &wanted) key.Reread(name, area.field, "memory kept"); \
  }
  FWX_ASSEMBLY_PREFERENCES(FWX_REREAD)
#undef FWX_REREAD
}

}  // namespace

// With reread, the value comes fresh from the registry, so one saved meanwhile by another process
// is seen, and an unsaved change in memory is overwritten. A missing or damaged value leaves
// memory as it is.
bool FWxAssemblyPreferences::GetEnableAssemblyLite(bool reread) {
  if (reread) RereadAssemblyValue(*this, enableAssemblyLite);
  return enableAssemblyLite;
}

unsigned FWxAssemblyPreferences::GetAssemblyLiteMinimumDocCount(bool reread) {
  if (reread) RereadAssemblyValue(*this, assemblyLiteMinimumDocCount);
  return assemblyLiteMinimumDocCount;
}

void FWxFilePreferences::SetTemplateDir(const std::wstring& folder) {
  templateDir = folder;
  QzControl::Log("framework", "SetTemplateDir " + QzText::ToUtf8(folder));
}

// The option requests.

namespace {

// Filled in by hand in MFC's field order: name, size, schema 0xFFFF for a class that is not
// serialised, no function to create an object, and the base class. The last is what lets IsKindOf
// recognise a FWxNoTxnRequest.
CRuntimeClass g_classDefaultSave = {"FWxDefaultSaveOptionsRequest", sizeof(FWxDefaultSaveOptionsRequest), 0xFFFF,
                                    nullptr, &FWxNoTxnRequest::GetThisClass, nullptr};
CRuntimeClass g_classFileOptions = {"FWxFileOptionsRequest", sizeof(FWxFileOptionsRequest), 0xFFFF, nullptr,
                                    &FWxNoTxnRequest::GetThisClass, nullptr};
CRuntimeClass g_classContentCenter = {"FWxContentCenterOptionsRequest", sizeof(FWxContentCenterOptionsRequest),
                                      0xFFFF, nullptr, &FWxNoTxnRequest::GetThisClass, nullptr};

using FWxRequestFields::Apply;

// A run: refused while the store is absent; else apply writes the fields that are set into their
// areas and the run is logged with them.
template <class ApplyFields>
UTxResult RunOptionsRequest(const char* name, ApplyFields&& apply) {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  if (!preferences) {
    QzControl::Log(kChannel, std::string(name) + " refused: no store");
    return UTxResult(static_cast<int32_t>(FWxPreferenceErrors::kNoStore));
  }
  std::string entry = name;
  apply(*preferences, entry);
  QzControl::Log(kChannel, entry);
  return UTxResult::Success();
}

// A drive letter and colon without a separator after them ("C:x", "C:") name a place relative to
// that drive's current folder: not absolute.
bool IsDriveRelative(const std::wstring& text) {
  return text.size() >= 2 && text[1] == L':' && (text.size() == 2 || (text[2] != L'\\' && text[2] != L'/'));
}
// A NUL inside the text would end it early for the Windows calls, which would then test a shorter
// path than the one kept. PathIsRelativeW takes a drive letter and colon as absolute, so "C:x"
// needs the separate test.
bool AcceptableText(const std::wstring& text) {
  return !text.empty() && text.find(L'\0') == std::wstring::npos && !PathIsRelativeW(text.c_str()) &&
         !IsDriveRelative(text);
}
bool IsExistingFolder(const std::wstring& text) { return AcceptableText(text) && PathIsDirectoryW(text.c_str()); }
bool IsExistingFile(const std::wstring& text) {
  std::error_code ec;
  // With the error code argument, a path that cannot be examined gives false instead of an
  // exception.
  return AcceptableText(text) && std::filesystem::is_regular_file(UTxFile::NativePath(text), ec);
}
// Tests the text when it is set, not when the request runs. A refused text leaves the field as it
// was, so an earlier accepted value stays in the request.
bool SetChecked(std::optional<std::wstring>& field, const std::wstring& text, bool (*accepts)(const std::wstring&)) {
  if (!accepts(text)) return false;
  field = text;
  return true;
}

}  // namespace

// Relies on the request and the file area using the same name for a field; that name also goes
// into the log.
#define FWX_APPLY(field) Apply(field, preferences.file.field, #field, entry);
#define FWX_APPLY_AREA(area, field) Apply(field, FWxRequestAreas::area(preferences).field, #field, entry);

FWxDefaultSaveOptionsRequest* FWxDefaultSaveOptionsRequest::Create() {
  if (QzControl::ShouldFail("FWxDefaultSaveOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) FWxDefaultSaveOptionsRequest;
}
CRuntimeClass* FWxDefaultSaveOptionsRequest::GetThisClass() { return &g_classDefaultSave; }
CRuntimeClass* FWxDefaultSaveOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }
UTxResult FWxDefaultSaveOptionsRequest::_Execute(FWxSceneDoc*) {
  return RunOptionsRequest("FWxDefaultSaveOptionsRequest", [this](FWxPreferences& preferences, std::string& entry) {
    FWX_DEFAULT_SAVE_OPTIONS_REQUEST(FWX_APPLY)
  });
}

FWxFileOptionsRequest* FWxFileOptionsRequest::Create() {
  if (QzControl::ShouldFail("FWxFileOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) FWxFileOptionsRequest;
}
CRuntimeClass* FWxFileOptionsRequest::GetThisClass() { return &g_classFileOptions; }
CRuntimeClass* FWxFileOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }
UTxResult FWxFileOptionsRequest::_Execute(FWxSceneDoc*) {
  return RunOptionsRequest("FWxFileOptionsRequest", [this](FWxPreferences& preferences, std::string& entry) {
    // A new representation id has to reach the object database as well as the store, because the
    // database does not read the store for it.
    FWX_FILE_OPTIONS_REQUEST(FWX_APPLY_AREA)
    if (defaultRepresentationId) UFRx::SetDefaultRepID(*defaultRepresentationId);
  });
}
bool FWxFileOptionsRequest::SetTemplatesDir(const std::wstring& folder) {
  return SetChecked(templateFolder, folder, IsExistingFolder);
}
bool FWxFileOptionsRequest::SetDesignDataDir(const std::wstring& folder) {
  return SetChecked(designDataFolder, folder, IsExistingFolder);
}
bool FWxFileOptionsRequest::SetContentCenterDir(const std::wstring& folder) {
  return SetChecked(contentCenterFolder, folder, IsExistingFolder);
}
bool FWxFileOptionsRequest::SetSymbolLibDir(const std::wstring& folder) {
  return SetChecked(symbolLibraryFolder, folder, IsExistingFolder);
}
bool FWxFileOptionsRequest::SetTextureDir(const std::wstring& folder) {
  return SetChecked(appTextureFolder, folder, IsExistingFolder);
}
bool FWxFileOptionsRequest::SetPresetsDir(const std::wstring& folder) {
  return SetChecked(presetsFolder, folder, IsExistingFolder);
}
bool FWxFileOptionsRequest::SetEnvironmentDir(const std::wstring& folder) {
  return SetChecked(iblEnvironmentFolder, folder, IsExistingFolder);
}
bool FWxFileOptionsRequest::SetPythonExecutable(const std::wstring& file) {
  return SetChecked(pythonExecutable, file, IsExistingFile);
}

FWxContentCenterOptionsRequest* FWxContentCenterOptionsRequest::Create() {
  if (QzControl::ShouldFail("FWxContentCenterOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) FWxContentCenterOptionsRequest;
}
CRuntimeClass* FWxContentCenterOptionsRequest::GetThisClass() { return &g_classContentCenter; }
CRuntimeClass* FWxContentCenterOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }
UTxResult FWxContentCenterOptionsRequest::_Execute(FWxSceneDoc*) {
  return RunOptionsRequest("FWxContentCenterOptionsRequest", [this](FWxPreferences& preferences, std::string& entry) {
    FWX_CONTENT_CENTER_OPTIONS_REQUEST(FWX_APPLY_AREA)
  });
}

namespace {
CRuntimeClass g_classZorbic = {"FWxZorbicOptionsRequest", sizeof(FWxZorbicOptionsRequest), 0xFFFF, nullptr,
                               &FWxNoTxnRequest::GetThisClass, nullptr};
}  // namespace
CRuntimeClass* FWxZorbicOptionsRequest::GetThisClass() { return &g_classZorbic; }
CRuntimeClass* FWxZorbicOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }
UTxResult FWxZorbicOptionsRequest::_Execute(FWxSceneDoc*) {
  return RunOptionsRequest("FWxZorbicOptionsRequest", [this](FWxPreferences& preferences, std::string& entry) {
    Apply(m_externalRuleDirectories, preferences.externalRuleDirectories, "externalRuleDirectories", entry);
    Apply(m_externalRuleFilenames, preferences.externalRuleFilenames, "externalRuleFilenames", entry);
    Apply(m_externalRuleDefaultExtension, preferences.externalRuleDefaultExtension, "externalRuleDefaultExtension",
          entry);
    Apply(m_customAddinDirectory, preferences.customAddinDirectory, "customAddinDirectory", entry);
    Apply(zorbicSettingA, preferences.zorbicSettingA, "zorbicSettingA", entry);
    Apply(zorbicSettingB, preferences.zorbicSettingB, "zorbicSettingB", entry);
    Apply(zorbicFlag, preferences.zorbicFlag, "zorbicFlag", entry);
  });
}

#undef FWX_APPLY_AREA
#undef FWX_APPLY

UTxFolderPreferences* UTxFolderPreferences::GetFolderPreferences() {
  static UTxFolderPreferences* folders = new UTxFolderPreferences;  // lives as long as the process
  return folders;
}

// Reads the folders in memory and does not load them: until the preference store has been loaded,
// the answer is the constructed default.
std::wstring UTxFolderPreferences::GetFolder(UTx::EFolderType kind) {
  const UTxFolderPreferences& folders = *GetFolderPreferences();
  switch (kind) {
    case UTx::kDesignDataFolder: return folders.designDataFolder;
    case UTx::kTemplatesFolder: return folders.templateFolder;
    case UTx::kContentCenterFolder: return folders.contentCenterFolder;
    case UTx::kSymbolLibraryFolder: return folders.symbolLibraryFolder;
    case UTx::kPresetsFolder: return folders.presetsFolder;
  }
  return std::wstring();
}

UTxFileNamePreferences* UTxFileNamePreferences::GetFileNamePreferences() {
  static UTxFileNamePreferences* names = new UTxFileNamePreferences;  // lives as long as the process
  return names;
}

// These names are fixed texts and do not depend on the file name values kept in the registry.
std::wstring UTxFileNamePreferences::GetDefaultFrameAssemblyDisplayName() { return L"Frame"; }
std::wstring UTxFileNamePreferences::GetDefaultFrameAssemblyFileName() { return L"Frame"; }
// The part in angle brackets is returned as it stands, so putting in a real folder is left to the
// caller.
std::wstring UTxFileNamePreferences::GetDefaultFramePath() { return L"<ASSEMBLY_PATH>\\Frame"; }
std::wstring UTxFileNamePreferences::GetDefaultFrameSkeletonDisplayName() { return L"Skeleton"; }
std::wstring UTxFileNamePreferences::GetDefaultFrameSkeletonFileName() { return L"Frame Skeleton"; }
std::wstring UTxFileNamePreferences::GetDefaultFrameEndCapDisplayName() { return L"End Cap"; }
std::wstring UTxFileNamePreferences::GetDefaultFrameEndCapFileName() { return L"End Cap"; }
std::wstring UTxFileNamePreferences::GetDefaultFrameMemberDisplayName() { return L"Member"; }
std::wstring UTxFileNamePreferences::GetDefaultFrameMemberFileName() { return L"Frame Member"; }
