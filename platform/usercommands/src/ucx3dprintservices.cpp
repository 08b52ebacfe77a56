/*
 * Keeps the name of the default 3D printer as a string value under the current user's registry
 * key. A missing key or value, or one of another type, reads as an empty name.
 */
#include "ucx3dprintservices.h"

#include <windows.h>
#include <winreg.h>

#include "qzcontrol.h"
#include "qztext.h"

namespace {
constexpr const wchar_t* kKey = L"Software\\Talmaris\\3DPrinting";
constexpr const wchar_t* kValue = L"DefaultPrinter";
}  // namespace

std::wstring UCx3DPrintServices::GetDefault3DPrinter() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::wstring();
  DWORD type = 0;
  DWORD size = 0;
  std::wstring name;
  // The first query passes no buffer and just learns the type and the size in bytes.
  if (RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    // The spare zeroed character ends a value stored without a terminator: 10 bytes give 6
    // characters.
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) == ERROR_SUCCESS)
      name.assign(buffer.c_str());
  }
  RegCloseKey(key);
  return name;
}

void UCx3DPrintServices::SetDefault3DPrinter(const std::wstring& name) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  // The size counts the terminator, as REG_SZ data should: "ABC" is stored as 8 bytes.
  RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                 static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  QzControl::Log("usercommands", "SetDefault3DPrinter " + QzText::ToUtf8(name));
}
