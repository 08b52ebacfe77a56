/*
 * Reads and writes project files as escaped text lines, keeps the active project file and the
 * project folder in the registry under HKEY_CURRENT_USER, and offers the contents as UTx services.
 * Format and Parse are a matched pair: a key, escape or field count changed in one must change in
 * the other. The getters load the active file afresh through LoadActive, so no project data is
 * cached here. The setters give ChangeActive a lambda that edits the data it is handed. Multi-user
 * mode differs in that a value set in the process overrides the file.
 */
#include "utxproject.h"

#include "utxfile.h"

#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "qzcontrol.h"
#include "qztext.h"

namespace {

constexpr std::string_view kHeader = "TalmarisProject 1";

// ---------------------------------------------------------------------------------------------
// Field escapes.

bool IsScalar(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// As an unsigned unit: where wchar_t is signed, a unit past 0x7FFFFFFF is not a control character.
bool NeedsByteEscape(wchar_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  // A line feed would end the entry, "|" would end the field and "%" would open an escape. "="
  // needs none, because Parse splits at the first one in the line.
  return u < 0x20 || u == 0x7F || u == '%' || u == '|';
}

// Writes a field so that Unescape restores it exactly. Plain characters collect in run and are
// converted together, which keeps surrogate pairs whole. "a|b" becomes "a%7Cb", and a lone 0xD800
// becomes "%u0000D800".
void AppendEscaped(std::string& out, std::wstring_view field) {
  std::wstring run;
  auto flush = [&] {
    out += QzText::ToUtf8(run);
    run.clear();
  };
  // The longest escape, "%u" with 8 digits, takes 11 bytes with its terminator.
  char hex[16];
  for (size_t i = 0; i < field.size(); ++i) {
    wchar_t c = field[i];
    if (NeedsByteEscape(c)) {
      flush();
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned>(c));
      out += hex;
      continue;
    }
    uint32_t u = static_cast<uint32_t>(c);
    if constexpr (sizeof(wchar_t) == 2) {
      // A surrogate pair is one character; only a lone half needs the escape.
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < field.size() && static_cast<uint32_t>(field[i + 1]) >= 0xDC00 &&
          static_cast<uint32_t>(field[i + 1]) <= 0xDFFF) {
        run += c;
        run += field[++i];
        continue;
      }
    }
    if (!IsScalar(u)) {
      flush();
      std::snprintf(hex, sizeof hex, "%%u%08X", u);
      out += hex;
      continue;
    }
    run += c;
  }
  flush();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// UTF-8 that converts back to the same bytes (QzText replaces what is invalid with U+FFFD).
bool DecodeRun(std::string_view bytes, std::wstring& out) {
  std::wstring text = QzText::FromUtf8(bytes);
  if (QzText::ToUtf8(text) != bytes) return false;
  out += text;
  return true;
}

// Reverses AppendEscaped, converting the text between escapes as whole runs. On failure out may
// hold part of the field, so callers must discard it.
bool Unescape(std::string_view field, std::wstring& out) {
  out.clear();
  size_t start = 0;
  size_t i = 0;
  while (i < field.size()) {
    if (field[i] != '%') {
      ++i;
      continue;
    }
    if (!DecodeRun(field.substr(start, i - start), out)) return false;
    // "u" is not a hex digit, so "%u" cannot be confused with a two-digit escape.
    if (i + 1 < field.size() && field[i + 1] == 'u') {
      // The long form is 10 characters, "%u" and 8 digits, and all of them must lie inside the
      // field.
      if (i + 10 > field.size()) return false;
      uint32_t u = 0;
      for (size_t k = i + 2; k < i + 10; ++k) {
        int h = HexValue(field[k]);
        if (h < 0) return false;
        u = u << 4 | static_cast<uint32_t>(h);
      }
      // A 16-bit wchar_t would cut a larger value short and silently yield another character.
      if (sizeof(wchar_t) == 2 && u > 0xFFFF) return false;
      out += static_cast<wchar_t>(u);
      i += 10;
    } else {
      if (i + 3 > field.size()) return false;
      int hi = HexValue(field[i + 1]);
      int lo = HexValue(field[i + 2]);
      // The short form stops at 7F. AppendEscaped uses it for ASCII characters alone, and "%C3"
      // must not pass for a byte of UTF-8.
      if (hi < 0 || lo < 0 || hi > 7) return false;
      out += static_cast<wchar_t>(hi << 4 | lo);
      i += 3;
    }
    start = i;
  }
  return DecodeRun(field.substr(start), out);
}

// Empty fields are kept, so the count is one more than the number of bars: "a||b" gives 3 and an
// empty value gives 1. The views point into value and must not outlive it.
std::vector<std::string_view> SplitFields(std::string_view value) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t bar = value.find('|', start);
    fields.push_back(value.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) return fields;
    start = bar + 1;
  }
}

