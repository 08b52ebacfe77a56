// Text rules of the change processor and its requests, the same on both targets: upper-casing of
// event names. It reads the text as UTF-16 (a surrogate pair is one character) whatever the width
// of wchar_t.
#pragma once

#include <string>
#include <string_view>

namespace QzChangeText {

// The upper-case form of one character (a code point): Latin (ASCII, Latin-1, Latin Extended-A),
// Greek and Cyrillic letters; every other character is its own.
char32_t ToUpper(char32_t c);

// Every character to its upper-case form.
std::wstring UpperCase(std::wstring_view text);

}  // namespace QzChangeText
