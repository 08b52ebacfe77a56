// Text rules of the change processor and its requests, the same on both targets: upper-casing of
// event names and the letter-case-blind comparison of document names. Both read the text as
// UTF-16 (a surrogate pair is one character) whatever the width of wchar_t.
#pragma once

#include <string>
#include <string_view>

namespace QzChangeText {

// The upper-case form of one character (a code point): Latin (ASCII, Latin-1, Latin Extended-A),
// Greek and Cyrillic letters; every other character is its own.
char32_t ToUpper(char32_t c);

// Every character to its upper-case form.
std::wstring UpperCase(std::wstring_view text);

// Equal when both have the same characters after upper-casing.
bool EqualNoCase(std::wstring_view a, std::wstring_view b);

}  // namespace QzChangeText
