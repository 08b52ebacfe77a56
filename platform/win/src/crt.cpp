// Wide-string functions of the Windows C runtime, with its "C" locale (ASCII case folding).
// Where the Windows runtime would call its invalid-parameter handler, these return the errno.
#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <string_view>

#include "winsys_internal.h"

namespace {

// What the Windows runtime returns from a comparison with a null argument.
constexpr int kCompareError = 0x7fffffff;

// Folds to lower case, which decides the order of the characters between "Z" and "a": "_" (95)
// against "Z" gives 95 - 122 = -27, although "Z" itself is 90.
int CompareFolded(const wchar_t* a, const wchar_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    int ca = static_cast<int>(QzWin::AsciiLower(a[i]));
    int cb = static_cast<int>(QzWin::AsciiLower(b[i]));
    if (ca != cb) return ca - cb;
    // Both characters are equal here, so a zero means that both strings end together. If just one
    // had ended, the difference above would have returned already.
    if (ca == 0) return 0;
  }
  return 0;
}

}  // namespace

extern "C" {

int _wcsicmp(const wchar_t* string1, const wchar_t* string2) {
  if (!string1 || !string2) {
    errno = EINVAL;
    return kCompareError;
  }
  // The largest size_t means no limit; the loop stops at a difference or at the common end.
  return CompareFolded(string1, string2, static_cast<size_t>(-1));
}

int _wcsnicmp(const wchar_t* string1, const wchar_t* string2, size_t count) {
  // Tested before the null check, so comparing nothing is equal even with null strings.
  if (count == 0) return 0;
  if (!string1 || !string2) {
    errno = EINVAL;
    return kCompareError;
  }
  return CompareFolded(string1, string2, count);
}

// Splits C:\dir\a.tar.gz into "C:", "\dir\", "a.tar" and ".gz". A null buffer with size 0 marks a
// part the caller does not want. On an error the buffers given are set to empty strings.
errno_t _wsplitpath_s(const wchar_t* path, wchar_t* drive, size_t driveNumberOfElements, wchar_t* dir,
                      size_t dirNumberOfElements, wchar_t* fname, size_t nameNumberOfElements, wchar_t* ext,
                      size_t extNumberOfElements) {
  struct Part {
    wchar_t* buffer;
    size_t size;
    std::wstring_view text;
  } parts[4] = {{drive, driveNumberOfElements, {}},
                {dir, dirNumberOfElements, {}},
                {fname, nameNumberOfElements, {}},
                {ext, extNumberOfElements, {}}};
  auto clear = [&] {
    for (Part& p : parts)
      if (p.buffer && p.size) p.buffer[0] = L'\0';
  };
  bool bad = !path;
  for (const Part& p : parts) bad = bad || (!p.buffer != !p.size);  // a buffer comes with its size
  if (bad) {
    clear();
    return EINVAL;
  }
  std::wstring_view rest(path);
  if (rest.size() >= 2 && rest[1] == L':') {
    parts[0].text = rest.substr(0, 2);
    rest.remove_prefix(2);
  }
  // The directory is cut off before the dot is looked for, so a dot in a directory name does not
  // start an extension: a.b/c has none.
  size_t sep = rest.find_last_of(L"\\/");
  if (sep != std::wstring_view::npos) {
    parts[1].text = rest.substr(0, sep + 1);
    rest.remove_prefix(sep + 1);
  }
  size_t dot = rest.rfind(L'.');
  parts[2].text = rest.substr(0, dot);
  if (dot != std::wstring_view::npos) parts[3].text = rest.substr(dot);
  // Sizes are checked for the four parts before anything is copied, so ERANGE never leaves some
  // parts filled. The 1 is for the terminator: "C:" needs three elements.
  for (const Part& p : parts)
    if (p.buffer && p.text.size() + 1 > p.size) {
      clear();
      return ERANGE;
    }
  for (const Part& p : parts)
    if (p.buffer) {
      std::wmemcpy(p.buffer, p.text.data(), p.text.size());
      p.buffer[p.text.size()] = L'\0';
    }
  return 0;
}

errno_t wcscpy_s(wchar_t* dest, size_t destsz, const wchar_t* src) {
  if (!dest || destsz == 0) return EINVAL;
  if (!src) {
    dest[0] = L'\0';
    return EINVAL;
  }
  size_t n = std::wcslen(src);
  if (n + 1 > destsz) {
    dest[0] = L'\0';
    return ERANGE;
  }
  std::wmemcpy(dest, src, n + 1);
  return 0;
}

// Copies at most count characters and terminates the result. From "hello" with count 3, a destsz
// of 4 gives "hel", and a destsz of 3 gives ERANGE and an empty string.
errno_t wcsncpy_s(wchar_t* dest, size_t destsz, const wchar_t* src, size_t count) {
  if (!dest || destsz == 0) return EINVAL;
  if (!src) {
    dest[0] = L'\0';
    return count == 0 ? 0 : EINVAL;
  }
  // Here running out of room is no failure: "hello" into 4 elements leaves "hel" and returns
  // STRUNCATE.
  if (count == _TRUNCATE) {
    size_t n = std::wcslen(src);
    errno_t result = 0;
    if (n + 1 > destsz) {
      n = destsz - 1;
      result = STRUNCATE;
    }
    std::wmemcpy(dest, src, n);
    dest[n] = L'\0';
    return result;
  }
  // Reads no further than count characters, so src needs no terminator within that length.
  size_t n = 0;
  while (n < count && src[n]) ++n;
  if (n + 1 > destsz) {
    dest[0] = L'\0';
    return ERANGE;
  }
  std::wmemcpy(dest, src, n);
  dest[n] = L'\0';
  return 0;
}

errno_t wcscat_s(wchar_t* dest, size_t destsz, const wchar_t* src) {
  if (!dest || destsz == 0) return EINVAL;
  // The search for the end of dest is bounded by destsz; reaching the bound means dest has no
  // terminator, which is EINVAL.
  size_t have = 0;
  while (have < destsz && dest[have]) ++have;
  if (!src || have == destsz) {
    dest[0] = L'\0';
    return EINVAL;
  }
  size_t n = std::wcslen(src);
  if (have + n + 1 > destsz) {
    dest[0] = L'\0';
    return ERANGE;
  }
  std::wmemcpy(dest + have, src, n + 1);
  return 0;
}

}  // extern "C"
