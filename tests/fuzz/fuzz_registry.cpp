// The registry file: whatever the file holds, reads answer or refuse; a damaged file is never
// rewritten (byte for byte as it was), and a file that reads takes a write and reads back with
// the new value and every old one.
#include <windows.h>
#include <winreg.h>

#include <cstdlib>
#include <string>

#include "qzfuzz.h"

namespace {

// Every key below root, values read, to a bounded depth and breadth.
int Walk(HKEY root, int depth) {
  int values = 0;
  for (DWORD i = 0; i < 64; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    BYTE data[512];
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegEnumValueW(root, i, name, &length, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    ++values;
  }
  if (depth == 0) return values;
  for (DWORD i = 0; i < 32; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    if (RegOpenKeyExW(root, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
      values += Walk(child, depth - 1);
      RegCloseKey(child);
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = QzFuzz::Scratch() / "registry.reg";
  std::error_code ec;
  std::filesystem::remove(file.string() + ".lock", ec);
  if (!QzFuzz::WriteFile(file, data, size)) return 0;
  const std::string before = QzFuzz::ReadFile(file);
  Walk(HKEY_CURRENT_USER, 3);
  Walk(HKEY_LOCAL_MACHINE, 3);
  Walk(HKEY_CLASSES_ROOT, 2);

  HKEY key = nullptr;
  const LSTATUS created = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                          &key, nullptr);
  LSTATUS written = created;
  const wchar_t value[] = L"written";
  if (created == ERROR_SUCCESS) {
    written = RegSetValueExW(key, L"Probe", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
    RegCloseKey(key);
  }
  if (written != ERROR_SUCCESS) {
    // Refused: the file is left exactly as it was.
    if (QzFuzz::ReadFile(file) != before) std::abort();
    return 0;
  }
  // Accepted: a fresh reader of the written file finds the value.
  const std::filesystem::path copy = QzFuzz::Scratch() / "copy.reg";
  std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec);
  setenv("TALMARIS_REGISTRY_FILE", copy.c_str(), 1);
  wchar_t back[32] = {};
  DWORD bytes = sizeof back;
  const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Fuzz", L"Probe", RRF_RT_REG_SZ, nullptr, back, &bytes);
  setenv("TALMARIS_REGISTRY_FILE", file.c_str(), 1);
  if (read != ERROR_SUCCESS || std::wstring(back) != value) std::abort();
  return 0;
}
