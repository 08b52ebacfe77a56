// Shell path functions. "\" and "/" both separate components; results keep the separator
// style the caller's path uses. Buffers are MAX_PATH characters where Windows assumes so.
#include <windows.h>
#include <shlwapi.h>

#include <cwchar>
#include <string>
#include <vector>

#include "winsys_internal.h"

namespace {

// Splits, joins and tests wide-character paths as plain text; only the existence and directory
// checks ask the file system. Joining goes through Canonical, which keeps the root found by
// RootLength and rebuilds the rest component by component. PathRemoveFileSpecW uses the same root
// length, so cutting a path never eats into its root. The editing functions work in the caller's
// buffer, and no state is kept between calls.
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The separator to add to a path: "/" for paths written with "/" only, else "\".
wchar_t SeparatorFor(std::wstring_view path) {
  bool slash = path.find(L'/') != std::wstring_view::npos;
  bool backslash = path.find(L'\\') != std::wstring_view::npos;
  return slash && !backslash ? L'/' : L'\\';
}

// Length of the root: "X:", "X:\", "\", "\\" (a UNC prefix).
size_t RootLength(std::wstring_view p) {
  size_t n = 0;
  if (p.size() >= 2 && p[1] == L':') n = 2;
  if (n < p.size() && IsSeparator(p[n])) {
    ++n;
    // Only a path without a drive can take a second separator: "\\srv" gives 2, while "C:\\a"
    // stops at 3.
    if (n == 1 && n < p.size() && IsSeparator(p[n])) ++n;
  }
  return n;
}

// "." and ".." components resolved. ".." never climbs above the root; in a relative path one
// that has nothing to remove stays.
std::wstring Canonical(std::wstring_view p) {
  // Empty input becomes a lone root, but input that cancels out, such as "a\..", gives an empty
  // string.
  if (p.empty()) return L"\\";
  size_t root = RootLength(p);
  std::wstring out(p.substr(0, root));
  struct Part {
    std::wstring_view name;
    wchar_t sep;
  };
  std::vector<Part> parts;
  size_t pos = root;
  while (pos < p.size()) {
    size_t end = pos;
    while (end < p.size() && !IsSeparator(p[end])) ++end;
    // Each part remembers the separator that followed it, so mixed styles survive. A zero
    // separator marks a last part with nothing after it.
    Part part{p.substr(pos, end - pos), end < p.size() ? p[end] : L'\0'};
    if (part.name == L"..") {
      if (!parts.empty() && parts.back().name != L"..") {
        wchar_t sep = part.sep;
        parts.pop_back();
        // A final ".." must not leave a trailing separator: "a\b\.." drops "b" and clears the one
        // after "a", giving "a".
        if (!parts.empty() && sep == L'\0') parts.back().sep = L'\0';
      } else if (root == 0) {
        parts.push_back(part);
      }
    } else if (part.name != L"." && !part.name.empty()) {
      // Empty names from doubled separators fail this test and vanish, so "a\\b" becomes "a\b".
      parts.push_back(part);
    } else if (part.name == L"." && part.sep == L'\0' && !parts.empty()) {
      parts.back().sep = L'\0';
    }
    pos = end + 1;
  }
  for (const Part& part : parts) {
    out += part.name;
    if (part.sep) out += part.sep;
  }
  return out;
}

}  // namespace

