// The localized keywords of part and occurrence state tables (suppressed or computed, included or
// excluded, adaptive, grounded, flexible, left or right, primary) of the running language.
//
// The language is UTxUtil::GetLanguage(); "en-US" (also the fallback for a language without a
// table) and "de-DE" have tables, and "x-test" is a table for tests in which "both" is an
// unsuppress word and a suppress word at once and the primary keyword is empty. A text matches a
// keyword when both are equal after trimming blanks (spaces and tabs) without regard to case
// (ASCII and Latin-1 letters).
#pragma once

#include <string>

class RDxPartDeselUtil {
 public:
  // On-words.
  static bool IsUnSuppress(const std::wstring& text);
  static bool IsInclude(const std::wstring& text);
  static bool IsAdaptive(const std::wstring& text);
  static bool IsGrounded(const std::wstring& text);
  static bool IsFlexible(const std::wstring& text);
  static bool IsRight(const std::wstring& text);
  // Off-words.
  static bool IsSuppress(const std::wstring& text);
  static bool IsExclude(const std::wstring& text);
  static bool IsNonAdaptive(const std::wstring& text);
  static bool IsUngrounded(const std::wstring& text);
  static bool IsLeft(const std::wstring& text);

  // The primary keyword; with abbreviated, also a leading part of it of at least three characters.
  static bool IsPrimary(const std::wstring& text, bool abbreviated);
  // The primary keyword as the table writes it (may be empty).
  static std::wstring GetPrimaryStr();
};
