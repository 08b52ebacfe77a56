/*
 * Converts one stored edit value, a variant of text, bool, signed or unsigned number, point or
 * vector, into the type a caller asks for. The scalar and text conversions dispatch through
 * std::visit with one overload per alternative, while the point and vector ones probe with
 * std::get_if. A value with no meaningful counterpart gives a neutral result such as false, zero
 * or a default point. Text becomes a number only through ParseWhole, so text that is not entirely
 * a number counts as zero.
 */
#include "fbxobjecteditrecord.h"

#include <charconv>
#include <cwctype>
#include <limits>

namespace {

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Without a precision argument std::to_chars writes the shortest text that reads back as the same
// double, whatever the locale: 0.1 gives "0.1" and 2.0 gives "2".
std::wstring Number(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Widen(std::string(buffer, result.ptr));
}

template <class P>
std::wstring Triple(const P& p) {
  return Number(p.x) + L", " + Number(p.y) + L", " + Number(p.z);
}

// One character outside ASCII empties the whole result, which ParseWhole then rejects as no
// number.
std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) {
    if (c > 0x7F) return std::string();
    narrow.push_back(static_cast<char>(c));
  }
  return narrow;
}

bool EqualsIgnoringCase(const std::wstring& text, const wchar_t* word) {
  size_t i = 0;
  for (; word[i]; ++i)
    if (i >= text.size() || std::towlower(text[i]) != std::towlower(word[i])) return false;
  // Rejects text that merely starts with the word, such as "trueish" against "true".
  return i == text.size();
}

// The whole text as a signed (or unsigned) whole number; false when it is none.
template <class T>
bool ParseWhole(const std::wstring& text, T& value) {
  const std::string narrow = Narrow(text);
  if (narrow.empty()) return false;
  // std::from_chars skips no blanks and takes no plus sign, so " 5" and "+5" fail. "12.5" stops at
  // the point and fails the end check, and a value too large for T sets an error code.
  const auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  return result.ec == std::errc() && result.ptr == narrow.data() + narrow.size();
}

}  // namespace

std::wstring FBxObjectEditRecord::AsString() const {
  struct {
    std::wstring operator()(const std::wstring& v) const { return v; }
    std::wstring operator()(bool v) const { return v ? L"True" : L"False"; }
    std::wstring operator()(int64_t v) const { return std::to_wstring(v); }
    std::wstring operator()(uint64_t v) const { return std::to_wstring(v); }
    std::wstring operator()(const BvGePoint3d& v) const { return Triple(v); }
    std::wstring operator()(const BvGeVector3d& v) const { return Triple(v); }
  } visit;
  return std::visit(visit, m_value);
}

bool FBxObjectEditRecord::AsBool() const {
  struct {
    bool operator()(const std::wstring& v) const {
      if (EqualsIgnoringCase(v, L"true")) return true;
      if (EqualsIgnoringCase(v, L"false")) return false;
      // Other text counts by its number: "2" is true, while "0", "yes" and empty text are false.
      int64_t number = 0;
      return ParseWhole(v, number) && number != 0;
    }
    bool operator()(bool v) const { return v; }
    bool operator()(int64_t v) const { return v != 0; }
    bool operator()(uint64_t v) const { return v != 0; }
    bool operator()(const BvGePoint3d& v) const { return v.x != 0 || v.y != 0 || v.z != 0; }
    bool operator()(const BvGeVector3d& v) const { return v.x != 0 || v.y != 0 || v.z != 0; }
  } visit;
  return std::visit(visit, m_value);
}

int64_t FBxObjectEditRecord::AsInteger() const {
  struct {
    int64_t operator()(const std::wstring& v) const {
      int64_t number = 0;
      return ParseWhole(v, number) ? number : 0;
    }
    int64_t operator()(bool v) const { return v ? 1 : 0; }
    int64_t operator()(int64_t v) const { return v; }
    int64_t operator()(uint64_t v) const {
      // Values above the signed maximum become 0 rather than wrapping negative:
      // 9223372036854775808 gives 0.
      return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? 0 : static_cast<int64_t>(v);
    }
    int64_t operator()(const BvGePoint3d&) const { return 0; }
    int64_t operator()(const BvGeVector3d&) const { return 0; }
  } visit;
  return std::visit(visit, m_value);
}

uint64_t FBxObjectEditRecord::AsUnsigned() const {
  struct {
    uint64_t operator()(const std::wstring& v) const {
      uint64_t number = 0;
      return ParseWhole(v, number) ? number : 0;
    }
    uint64_t operator()(bool v) const { return v ? 1 : 0; }
    // A plain cast would turn -1 into 18446744073709551615, so negatives become 0.
    uint64_t operator()(int64_t v) const { return v < 0 ? 0 : static_cast<uint64_t>(v); }
    uint64_t operator()(uint64_t v) const { return v; }
    uint64_t operator()(const BvGePoint3d&) const { return 0; }
    uint64_t operator()(const BvGeVector3d&) const { return 0; }
  } visit;
  return std::visit(visit, m_value);
}

BvGePoint3d FBxObjectEditRecord::AsPoint() const {
  if (const auto* p = std::get_if<BvGePoint3d>(&m_value)) return *p;
  if (const auto* v = std::get_if<BvGeVector3d>(&m_value)) return BvGePoint3d{v->x, v->y, v->z};
  return BvGePoint3d{};
}

BvGeVector3d FBxObjectEditRecord::AsVector() const {
  if (const auto* v = std::get_if<BvGeVector3d>(&m_value)) return *v;
  if (const auto* p = std::get_if<BvGePoint3d>(&m_value)) return BvGeVector3d{p->x, p->y, p->z};
  return BvGeVector3d{};
}