bool ParseULong(const std::wstring& text, ULONG& value) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the range check
  // can wait until after the loop. Signs and blanks are refused, and value is set only on success.
  if (text.empty() || text.size() > 10) return false;
  unsigned long long v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    v = v * 10 + static_cast<unsigned>(c - L'0');
  }
  if (v > 0xFFFFFFFFull) return false;
  value = static_cast<ULONG>(v);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Files and the registry.

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

HRESULT ReadRegistryString(const wchar_t* value, std::wstring& out) {
  out.clear();
  DWORD bytes = 0;
  LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, UTxProject::kRegistryKey, value, RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
  // A missing key or value is not an error: it returns S_OK with out empty, which callers take as
  // "not set".
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return S_OK;
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  // The first call reported the size in bytes; one extra character leaves room for a terminator.
  // If the value grows beyond that before the second call, the read fails rather than returning a
  // cut string.
  std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  rc = RegGetValueW(HKEY_CURRENT_USER, UTxProject::kRegistryKey, value, RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes);
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return S_OK;
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  // The buffer is longer than the text, so it is cut at the first null.
  buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
  out = buffer;
  return S_OK;
}

HRESULT WriteRegistryString(const wchar_t* value, const std::wstring& text) {
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, UTxProject::kRegistryKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                               nullptr);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  // Empty text removes the value, which ReadRegistryString reports as empty again. Removing one
  // that does not exist counts as success.
  if (text.empty()) {
    rc = RegDeleteValueW(key, value);
    if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
  } else {
    rc = RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);
  return HRESULT_FROM_WIN32(rc);
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// The format.

std::string UTxProject::Format(const UTxProjectData& data) {
  std::string out(kHeader);
  out += '\n';
  // Writes one "key=field|field" line. The bars it adds are the only raw ones, since those inside
  // a field are escaped.
  auto line = [&](const char* key, std::initializer_list<std::wstring_view> fields) {
    out += key;
    out += '=';
    bool first = true;
    for (std::wstring_view f : fields) {
      if (!first) out += '|';
      first = false;
      AppendEscaped(out, f);
    }
    out += '\n';
  };
  line("Workspace", {data.workspace});
  line("MultiUser", {data.multiUser ? L"1" : L"0"});
  // The strings made by to_wstring live until the call ends, so the views in the list stay valid
  // while line runs.
  for (const UTxProjectWorkgroup& w : data.workgroups) line("Workgroup", {w.name, w.path, std::to_wstring(w.value)});
  for (const UTxProjectLibrary& l : data.libraries) line("Library", {l.name, l.path, std::to_wstring(l.value), l.dovrin});
  line("ContentCenterFolder", {data.contentCenterFolder});
  line("TemplatesFolder", {data.templatesFolder});
  line("DesignDataFolder", {data.designDataFolder});
  line("PresetsFolder", {data.presetsFolder});
  line("Dovrin", {data.dovrin[0], data.dovrin[1], data.dovrin[2], data.dovrin[3]});
  return out;
}

