// Process services: last error, environment, current directory, file attributes; and the
// helpers of winsys_internal.h that they share with the registry, loader and path functions.
#include <windows.h>

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "qztext.h"
#include "winsys_internal.h"

// Serves the Win32 last-error, environment, current-directory and file-attribute calls from their
// POSIX counterparts, along with text helpers other sources share. Incoming wide strings become
// UTF-8 before a system call, and results go back through CopyOut, which holds the buffer-size
// convention. Failures turn errno into a Windows code kept per thread; successful calls mostly
// leave that code as it was. Environment names are matched without regard to case, by an exact
// lookup first and then a scan of environ.
extern char** environ;

namespace {

// One slot per thread, so a failure on one thread can't overwrite the code another thread is about
// to read.
thread_local DWORD tLastError = ERROR_SUCCESS;

DWORD FileError(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

// A missing file in a folder that exists is ERROR_FILE_NOT_FOUND; a missing folder on the way
// is ERROR_PATH_NOT_FOUND, as on Windows.
DWORD MissingError(const std::string& path) {
  // Trailing slashes go first so that the parent is found: "/a/b/" becomes "/a/b", whose folder is
  // "/a". A name without a slash is relative to the current directory and counts as a missing
  // file.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
  std::string dir = slash == 0 ? "/" : p.substr(0, slash);
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// The name of an environment entry as stored, found ignoring case; empty when there is none.
std::string FindEnvironmentName(std::wstring_view name) {
  std::string exact = QzText::ToUtf8(name);
  // The exact spelling wins when several entries differ only in case. Otherwise the first entry in
  // environ order whose folded name matches is returned, in its stored spelling, since getenv and
  // setenv compare case.
  if (std::getenv(exact.c_str())) return exact;
  std::wstring folded = QzWin::FoldUpper(name);
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    std::string entry(*e, static_cast<size_t>(eq - *e));
    if (QzWin::FoldUpper(QzText::FromUtf8(entry)) == folded) return entry;
  }
  return {};
}

bool ValidVariableName(LPCWSTR name) { return name && *name && !std::wcschr(name, L'='); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared helpers.

std::string QzWin::NativePath(std::wstring_view path) {
  std::wstring p(path);
  for (wchar_t& c : p)
    if (c == L'\\') c = L'/';
  return QzText::ToUtf8(p);
}

std::string QzWin::NativePath(const wchar_t* path) { return path ? NativePath(std::wstring_view(path)) : std::string(); }

wchar_t QzWin::FoldUpper(wchar_t c) {
  // ASCII is folded without a locale, 'a' (0x61) to 'A' (0x41). If the C.UTF-8 locale can't be
  // created, other characters come back unchanged. The registry keys its maps by this result, so
  // lookups and insertions must both fold here.
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  // Full Unicode case mapping, whatever locale the program has chosen.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return utf8 ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), utf8)) : c;
}

std::wstring QzWin::FoldUpper(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = FoldUpper(c);
  return out;
}

wchar_t QzWin::AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

bool QzWin::LookupEnvironment(std::wstring_view name, std::wstring* value) {
  // An '=' ends the name in an environment entry, so no name can contain one. The output is
  // written only when the function returns true.
  if (name.empty() || name.find(L'=') != std::wstring_view::npos) return false;
  std::string stored = FindEnvironmentName(name);
  const char* v = stored.empty() ? nullptr : std::getenv(stored.c_str());
  if (!v) return false;
  *value = QzText::FromUtf8(v);
  return true;
}

std::wstring QzWin::ExpandEnvironment(std::wstring_view text) {
  std::wstring out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find(L'%', pos);
    size_t close = open == std::wstring_view::npos ? open : text.find(L'%', open + 1);
    // A % without a partner is literal, as is the rest of the text. With X unset and HOME set,
    // "%X%HOME%" first keeps "%" and then finds "%HOME%" from the second percent sign on. "%%" has
    // an empty name and stays "%%".
    if (close == std::wstring_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    std::wstring value;
    if (LookupEnvironment(text.substr(open + 1, close - open - 1), &value)) {
      out += value;
      pos = close + 1;
    } else {
      // Not a variable: keep the first % and look for a reference from the second one on.
      out += L'%';
      pos = open + 1;
    }
  }
  return out;
}

DWORD QzWin::CopyOut(std::wstring_view text, LPWSTR buffer, DWORD size) {
  // Too small a buffer is left untouched and the result counts the terminator; on success it
  // doesn't. For "abc", size 3 returns 4 and size 4 returns 3, so callers detect failure by a
  // result not below their size.
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::wmemcpy(buffer, text.data(), text.size());
  buffer[text.size()] = L'\0';
  return static_cast<DWORD>(text.size());
}

// ---------------------------------------------------------------------------------------------

extern "C" {

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD dwErrCode) { tLastError = dwErrCode; }

DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  std::wstring value;
  if (!ValidVariableName(lpName) || !QzWin::LookupEnvironment(lpName, &value)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // An empty value also returns 0 when the buffer has room, so the last error is cleared to tell
  // it apart from a missing variable.
  if (value.empty()) SetLastError(ERROR_SUCCESS);
  return QzWin::CopyOut(value, lpBuffer, nSize);
}

BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
  if (!ValidVariableName(lpName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Reusing the stored spelling makes setting "Path" replace an existing "PATH" instead of adding
  // a second entry. A null value deletes, and deleting an absent name succeeds.
  std::string name = FindEnvironmentName(lpName);
  if (name.empty()) name = QzText::ToUtf8(lpName);
  int rc = lpValue ? setenv(name.c_str(), QzText::ToUtf8(lpValue).c_str(), 1) : unsetenv(name.c_str());
  if (rc != 0) {
    SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::string cwd(256, '\0');
  while (!getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE) {
      SetLastError(FileError(errno));
      return 0;
    }
    // ERANGE means the path didn't fit: the buffer grows from 256 to 512 and so on until it does.
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::strlen(cwd.c_str()));
  return QzWin::CopyOut(QzText::FromUtf8(cwd), lpBuffer, nBufferLength);
}

BOOL SetCurrentDirectoryW(LPCWSTR lpPathName) {
  if (!lpPathName || !*lpPathName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = QzWin::NativePath(lpPathName);
  if (chdir(path.c_str()) != 0) {
    // errno is saved first because MissingError calls stat, which may overwrite it.
    int e = errno;
    SetLastError(e == ENOENT ? MissingError(path) : e == ENOTDIR ? ERROR_DIRECTORY : FileError(e));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  if (!lpFileName || !*lpFileName) {
    SetLastError(lpFileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string path = QzWin::NativePath(lpFileName);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    int e = errno;
    SetLastError(e == ENOENT ? MissingError(path) : FileError(e));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  // The owner's write bit, as Windows keeps the attribute with the file: access(W_OK) would ask
  // whether this process may write, which root always may.
  else if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  // Dot files are what Linux hides.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::string base = trimmed.substr(trimmed.rfind('/') == std::string::npos ? 0 : trimmed.rfind('/') + 1);
  // The length test excludes "." and the empty base name of "/", so neither they nor ".." count as
  // hidden.
  if (base.size() > 1 && base[0] == '.' && base != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it is returned just when no other attribute was
  // set.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

}  // extern "C"
