// The one conversion point for text that must be UTF-8 or UTF-16 at a boundary (files, the
// environment, byte buffers). OLECHAR is wchar_t on both targets: UTF-16 on Windows, UTF-32 on Linux.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace QzText {

// UTF-8 <-> wide. Invalid input becomes U+FFFD; nothing throws but std::bad_alloc.
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

// Wide <-> UTF-16 code units (surrogate pairs on Linux, unchanged on Windows).
std::u16string ToUtf16(std::wstring_view text);
std::wstring FromUtf16(std::u16string_view text);

// UTF-16LE bytes, as ".cus" files and byte-length BSTRs hold them. An odd trailing byte is dropped.
std::string ToUtf16LeBytes(std::wstring_view text);
std::wstring FromUtf16LeBytes(std::string_view bytes);

// Strict forms for readers that must not replace what they cannot decode (a later write would
// lose the user's bytes): false, with out untouched, for an odd byte count, an unpaired surrogate
// or invalid UTF-8 (a broken, overlong or surrogate sequence, or a code point above U+10FFFF).
bool FromUtf16LeBytesStrict(std::string_view bytes, std::wstring& out);
bool FromUtf8Strict(std::string_view text, std::wstring& out);

// The one case table, the same whatever the process locale: Latin (ASCII, Latin-1, Latin
// Extended-A), Greek and Cyrillic letters; every other character is its own. Text is read as
// UTF-16 code points (a surrogate pair is one character) on both targets.
char32_t ToUpper(char32_t c);
char32_t ToLower(char32_t c);
std::wstring UpperCase(std::wstring_view text);
std::wstring LowerCase(std::wstring_view text);

}  // namespace QzText
