// UTxUtil's installation, user and language values and the own-file test.
#include <windows.h>
#include <winreg.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "qzcontrol.h"
#include "qztext.h"
#include "utxutil.h"

namespace {

// A file name as the streams take it: UTF-16 on Windows, UTF-8 bytes elsewhere.
#if defined(_WIN32)
std::filesystem::path StreamName(const std::wstring& path) { return std::filesystem::path(path); }
#else
std::string StreamName(const std::wstring& path) { return QzText::ToUtf8(path); }
#endif

constexpr const wchar_t* kUserKey = L"Software\\Talmaris\\User";

// An unset variable and an empty one both come back as an empty string, which is why callers test
// empty() to pick a fallback.
std::wstring Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? QzText::FromUtf8(value) : std::wstring();
}

std::wstring Joined(const std::wstring& folder, const wchar_t* name) {
#if defined(_WIN32)
  return folder + L"\\" + name;
#else
  return folder + L"/" + name;
#endif
}

// A setting that exists wins even when its text is empty; the fallback serves only when the
// setting is absent.
std::wstring SettingText(const char* name, const std::wstring& fallback) {
  if (!QzControl::HasSetting(name)) return fallback;
  return QzText::FromUtf8(QzControl::Setting(name, ""));
}

std::wstring LoginName() {
  std::wstring name = Environment("USERNAME");
  if (name.empty()) name = Environment("USER");
  return name;
}

}  // namespace

std::wstring UTxUtil::GetRegisteredLocation() { return SettingText("UTxUtil.InstallPath", GetThisUTxDirectoryName()); }

// A setting overrides the folder in both branches. Without one, a missing base folder gives an
// empty string rather than a path that starts at the root. Outside Windows, HOME=/home/a with no
// XDG_CONFIG_HOME gives /home/a/.config/Talmaris.
std::wstring UTxUtil::GetAppDataPathRoaming(bool allUsers) {
  if (allUsers) {
#if defined(_WIN32)
    const std::wstring machine = Environment("PROGRAMDATA");
#else
    const std::wstring machine = L"/var/lib";
#endif
    return SettingText("UTxUtil.AllUsersAppDataPath", machine.empty() ? std::wstring() : Joined(machine, L"Talmaris"));
  }
#if defined(_WIN32)
  std::wstring user = Environment("APPDATA");
#else
  std::wstring user = Environment("XDG_CONFIG_HOME");
  if (user.empty()) {
    const std::wstring home = Environment("HOME");
    if (!home.empty()) user = home + L"/.config";
  }
#endif
  return SettingText("UTxUtil.CurrentUserAppDataPath", user.empty() ? std::wstring() : Joined(user, L"Talmaris"));
}

std::wstring UTxUtil::GetRunningLanguageName() { return SettingText("UTxUtil.LanguageName", L"English"); }

LONG UTxUtil::GetRunningLanguageID() {
  const std::string text = QzControl::Setting("UTxUtil.LanguageID", "1033");
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The empty text needs its own test, because strtol then stops at the terminator and would look
  // like a complete parse of 0.
  return end && *end == '\0' && !text.empty() ? static_cast<LONG>(value) : 1033;
}

// Prefers the name SetUserName stored in the registry and falls back to the login name when the
// key or value is missing, has another type or cannot be read.
std::wstring UTxUtil::GetUserNameW() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUserKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return LoginName();
  DWORD type = 0;
  DWORD size = 0;
  std::wstring name;
  // The first query passes no buffer and only learns the type and the size in bytes.
  bool found = RegQueryValueExW(key, L"Name", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ;
  if (found) {
    // Registry strings may be stored without a terminator, so one extra zeroed character is
    // reserved. Assigning from c_str() later cuts the name at the first null.
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    found = RegQueryValueExW(key, L"Name", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) ==
            ERROR_SUCCESS;
    if (found) name.assign(buffer.c_str());
  }
  RegCloseKey(key);
  return found ? name : LoginName();
}

void UTxUtil::SetUserName(const std::wstring& name) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kUserKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  // The size is in bytes and includes the terminator: "Anna" is 5 characters, or 10 bytes where
  // wchar_t has two.
  RegSetValueExW(key, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                 static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  QzControl::Log("utilities", "SetUserName " + QzText::ToUtf8(name));
}

bool UTxUtil::IsEnvVarDefined(const wchar_t* name) {
  if (!name || !*name) return false;
  return std::getenv(QzText::ToUtf8(name).c_str()) != nullptr;
}

// The comparison is exact, including case. An unset variable equals nothing, not even an empty
// value.
bool UTxUtil::EnvVarExistsAndEquals(const wchar_t* name, const wchar_t* value) {
  if (!name || !*name || !value) return false;
  const char* text = std::getenv(QzText::ToUtf8(name).c_str());
  return text && QzText::FromUtf8(text) == value;
}

bool UTxUtil::IsTalmarisFile(const std::wstring& path) {
  if (QzControl::ShouldFail("UTxUtil::IsTalmarisFile")) return false;
  std::ifstream in(StreamName(path), std::ios::binary);
  if (!in) return false;
  // The documents' header: "format" with the value "talmaris-document" near the start.
  char buffer[4096] = {};
  // Reads at most 4095 bytes, so a key further in is not found. A shorter file is fine, since
  // gcount() gives the length actually read.
  in.read(buffer, sizeof buffer - 1);
  const std::string head(buffer, static_cast<size_t>(in.gcount()));
  size_t key = head.find("\"format\"");
  if (key == std::string::npos) return false;
  // The key with its quotes is 8 characters long. For {"format" : "talmaris-document"} the key is
  // at 1, the search resumes at 9, the colon is at 10 and the value at 12.
  size_t colon = head.find_first_not_of(" \t\r\n", key + 8);
  if (colon == std::string::npos || head[colon] != ':') return false;
  size_t value = head.find_first_not_of(" \t\r\n", colon + 1);
  // 19 is the length of the value with its quotes. A head that ends earlier compares as unequal
  // instead of reading past the end.
  return value != std::string::npos && head.compare(value, 19, "\"talmaris-document\"") == 0;
}
