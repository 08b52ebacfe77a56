/*
 * Recognises the words a user may type in a table cell for a part's state, in the running
 * language. Each query picks the language's row, then compares the text with that row's list,
 * ignoring outer blanks and letter case. The queries are independent, so one text can satisfy two
 * opposite ones when a row lists it under both, as the x-test row does with "both".
 */
#include "rdxpartdeselutil.h"

#include <initializer_list>
#include <string_view>

#include "utxutil.h"

namespace {

using Words = std::initializer_list<const wchar_t*>;

// Each list only refers to its words, and copying it copies no text; the arrays behind it live as
// long as the static table.
struct KeywordTable {
  const wchar_t* language;
  Words unsuppress, include, adaptive, grounded, flexible, right;
  Words suppress, exclude, nonAdaptive, ungrounded, left;
  const wchar_t* primary;
};

// Held as data: one row per language.
const KeywordTable kTables[] = {
    {L"en-US",
     {L"Compute", L"Unsuppress", L"Unsuppressed"},
     {L"Include", L"Included"},
     {L"Adaptive"},
     {L"Grounded", L"Ground"},
     {L"Flexible"},
     {L"Right"},
     {L"Suppress", L"Suppressed"},
     {L"Exclude", L"Excluded"},
     {L"Non-Adaptive", L"NonAdaptive", L"Not Adaptive"},
     {L"Ungrounded", L"Not Grounded"},
     {L"Left"},
     L"Primary"},
    {L"de-DE",
     {L"Berechnen", L"Unterdr\u00fcckung aufheben"},
     {L"Einschlie\u00dfen", L"Eingeschlossen"},
     {L"Adaptiv"},
     {L"Fixiert"},
     {L"Flexibel"},
     {L"Rechts"},
     {L"Unterdr\u00fccken", L"Unterdr\u00fcckt"},
     {L"Ausschlie\u00dfen", L"Ausgeschlossen"},
     {L"Nicht adaptiv"},
     {L"Nicht fixiert"},
     {L"Links"},
     L"Prim\u00e4r"},
    {L"x-test",
     {L"on", L"both"},
     {L"in"},
     {L"ad"},
     {L"gr"},
     {L"fx"},
     {L"rt"},
     {L"off", L"both"},
     {L"out"},
     {L"na"},
     {L"ug"},
     {L"lt"},
     L""},
};

const KeywordTable& Running() {
  const std::wstring language = UTxUtil::GetLanguage();
  for (const KeywordTable& t : kTables)
    if (language == t.language) return t;
  // The match above is exact, so "de" or "de-AT" also ends here: the first row must stay the
  // fallback.
  return kTables[0];
}

wchar_t Fold(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + 32);
  // Latin-1 capitals lie 32 below their small letters, so 0xC4 becomes 0xE4. 0xD7 is the
  // multiplication sign, not a letter, and must stay as it is.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<wchar_t>(c + 32);
  return c;
}

std::wstring_view Trim(std::wstring_view s) {
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameWord(std::wstring_view a, std::wstring_view b) {
  a = Trim(a);
  b = Trim(b);
  // Blank text matches nothing, not even an empty table word, so a row whose primary word is empty
  // has no primary match.
  if (a.empty() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool AnyOf(const std::wstring& text, Words words) {
  for (const wchar_t* w : words)
    if (SameWord(text, w)) return true;
  return false;
}

}  // namespace

bool RDxPartDeselUtil::IsUnSuppress(const std::wstring& text) { return AnyOf(text, Running().unsuppress); }
bool RDxPartDeselUtil::IsInclude(const std::wstring& text) { return AnyOf(text, Running().include); }
bool RDxPartDeselUtil::IsAdaptive(const std::wstring& text) { return AnyOf(text, Running().adaptive); }
bool RDxPartDeselUtil::IsGrounded(const std::wstring& text) { return AnyOf(text, Running().grounded); }
bool RDxPartDeselUtil::IsFlexible(const std::wstring& text) { return AnyOf(text, Running().flexible); }
bool RDxPartDeselUtil::IsRight(const std::wstring& text) { return AnyOf(text, Running().right); }
bool RDxPartDeselUtil::IsSuppress(const std::wstring& text) { return AnyOf(text, Running().suppress); }
bool RDxPartDeselUtil::IsExclude(const std::wstring& text) { return AnyOf(text, Running().exclude); }
bool RDxPartDeselUtil::IsNonAdaptive(const std::wstring& text) { return AnyOf(text, Running().nonAdaptive); }
bool RDxPartDeselUtil::IsUngrounded(const std::wstring& text) { return AnyOf(text, Running().ungrounded); }
bool RDxPartDeselUtil::IsLeft(const std::wstring& text) { return AnyOf(text, Running().left); }

bool RDxPartDeselUtil::IsPrimary(const std::wstring& text, bool abbreviated) {
  const std::wstring_view primary = Running().primary;
  if (SameWord(text, primary)) return true;
  if (!abbreviated) return false;
  const std::wstring_view part = Trim(text);
  // An abbreviation is a leading part of at least three characters: with "Primary", " pri " is
  // trimmed to "pri" and matches "Pri", while "pr" is too short and "primaryx" too long.
  return part.size() >= 3 && part.size() <= primary.size() && SameWord(part, primary.substr(0, part.size()));
}

std::wstring RDxPartDeselUtil::GetPrimaryStr() { return Running().primary; }
