// Ordinal order of wide strings by UTF-16 code units, the same on both targets: on Linux, where
// wchar_t holds whole code points, a character above U+FFFF sorts as its surrogate pair does on
// Windows (below U+E000..U+FFFF). Case-sensitive, no locale; the order CComBSTR keys sort in.
// Every map keyed by names that clients see in order uses QzUtf16Less.
#pragma once

#include <windows.h>

#include <atlcomcli.h>

#include <string_view>

// -1, 0 or 1.
inline int QzUtf16Compare(std::wstring_view a, std::wstring_view b) noexcept {
  return QzAtlDetail::CompareOrdinal(a.data(), a.size(), b.data(), b.size());
}

struct QzUtf16Less {
  using is_transparent = void;
  bool operator()(std::wstring_view a, std::wstring_view b) const noexcept { return QzUtf16Compare(a, b) < 0; }
};
