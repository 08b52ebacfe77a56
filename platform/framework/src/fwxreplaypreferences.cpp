/*
 * Keeps one path as a per-user registry string, where an empty path is represented by having no
 * value at all. The getter therefore returns empty for a missing key, a missing value, a value of
 * another type or a failed read alike.
 */
#include "fwxreplaypreferences.h"

#include <windows.h>
#include <winreg.h>

#include "qzcontrol.h"
#include "qztext.h"

namespace {

constexpr const wchar_t* kKey = L"Software\\Talmaris\\Framework\\Replay";
constexpr const wchar_t* kValue = L"AddInEquivalenceFilePath";

}  // namespace

std::wstring FWxReplayPreferences::GetAddInEquivalenceFilePath() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  DWORD type = 0;
  DWORD size = 0;
  std::wstring path;
  if (RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    // Registry strings may be stored without a terminator, so one extra zeroed element guarantees
    // an end: 8 bytes give 4 + 1 elements.
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    // The value can change between the two queries, so the type is checked again; if it has
    // outgrown the buffer, the call fails and path stays empty.
    if (RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
      path.assign(buffer.c_str());
  }
  RegCloseKey(key);
  return path;
}

bool FWxReplayPreferences::SetAddInEquivalenceFilePath(const std::wstring& path) {
  QzControl::Log("framework", "SetAddInEquivalenceFilePath " + QzText::ToUtf8(path));
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  LSTATUS status;
  if (path.empty()) {
    status = RegDeleteValueW(key, kValue);
    // Clearing a path that was never set counts as success.
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  } else {
    // The byte count includes the terminator, so a 4-character path is written as 10 bytes.
    status = RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                            static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}
