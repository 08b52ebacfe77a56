// The ".cus" custom dictionary format: UTF-16LE text, one word per line. A byte-order mark chooses
// UTF-16LE (FF FE) or UTF-8 (EF BB BF) on reading, and none means UTF-16LE; a line ends at LF,
// a CR just before the LF belongs to the line end, an empty line is an empty word and a last line
// without a line end still counts. Written files hold FF FE, then every word followed by CR LF.
// Words sort by UTF-16 code units (QzUtf16Less), the same on both targets.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace QzOptions {

// The words of a file's bytes, sorted; false for text that cannot be decoded (an odd byte count
// in UTF-16, an unpaired surrogate, invalid UTF-8), with words untouched.
bool ParseDictionaryBytes(std::string_view bytes, std::vector<std::wstring>& words);
// The bytes of a file holding the words in the order given.
std::string DictionaryBytes(const std::vector<std::wstring>& words);
void SortDictionaryWords(std::vector<std::wstring>& words);

// The sorted words of a file: E_FAIL for an empty path, a file that cannot be read or text that
// cannot be decoded.
HRESULT ReadDictionaryWords(const std::wstring& path, std::vector<std::wstring>& words);
// Rewrites an existing file (through a link, its target) with the words, sorted: E_FAIL for an
// empty path, a missing, read-only or unwritable file. The text goes to a temporary file in the
// same folder that replaces the old one (fault points "CustomDictionary.Write.<step>"), so a
// failed write leaves the file as it was.
HRESULT WriteDictionaryWords(const std::wstring& path, std::vector<std::wstring> words);

}  // namespace QzOptions
