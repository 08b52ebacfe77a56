/*
 * Loads and saves a word list kept as a text file with one word per line. Reading takes the whole
 * file, decodes it by its leading mark, splits it into lines and sorts them; writing sorts,
 * encodes as marked UTF-16LE and replaces the existing file atomically. Both directions use the
 * same sort, so a list has the same order in memory and on disk.
 */
#include "qzdictionaryfile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <qztext.h>
#include <utxatomicfile.h>
#include <utxfile.h>

#include "qzutf16order.h"

namespace QzOptions {

namespace {
constexpr std::string_view kUtf16Mark = "\xFF\xFE";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
}  // namespace

void SortDictionaryWords(std::vector<std::wstring>& words) { std::stable_sort(words.begin(), words.end(), QzUtf16Less()); }

// Text without a mark is decoded as UTF-16LE. The result is built in a local list, so words keeps
// its old content when decoding fails.
bool ParseDictionaryBytes(std::string_view bytes, std::vector<std::wstring>& words) {
  std::wstring text;
  bool decoded = false;
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark)
    decoded = QzText::FromUtf8Strict(bytes.substr(kUtf8Mark.size()), text);
  else if (bytes.substr(0, kUtf16Mark.size()) == kUtf16Mark)
    decoded = QzText::FromUtf16LeBytesStrict(bytes.substr(kUtf16Mark.size()), text);
  else
    decoded = QzText::FromUtf16LeBytesStrict(bytes, text);
  if (!decoded) return false;
  std::vector<std::wstring> read;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(L'\n', start);
    const bool terminated = end != std::wstring::npos;
    if (!terminated) end = text.size();
    size_t wordEnd = end;
    // A carriage return is dropped only before a line feed: "a\r\n\nb\r" gives "a", an empty word
    // and "b\r".
    if (terminated && wordEnd > start && text[wordEnd - 1] == L'\r') --wordEnd;
    read.push_back(text.substr(start, wordEnd - start));
    // After a final line feed start equals the text size, so no empty last word is added.
    start = terminated ? end + 1 : end;
  }
  SortDictionaryWords(read);
  words = std::move(read);
  return true;
}

std::string DictionaryBytes(const std::vector<std::wstring>& words) {
  std::string bytes(kUtf16Mark);
  for (const std::wstring& word : words) {
    bytes += QzText::ToUtf16LeBytes(word);
    // The explicit length 4 is needed because the literal holds NULs; without it the view would
    // end after "\r".
    bytes += std::string_view("\r\0\n\0", 4);
  }
  return bytes;
}

HRESULT ReadDictionaryWords(const std::wstring& path, std::vector<std::wstring>& words) {
  if (path.empty()) return E_FAIL;
  std::string bytes;
  if (FAILED(UTxFile::ReadAll(UTxFile::NativePath(path), bytes))) return E_FAIL;
  return ParseDictionaryBytes(bytes, words) ? S_OK : E_FAIL;
}

HRESULT WriteDictionaryWords(const std::wstring& path, std::vector<std::wstring> words) {
  if (path.empty()) return E_FAIL;
  std::error_code ec;
  // Through a link the target is rewritten: the rename would replace the link itself.
  const std::filesystem::path target = std::filesystem::canonical(UTxFile::NativePath(path), ec);
  // canonical fails on a missing path, so a new file is never created here.
  if (ec || !std::filesystem::is_regular_file(target, ec)) return E_FAIL;
  // A rename ignores the read-only attribute, so it is tested first.
  const DWORD attributes = GetFileAttributesW(UTxFile::WideName(target).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
    return E_FAIL;
  SortDictionaryWords(words);
  return SUCCEEDED(UTxAtomicFile::Write(target, DictionaryBytes(words), "CustomDictionary.Write")) ? S_OK : E_FAIL;
}

}  // namespace QzOptions
