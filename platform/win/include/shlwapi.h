// Shell path functions (Linux build only). "\" and "/" both separate path components; buffers that
// Windows assumes to hold MAX_PATH characters are treated the same way here.
#pragma once

#include <wtypes.h>

extern "C" {
BOOL PathFileExistsW(LPCWSTR pszPath);
BOOL PathIsRelativeW(LPCWSTR pszPath);
BOOL PathIsDirectoryW(LPCWSTR pszPath);
BOOL PathIsFileSpecW(LPCWSTR pszPath);
LPWSTR PathFindExtensionW(LPCWSTR pszPath);
LPWSTR PathFindFileNameW(LPCWSTR pszPath);
LPWSTR PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile);
LPWSTR PathAddBackslashW(LPWSTR pszPath);
BOOL PathRemoveFileSpecW(LPWSTR pszPath);
BOOL PathUnquoteSpacesW(LPWSTR lpsz);
void PathRemoveBlanksW(LPWSTR pszPath);
}
