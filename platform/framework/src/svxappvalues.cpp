// The application object's switches, settings migration and add-in list.
#include <windows.h>
#include <oleauto.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fwxaddins.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "svxapp.h"

namespace {

// A file name as the streams take it: UTF-16 on Windows, UTF-8 bytes elsewhere.
#if defined(_WIN32)
std::filesystem::path StreamName(const std::wstring& path) { return std::filesystem::path(path); }
#else
std::string StreamName(const std::wstring& path) { return QzText::ToUtf8(path); }
#endif

void LogSwitch(const char* setter, bool on) { QzControl::Log("framework", std::string(setter) + (on ? " true" : " false")); }

// Kind 2 gives "# talmaris settings 2". The first line of a file must equal this text exactly, so
// a file of another kind is turned away.
std::string SettingsHeader(int kind) { return "# talmaris settings " + std::to_string(kind); }

// The file's lines (LF or CRLF); false when it cannot be read.
bool ReadLines(const std::wstring& path, std::vector<std::string>& lines) {
  // Binary mode hands over the bytes as stored, which is why the CR of a CRLF ending is removed by
  // hand below.
  std::ifstream in(StreamName(path), std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // An empty file also returns true, with no lines, so callers test for that before they look at
  // lines[0].
  return true;
}

}  // namespace

void SVxApp::SetForceMigrationOnOpen(bool on) {
  m_forceMigrationOnOpen = on;
  LogSwitch("SetForceMigrationOnOpen", on);
}

void SVxApp::SetHarvestStylesOnOpen(bool on) {
  m_harvestStylesOnOpen = on;
  LogSwitch("SetHarvestStylesOnOpen", on);
}

void SVxApp::SetPurgeStylesOnOpen(bool on) {
  m_purgeStylesOnOpen = on;
  LogSwitch("SetPurgeStylesOnOpen", on);
}

void SVxApp::SetLibraryDocumentModifiable(bool on) {
  m_libraryDocumentModifiable = on;
  LogSwitch("SetLibraryDocumentModifiable", on);
}

// Looks at the header line only, so true does not promise that MigrateCustomSettings will accept
// the lines after it.
bool SVxApp::CanMigrateCustomSettings(int kind, const std::wstring& path) const {
  std::vector<std::string> lines;
  const bool can = ReadLines(path, lines) && !lines.empty() && lines[0] == SettingsHeader(kind);
  QzControl::Log("framework", "CanMigrateCustomSettings " + std::to_string(kind) + " " + QzText::ToUtf8(path) +
                                  (can ? " -> true" : " -> false"));
  return can;
}

bool SVxApp::MigrateCustomSettings(int kind, const std::wstring& path) {
  std::vector<std::string> lines;
  bool ok = ReadLines(path, lines) && !lines.empty() && lines[0] == SettingsHeader(kind);
  // Pairs collect here first and reach m_migratedSettings only after the whole file has parsed, so
  // a failure leaves the earlier settings untouched.
  std::map<std::wstring, std::wstring> read;
  for (size_t i = 1; ok && i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const size_t equals = lines[i].find('=');
    // The first "=" splits the line: "a=b=c" gives the name "a" and the value "b=c", and "a="
    // gives an empty value, but "=b" has no name and fails the file.
    if (equals == std::string::npos || equals == 0) {
      ok = false;  // a damaged file migrates nothing
      break;
    }
    // A name that occurs twice in the file keeps its last value.
    read[QzText::FromUtf8(lines[i].substr(0, equals))] = QzText::FromUtf8(lines[i].substr(equals + 1));
  }
  if (ok) {
    // Merges into what earlier migrations left: equal names are overwritten, the others stay.
    for (auto& [name, value] : read) m_migratedSettings[name] = value;
  }
  QzControl::Log("framework", "MigrateCustomSettings " + std::to_string(kind) + " " + QzText::ToUtf8(path) +
                                  (ok ? " -> true" : " -> false"));
  return ok;
}

// Copies the non-empty lines into a new file beside the source. Both results are optional and are
// set to null and 0 first, so that is what a refusal returns. The caller frees the returned string
// with SysFreeString.
void SVxApp::MigrateStylesLibrary(const wchar_t* libraryPath, BSTR* migratedPath, LONG* migratedCount) {
  if (migratedPath) *migratedPath = nullptr;
  if (migratedCount) *migratedCount = 0;
  std::vector<std::string> lines;
  if (!libraryPath || !ReadLines(libraryPath, lines)) {
    QzControl::Log("framework", "MigrateStylesLibrary refused");
    return;
  }
  const std::wstring source = libraryPath;
  const size_t slash = source.find_last_of(L"\\/");
  const size_t dot = source.find_last_of(L'.');
  // A dot counts only after the last separator: "styles.dat" becomes "styles.migrated.dat", while
  // "lib.d/styles" has no extension and becomes "lib.d/styles.migrated".
  const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
  const std::wstring target = hasExtension ? source.substr(0, dot) + L".migrated" + source.substr(dot)
                                           : source + L".migrated";
  std::ofstream out(StreamName(target), std::ios::binary | std::ios::trunc);
  LONG count = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    out << line << "\n";
    ++count;
  }
  // A failed open leaves the stream in its failed state through the loop, so this one test covers
  // it too.
  if (!out) {
    QzControl::Log("framework", "MigrateStylesLibrary refused");
    return;
  }
  if (migratedPath) *migratedPath = SysAllocString(target.c_str());
  if (migratedCount) *migratedCount = count;
  QzControl::Log("framework", "MigrateStylesLibrary " + QzText::ToUtf8(source) + " -> " + std::to_string(count));
}

HRESULT SVxApp::GetAppAddIns(IUnknown** enumerator) {
  if (!enumerator) return E_INVALIDARG;
  *enumerator = nullptr;
  int32_t code = 0;
  // An armed fault may carry its own code; 0 would read as S_OK, so E_FAIL takes its place.
  if (QzControl::ShouldFail("SVxApp::GetAppAddIns", &code)) return code ? code : E_FAIL;
  return FWxAddIns::NewEnumerator(enumerator);
}
