// The utilities' library loading by name and path, and this library's own folder.
#include <windows.h>

#include <string>

#include "qzcontrol.h"
#include "qztext.h"
#include "utxutil.h"

namespace {

bool IsBareName(const std::wstring& name) { return name.find_first_of(L"\\/") == std::wstring::npos; }

HMODULE Load(const std::wstring& path, HANDLE file, DWORD flags, bool remember) {
  HMODULE module = ::LoadLibraryExW(path.c_str(), file, flags);
  QzControl::Log("utilities.libraries", std::string(module ? "load " : "load failed ") + QzText::ToUtf8(path));
  if (module && remember) {
    // The remembered list takes its own reference; this one goes.
    if (UTxUtil::LoadModule(path.c_str())) FreeLibrary(module);
  }
  return module;
}

}  // namespace

std::wstring UTxUtil::GetThisUTxDirectoryName() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&UTxUtil::GetThisUTxDirectoryName), &self))
    return std::wstring();
  WCHAR buffer[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(self, buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  std::wstring path(buffer, length);
  size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

HMODULE UTxUtil::LoadLibraryW(const std::wstring& name, bool remember) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::wstring path = name;
  if (IsBareName(name)) {
    const std::wstring folder = GetThisUTxDirectoryName();
    if (folder.empty()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    path = folder + L"\\" + name;
  }
  // An explicit path, so that the system's search order (current directory included) never runs;
  // flag 8 resolves the library's own dependencies from its folder.
  return Load(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH, remember);
}

HMODULE UTxUtil::LoadLibraryExW(const std::wstring& path, HANDLE file, DWORD flags, bool remember) {
  if (path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Load(path, file, flags, remember);
}