// Strict reader for what Format writes: an unknown key, a wrong field count or a bad escape fails
// the whole text. Single entries may be missing and then keep the defaults of UTxProjectData.
// Everything is built in a local, so result is unchanged on failure.
HRESULT UTxProject::Parse(std::string_view text, UTxProjectData& result) {
  UTxProjectData data;
  std::vector<std::string> seen;  // single entries already read
  bool headerRead = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    // Accepts files whose lines end in CR LF. A CR inside a field is written as "%0D" and so is
    // not lost here.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!headerRead) {
      // The header must be the very first line; a blank line before it is refused, though later
      // blank lines are skipped.
      if (line != kHeader) return Damaged();
      headerRead = true;
      continue;
    }
    if (line.empty()) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return Damaged();
    std::string key(line.substr(0, eq));
    std::vector<std::wstring> fields;
    for (std::string_view f : SplitFields(line.substr(eq + 1))) {
      fields.emplace_back();
      if (!Unescape(f, fields.back())) return Damaged();
    }
    if (key == "Workgroup") {
      UTxProjectWorkgroup w;
      if (fields.size() != 3 || fields[0].empty() || !ParseULong(fields[2], w.value)) return Damaged();
      // Names are compared without case, so "Parts" and "PARTS" count as duplicates. The same
      // comparison serves FindLibrary, which would otherwise reach only the first of two such
      // libraries.
      for (const UTxProjectWorkgroup& other : data.workgroups)
        if (SameName(other.name, fields[0])) return Damaged();
      w.name = fields[0];
      w.path = fields[1];
      data.workgroups.push_back(std::move(w));
      continue;
    }
    if (key == "Library") {
      UTxProjectLibrary l;
      if (fields.size() != 4 || fields[0].empty() || !ParseULong(fields[2], l.value)) return Damaged();
      for (const UTxProjectLibrary& other : data.libraries)
        if (SameName(other.name, fields[0])) return Damaged();
      l.name = fields[0];
      l.path = fields[1];
      l.dovrin = fields[3];
      data.libraries.push_back(std::move(l));
      continue;
    }
    // Workgroup and Library lines have left the loop body by now, so this refuses repeats of the
    // entries that may occur once.
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return Damaged();
    seen.push_back(key);
    if (key == "Dovrin") {
      if (fields.size() != 4) return Damaged();
      for (int i = 0; i < 4; ++i) data.dovrin[i] = fields[i];
      continue;
    }
    if (fields.size() != 1) return Damaged();
    if (key == "MultiUser") {
      if (fields[0] != L"0" && fields[0] != L"1") return Damaged();
      data.multiUser = fields[0] == L"1";
    } else if (key == "Workspace") {
      data.workspace = fields[0];
    } else if (key == "ContentCenterFolder") {
      data.contentCenterFolder = fields[0];
    } else if (key == "TemplatesFolder") {
      data.templatesFolder = fields[0];
    } else if (key == "DesignDataFolder") {
      data.designDataFolder = fields[0];
    } else if (key == "PresetsFolder") {
      data.presetsFolder = fields[0];
    } else {
      return Damaged();
    }
  }
  // Catches empty text, for which the loop never runs.
  if (!headerRead) return Damaged();
  result = std::move(data);
  return S_OK;
}

HRESULT UTxProject::Load(const std::wstring& file, UTxProjectData& data) {
  if (file.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::string text;
  const HRESULT hr = UTxFile::ReadAll(UTxFile::NativePath(file), text);
  if (FAILED(hr)) return hr;
  return Parse(text, data);
}

HRESULT UTxProject::Save(const std::wstring& file, const UTxProjectData& data) {
  int32_t code = 0;
  // Tested before the file is touched, so an injected failure leaves it as it was. A code of 0
  // would read as S_OK and is replaced.
  if (QzControl::ShouldFail("UTxProject.Save", &code)) return code ? code : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  const HRESULT hr = UTxFile::WriteReplacing(file, Format(data), "UTxProject.Save");
  if (FAILED(hr)) return hr;
  QzControl::Log("UTxProject", "Save " + QzText::ToUtf8(file));
  return S_OK;
}

HRESULT UTxProject::GetActiveFile(std::wstring& file) { return ReadRegistryString(kActiveFileValue, file); }
HRESULT UTxProject::SetActiveFile(const std::wstring& file) { return WriteRegistryString(kActiveFileValue, file); }
HRESULT UTxProject::GetProjectDir(std::wstring& folder) { return ReadRegistryString(kProjectDirValue, folder); }
HRESULT UTxProject::SetProjectDir(const std::wstring& folder) { return WriteRegistryString(kProjectDirValue, folder); }

HRESULT UTxProject::LoadActive(UTxProjectData& data, std::wstring* file) {
  std::wstring active;
  HRESULT hr = GetActiveFile(active);
  if (FAILED(hr)) return hr;
  // Reading the registry succeeds with an empty name when no project is set, so that case gets its
  // own error here.
  if (active.empty()) return NoActiveProject();
  hr = Load(active, data);
  // The name is handed out only after a successful load; on failure the caller's string keeps its
  // value.
  if (SUCCEEDED(hr) && file) *file = active;
  return hr;
}

bool UTxProject::SameName(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && _wcsicmp(a.c_str(), b.c_str()) == 0;
}

std::wstring UTxProject::JoinPath(const std::wstring& base, const std::wstring& name) {
  if (base.empty()) return name;
  if (IsSeparator(base.back())) return base + name;
  // Follows the style of base: "/srv/p" gets a slash, while "C:\p", a mixed path or one without
  // separators gets a backslash.
  bool slashOnly = base.find(L'/') != std::wstring::npos && base.find(L'\\') == std::wstring::npos;
  return base + (slashOnly ? L'/' : L'\\') + name;
}

std::wstring UTxProject::FolderOf(const std::wstring& file) {
  size_t sep = file.find_last_of(L"\\/");
  // The separator itself is dropped, so "C:\a.zpf" gives "C:". A bare file name gives an empty
  // folder.
  return sep == std::wstring::npos ? std::wstring() : file.substr(0, sep);
}

// -------------------------------------------------------------------------------------------------
// Project services.

namespace {

// Success codes other than S_OK also become 0.
UTxResult ResultOf(HRESULT hr) { return UTxResult(FAILED(hr) ? static_cast<int32_t>(hr) : 0); }

// Shared by the folder getters; the member pointer selects which folder to copy. Reading takes
// kActiveProjectScope, whereas PutFolder takes kProjectFileScope, so one scope value does not
// serve both unless the constants are equal. On failure path is left empty.
UTxResult GetFolder(std::wstring UTxProjectData::*field, std::wstring& path, int scope) {
  path.clear();
  if (scope != UTx::kActiveProjectScope) return ResultOf(E_INVALIDARG);
  UTxProjectData data;
  HRESULT hr = UTxProject::LoadActive(data);
  if (SUCCEEDED(hr)) path = data.*field;
  return ResultOf(hr);
}

UTxResult PutFolder(std::wstring UTxProjectData::*field, const std::wstring& path, int scope) {
  if (scope != UTx::kProjectFileScope) return ResultOf(E_INVALIDARG);
  // Relative paths are refused before ChangeActive is called, so a bad argument changes nothing.
  if (PathIsRelativeW(path.c_str())) return ResultOf(HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME));
  return ResultOf(UTxProject::ChangeActive([&](UTxProjectData& data) {
    data.*field = path;
    return S_OK;
  }));
}

// The pointer leads into data.libraries, so it holds only while data lives and that vector is not
// altered.
UTxProjectLibrary* FindLibrary(UTxProjectData& data, const std::wstring& name) {
  for (UTxProjectLibrary& l : data.libraries)
    if (UTxProject::SameName(l.name, name)) return &l;
  return nullptr;
}

}  // namespace

