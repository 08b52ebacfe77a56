/*
 * Wraps the registry calls that create, write, close and delete keys, adding logging and injected
 * failures. CreateKey records the path of each handle it opens, Write looks it up to name the key,
 * and CloseKey forgets it. Keys must therefore be closed through CloseKey, or a stale path stays
 * behind. Results are Win32 codes, not HRESULTs.
 */
#include "utxpref_reg.h"

#include <map>
#include <mutex>
#include <string>

#include "qzcontrol.h"
#include "qztext.h"

namespace {

// Paths of the keys this writer has open, so a write can be named by its key.
struct OpenKeys {
  std::mutex lock;
  std::map<HKEY, std::string> paths;
};

OpenKeys& Keys() {
  static OpenKeys* keys = new OpenKeys;  // outlives static destructors that close keys
  return *keys;
}

bool Injected(const char* operation, const std::string& path, LONG* code) {
  int32_t armed = 0;
  if (!QzControl::ShouldFail(std::string(operation) + ":" + path, &armed)) return false;
  *code = armed ? armed : ERROR_ACCESS_DENIED;
  return true;
}

}  // namespace

LONG UTxPref_Reg::CreateKey(HKEY root, LPCWSTR keyPath, HKEY* key, DWORD* disposition) {
  if (!key) return ERROR_INVALID_PARAMETER;
  *key = nullptr;
  if (!root || !keyPath) return ERROR_INVALID_PARAMETER;
  std::string path = QzText::ToUtf8(keyPath);
  LONG injected;
  if (Injected("UTxPref_Reg.CreateKey", path, &injected)) return injected;
  HKEY created = nullptr;
  LONG rc = RegCreateKeyExW(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                            &created, disposition);
  if (rc != ERROR_SUCCESS) return rc;
  {
    std::lock_guard<std::mutex> g(Keys().lock);
    Keys().paths[created] = path;
  }
  QzControl::Log("UTxPref_Reg", "create " + path);
  *key = created;
  return ERROR_SUCCESS;
}

LONG UTxPref_Reg::Write(HKEY key, LPCWSTR valueName, LPCWSTR data) {
  if (!key || !data) return ERROR_INVALID_PARAMETER;
  std::string path;
  {
    std::lock_guard<std::mutex> g(Keys().lock);
    auto it = Keys().paths.find(key);
    // A handle not opened by CreateKey is still written, with an empty path in the log and the
    // failure name.
    if (it != Keys().paths.end()) path = it->second;
  }
  LONG injected;
  if (Injected("UTxPref_Reg.Write", path, &injected)) return injected;
  // REG_SZ data is counted in bytes with its terminator: "ab" takes (2 + 1) * 2 = 6.
  size_t bytes = (std::wcslen(data) + 1) * sizeof(WCHAR);
  if (bytes > 0xFFFFFFFFu) return ERROR_INVALID_PARAMETER;
  LONG rc = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), static_cast<DWORD>(bytes));
  if (rc == ERROR_SUCCESS)
    QzControl::Log("UTxPref_Reg", "write " + path + " " + (valueName ? QzText::ToUtf8(valueName) : "@") + " = " + QzText::ToUtf8(data));
  return rc;
}

LONG UTxPref_Reg::CloseKey(HKEY key) {
  if (!key) return ERROR_INVALID_HANDLE;
  {
    // The path goes before the handle is closed: once closed, the same handle value could be given
    // to another thread's CreateKey, whose new entry would then be erased.
    std::lock_guard<std::mutex> g(Keys().lock);
    Keys().paths.erase(key);
  }
  return RegCloseKey(key);
}

LONG UTxPref_Reg::DeleteKey(HKEY root, LPCWSTR keyPath) {
  // An empty path would name the root itself.
  if (!root || !keyPath || !*keyPath) return ERROR_INVALID_PARAMETER;
  std::string path = QzText::ToUtf8(keyPath);
  LONG injected;
  if (Injected("UTxPref_Reg.DeleteKey", path, &injected)) return injected;
  LONG rc = RegDeleteKeyW(root, keyPath);
  // The unregister walk after a half-done registration meets keys that were never written.
  if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (rc == ERROR_SUCCESS) QzControl::Log("UTxPref_Reg", "delete " + path);
  return rc;
}