extern "C" {

BOOL PathFileExistsW(LPCWSTR pszPath) { return pszPath && GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES; }

BOOL PathIsRelativeW(LPCWSTR pszPath) {
  if (!pszPath || !*pszPath) return TRUE;
  return !(IsSeparator(pszPath[0]) || pszPath[1] == L':');
}

BOOL PathIsDirectoryW(LPCWSTR pszPath) {
  if (!pszPath) return FALSE;
  DWORD a = GetFileAttributesW(pszPath);
  // Success is the attribute bit, not TRUE, so callers must test for nonzero. The first check
  // matters because INVALID_FILE_ATTRIBUTES has every bit set.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FALSE;
}

BOOL PathIsFileSpecW(LPCWSTR pszPath) {
  if (!pszPath) return FALSE;
  for (const wchar_t* p = pszPath; *p; ++p)
    if (IsSeparator(*p) || *p == L':') return FALSE;
  return TRUE;
}

LPWSTR PathFindExtensionW(LPCWSTR pszPath) {
  if (!pszPath) return nullptr;
  const wchar_t* dot = nullptr;
  const wchar_t* p = pszPath;
  for (; *p; ++p) {
    // A dot counts only within the last run free of separators and spaces: "a.b\c" has no
    // extension, and the result then points at the terminator.
    if (IsSeparator(*p) || *p == L' ') dot = nullptr;
    else if (*p == L'.') dot = p;
  }
  return const_cast<LPWSTR>(dot ? dot : p);
}

LPWSTR PathFindFileNameW(LPCWSTR pszPath) {
  if (!pszPath) return nullptr;
  const wchar_t* name = pszPath;
  // A trailing separator starts no new name, so "C:\dir\" yields "dir\".
  for (const wchar_t* p = pszPath; *p; ++p)
    if ((IsSeparator(*p) || *p == L':') && p[1] && !IsSeparator(p[1])) name = p + 1;
  return const_cast<LPWSTR>(name);
}

LPWSTR PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile) {
  if (!pszDest) return nullptr;
  if (!pszDir && !pszFile) {
    pszDest[0] = L'\0';
    return nullptr;
  }
  // Both inputs are copied before pszDest is written, so it may be the same buffer as either one.
  std::wstring dir = pszDir ? pszDir : L"";
  std::wstring file = pszFile ? pszFile : L"";
  std::wstring joined;
  if (file.empty()) {
    joined = dir;
  } else if (file.size() >= 2 && file[1] == L':') {
    joined = file;
  } else if (IsSeparator(file[0])) {
    // Rooted without a drive: on the drive of the folder, if it has one.
    joined = (dir.size() >= 2 && dir[1] == L':' ? dir.substr(0, 2) : L"") + file;
  } else if (dir.empty()) {
    joined = file;
  } else {
    joined = dir;
    if (!IsSeparator(dir.back())) joined += SeparatorFor(dir);
    joined += file;
  }
  std::wstring result = Canonical(joined);
  // At most MAX_PATH - 1 characters fit beside the terminator; a longer result empties the
  // destination.
  if (result.size() >= MAX_PATH) {
    pszDest[0] = L'\0';
    return nullptr;
  }
  std::wmemcpy(pszDest, result.c_str(), result.size() + 1);
  return pszDest;
}

LPWSTR PathAddBackslashW(LPWSTR pszPath) {
  if (!pszPath) return nullptr;
  size_t n = std::wcslen(pszPath);
  if (n == 0 || IsSeparator(pszPath[n - 1])) return pszPath + n;
  // Needs room for the separator and a terminator. On failure the path is unchanged.
  if (n + 1 >= MAX_PATH) return nullptr;
  pszPath[n] = SeparatorFor(std::wstring_view(pszPath, n));
  pszPath[n + 1] = L'\0';
  return pszPath + n + 1;
}

BOOL PathRemoveFileSpecW(LPWSTR pszPath) {
  if (!pszPath) return FALSE;
  std::wstring_view p(pszPath);
  size_t root = RootLength(p);
  size_t sep = std::wstring_view::npos;
  for (size_t i = root; i < p.size(); ++i)
    if (IsSeparator(p[i])) sep = i;
  // "C:\a\b" is cut at its last separator to "C:\a"; "C:\a" has none past the root and becomes
  // "C:\". A bare root returns FALSE.
  size_t keep = sep == std::wstring_view::npos ? root : sep;
  if (keep >= p.size()) return FALSE;
  pszPath[keep] = L'\0';
  return TRUE;
}

BOOL PathUnquoteSpacesW(LPWSTR lpsz) {
  if (!lpsz) return FALSE;
  size_t n = std::wcslen(lpsz);
  // The length check stops a lone quote from matching as both opening and closing.
  if (n < 2 || lpsz[0] != L'"' || lpsz[n - 1] != L'"') return FALSE;
  std::wmemmove(lpsz, lpsz + 1, n - 2);
  lpsz[n - 2] = L'\0';
  return TRUE;
}

void PathRemoveBlanksW(LPWSTR pszPath) {
  if (!pszPath) return;
  size_t n = std::wcslen(pszPath);
  size_t start = 0;
  while (start < n && pszPath[start] == L' ') ++start;
  while (n > start && pszPath[n - 1] == L' ') --n;
  // The ranges may overlap, hence the move. For an all-blank string start equals n, so nothing
  // moves and the path becomes empty.
  std::wmemmove(pszPath, pszPath + start, n - start);
  pszPath[n - start] = L'\0';
}

}  // extern "C"