namespace {
// The database's multi-user mode once set (0 while none is): it holds for the rest of the process.
std::atomic<ULONG> g_multiUserMode{0};
std::atomic<bool> g_pdmControlled{false};
ULONG MultiUserModeSet() { return g_multiUserMode.load(); }
}  // namespace

// Passing 0 withdraws the override, and GetMultiUserCapability goes back to reading the project.
void UTx::SetMultiUserCapability(ULONG mode) { g_multiUserMode.store(mode); }
bool UTx::GetPDMControlledMultiUser() { return g_pdmControlled.load(); }
void UTx::SetPDMControlledMultiUser(bool on) { g_pdmControlled.store(on); }

ULONG UTx::GetMultiUserCapability() {
  if (const ULONG mode = MultiUserModeSet()) return mode;
  UTxProjectData data;
  // A project that is missing or cannot be loaded counts as not multi-user; the caller sees no
  // error.
  return SUCCEEDED(UTxProject::LoadActive(data)) && data.multiUser ? kMultiUserCapability : 0;
}

std::wstring UTx::GetContentCenterName(bool withBlanks) {
  return withBlanks ? L"Content Center Files" : L"ContentCenterFiles";
}

UTxResult UTx::GetLibraryDovrin(const std::wstring& library, std::wstring& value) {
  value.clear();
  UTxProjectData data;
  HRESULT hr = UTxProject::LoadActive(data);
  if (FAILED(hr)) return ResultOf(hr);
  const UTxProjectLibrary* found = FindLibrary(data, library);
  if (!found) return ResultOf(HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  value = found->dovrin;
  return UTxResult::Success();
}

UTxResult UTx::SetLibraryDovrin(const std::wstring& library, const std::wstring& value) {
  return ResultOf(UTxProject::ChangeActive([&](UTxProjectData& data) {
    UTxProjectLibrary* found = FindLibrary(data, library);
    // A library is never created here: an unknown name is reported, and no entry is added for it.
    if (!found) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    found->dovrin = value;
    return S_OK;
  }));
}

UTxResult UTx::GetDovrinData(DovrinData& out) {
  UTxProjectData data;
  HRESULT hr = UTxProject::LoadActive(data);
  if (FAILED(hr)) return ResultOf(hr);
  // The slot order must match PutDovrinData and is also the field order of the "Dovrin" line, so
  // changing it would give existing files another meaning. On a failed load out is not touched.
  out.server = data.dovrin[0];
  out.vault = data.dovrin[1];
  out.folder = data.dovrin[2];
  out.user = data.dovrin[3];
  return UTxResult::Success();
}

UTxResult UTx::PutDovrinData(const DovrinData& in) {
  return ResultOf(UTxProject::ChangeActive([&](UTxProjectData& data) {
    data.dovrin[0] = in.server;
    data.dovrin[1] = in.vault;
    data.dovrin[2] = in.folder;
    data.dovrin[3] = in.user;
    return S_OK;
  }));
}

// Returns false when no project folder is set or it cannot be opened, and true with an empty list
// when it holds no project files.
bool UTx::GetProjectFileList(std::vector<ProjectFilePath>& list) {
  list.clear();
  std::wstring folder;
  if (FAILED(UTxProject::GetProjectDir(folder)) || folder.empty()) return false;
  std::error_code ec;
  std::filesystem::directory_iterator it(UTxFile::NativePath(folder), ec);
  if (ec) return false;
  const std::wstring extension = UTxProject::kExtension;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    std::error_code typeError;
    // With its own error code, an entry whose type cannot be read is skipped without ending the
    // listing.
    if (!it->is_regular_file(typeError)) continue;
    std::wstring name = UTxFile::WideName(it->path().filename());
    // A name made of the extension alone has no stem and is skipped; this also keeps the
    // subtraction below from wrapping. With a 4-character extension, an 8-character name leaves a
    // stem of 4.
    if (name.size() <= extension.size()) continue;
    std::wstring stem = name.substr(0, name.size() - extension.size());
    if (!UTxProject::SameName(name.substr(stem.size()), extension)) continue;
    list.push_back({UTxProject::JoinPath(folder, name), stem});
  }
  std::sort(list.begin(), list.end(), [](const ProjectFilePath& a, const ProjectFilePath& b) {
    int c = _wcsicmp(a.path.c_str(), b.path.c_str());
    // Paths that differ only in case are ordered by exact comparison, so the result does not
    // depend on the order in which the directory lists them.
    return c != 0 ? c < 0 : a.path < b.path;
  });
  return true;
}

UTxResult UTx::GetContentCenterFolder(std::wstring& path, int scope) {
  return GetFolder(&UTxProjectData::contentCenterFolder, path, scope);
}
UTxResult UTx::PutContentCenterFolder(const std::wstring& path, int scope) {
  return PutFolder(&UTxProjectData::contentCenterFolder, path, scope);
}
UTxResult UTx::GetTemplatesFolder(std::wstring& path, int scope) {
  return GetFolder(&UTxProjectData::templatesFolder, path, scope);
}
UTxResult UTx::PutTemplatesFolder(const std::wstring& path, int scope) {
  return PutFolder(&UTxProjectData::templatesFolder, path, scope);
}
UTxResult UTx::GetDesignDataFolder(std::wstring& path, int scope) {
  return GetFolder(&UTxProjectData::designDataFolder, path, scope);
}
UTxResult UTx::PutDesignDataFolder(const std::wstring& path, int scope) {
  return PutFolder(&UTxProjectData::designDataFolder, path, scope);
}
UTxResult UTx::GetPresetsFolder(std::wstring& path, int scope) {
  return GetFolder(&UTxProjectData::presetsFolder, path, scope);
}
UTxResult UTx::PutPresetsFolder(const std::wstring& path, int scope) {
  return PutFolder(&UTxProjectData::presetsFolder, path, scope);
}

bool UTx::SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& file) {
  // Both outputs are cleared before path is read, so neither may be the same string as path.
  folder.clear();
  file.clear();
  size_t sep = path.find_last_of(L"\\/");
  std::wstring name = sep == std::wstring::npos ? path : path.substr(sep + 1);
  // A path ending in a separator names no file, and "." and ".." name folders, so these fail with
  // both outputs empty. "C:\a\b.zpf" gives "C:\a" and "b.zpf".
  if (name.empty() || name == L"." || name == L"..") return false;
  folder = sep == std::wstring::npos ? std::wstring() : path.substr(0, sep);
  file = name;
  return true;
}

// Only logs the call. The getters load the file each time, so there is no stored copy here to
// renew.
void UTx::RefreshCurrentProjectInfo() { QzControl::Log("UTxProject", "RefreshCurrentProjectInfo"); }
std::wstring UTx::MakeLowerString(const std::wstring& text) { return QzText::LowerCase(text); }
