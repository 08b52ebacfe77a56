// BSTR allocation, comparison and concatenation.
//
// Layout as on Windows x64: an 8-byte header whose last 4 bytes hold the byte count, then the
// characters, then a NUL OLECHAR. The header keeps the string 8-byte aligned.
#include <qzcontrol.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "oleauto_internal.h"

namespace {

constexpr size_t kHeader = 8;

std::atomic<int64_t>& LiveBstrs() {
  static std::atomic<int64_t>& counter = QzControl::Counter("win.bstr");
  return counter;
}

uint32_t& ByteCount(BSTR b) { return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(b) - 4); }

// Storage for `bytes` bytes of text: zero from the end of the text to the end of the block, so a
// byte length that is not a multiple of OLECHAR still ends in a whole aligned NUL OLECHAR.
BSTR AllocBytes(uint64_t bytes) {
  constexpr uint64_t kMaxBytes = 0xFFFFFFFFull - kHeader - 2 * sizeof(OLECHAR);
  if (bytes > kMaxBytes) return nullptr;
  const uint64_t padded = (bytes + sizeof(OLECHAR) - 1) / sizeof(OLECHAR) * sizeof(OLECHAR);
  const size_t total = kHeader + padded + sizeof(OLECHAR);
  char* block = static_cast<char*>(std::malloc(total));
  if (!block) return nullptr;
  std::memset(block, 0, kHeader);
  std::memset(block + kHeader + bytes, 0, total - kHeader - bytes);
  BSTR b = reinterpret_cast<BSTR>(block + kHeader);
  ByteCount(b) = static_cast<uint32_t>(bytes);
  ++LiveBstrs();
  return b;
}

BSTR AllocChars(const OLECHAR* text, uint64_t chars) {
  BSTR b = AllocBytes(chars * sizeof(OLECHAR));
  if (!b) return nullptr;
  if (text)
    std::memcpy(b, text, chars * sizeof(OLECHAR));
  else
    std::memset(b, 0, chars * sizeof(OLECHAR));
  return b;
}

}  // namespace

namespace QzOle {

BSTR CopyBstr(BSTR b, bool* ok) {
  *ok = true;
  if (!b) return nullptr;
  BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(b), SysStringByteLen(b));
  *ok = copy != nullptr;
  return copy;
}

}  // namespace QzOle

extern "C" {

// The fault point "SysAllocString" (an armed call answers null) covers this function only, not
// the length and byte-length forms.
BSTR SysAllocString(const OLECHAR* psz) {
  static const std::string kPoint = "SysAllocString";
  if (!psz) return nullptr;
  if (QzControl::ShouldFail(kPoint)) return nullptr;
  return AllocChars(psz, std::wcslen(psz));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) { return AllocChars(strIn, ui); }

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
  BSTR b = AllocBytes(len);
  if (!b) return nullptr;
  if (psz)
    std::memcpy(b, psz, len);
  else
    std::memset(b, 0, len);
  return b;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  return SysReAllocStringLen(pbstr, psz, psz ? static_cast<UINT>(std::wcslen(psz)) : 0);
}

// A fresh block is filled before the old one is freed, so psz may point into *pbstr. With psz null
// the old text is kept up to len characters, as a reallocation in place would keep it.
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  BSTR fresh = AllocChars(nullptr, len);
  if (!fresh) return FALSE;
  BSTR old = *pbstr;
  if (psz) {
    std::memcpy(fresh, psz, static_cast<size_t>(len) * sizeof(OLECHAR));
  } else if (old) {
    const UINT keep = SysStringLen(old) < len ? SysStringLen(old) : len;
    std::memcpy(fresh, old, static_cast<size_t>(keep) * sizeof(OLECHAR));
  }
  SysFreeString(old);
  *pbstr = fresh;
  return TRUE;
}

void SysFreeString(BSTR bstrString) {
  if (!bstrString) return;
  --LiveBstrs();
  std::free(reinterpret_cast<char*>(bstrString) - kHeader);
}

UINT SysStringLen(BSTR pbstr) { return pbstr ? ByteCount(pbstr) / sizeof(OLECHAR) : 0; }

UINT SysStringByteLen(BSTR bstr) { return bstr ? ByteCount(bstr) : 0; }

HRESULT VarBstrCat(BSTR bstrLeft, BSTR bstrRight, LPBSTR pbstrResult) {
  if (!pbstrResult) return E_INVALIDARG;
  const uint64_t left = SysStringByteLen(bstrLeft);
  const uint64_t right = SysStringByteLen(bstrRight);
  BSTR result = AllocBytes(left + right);
  if (!result) return E_OUTOFMEMORY;
  char* out = reinterpret_cast<char*>(result);
  if (left) std::memcpy(out, bstrLeft, left);
  if (right) std::memcpy(out + left, bstrRight, right);
  *pbstrResult = result;
  return S_OK;
}

}  // extern "C"

// ---------------------------------------------------------------------------------------------
// VarBstrCmp.
//
// Locale 0: ordinal comparison of UTF-16 code units (on Linux, characters above U+FFFF are placed
// where their surrogate pairs would sort).
//
// Any other locale: the Windows word sort, in four levels, each deciding only when the previous
// ones tie:
//   1. base characters: whitespace and symbols (by code point) < digits < letters (alphabetical,
//      Latin-1 accented letters with their base letter; Æ, ß and Þ expand to ae, ss and th) <
//      all other characters (by code point);
//   2. diacritics: unaccented first;
//   3. case: lower case before upper case (skipped with NORM_IGNORECASE);
//   4. hyphens and apostrophes, which levels 1-3 ignore so that "coop" and "co-op" sort together;
//      a string without them first, then by position.
// NORM_IGNORENONSPACE skips level 2; NORM_IGNORESYMBOLS drops symbols, hyphens and apostrophes.
// A shorter string that is a prefix of a longer one sorts first at every level.
namespace {

uint32_t Utf16OrderKey(wchar_t wc) {
  const uint32_t c = static_cast<uint32_t>(wc);
  if (c < 0xD800) return c;
  if (c >= 0x10000) return 0xD800 + (c - 0x10000);          // lead units D800-DBFF
  if (c >= 0xE000) return c + 0x100000;                     // above every surrogate pair
  if (c < 0xDC00) return 0xD800 + ((c - 0xD800) << 10);     // lone lead surrogate
  return 0x10D800 + (c - 0xDC00);                           // lone trail surrogate
}

int OrdinalCompare(BSTR a, BSTR b) {
  const UINT na = SysStringLen(a), nb = SysStringLen(b);
  const UINT n = na < nb ? na : nb;
  for (UINT i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    return Utf16OrderKey(a[i]) < Utf16OrderKey(b[i]) ? -1 : 1;
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

enum : uint32_t {
  kClassSymbol = 0x1000000,
  kClassDigit = 0x2000000,
  kClassLetter = 0x3000000,
  kClassOther = 0x4000000,
};

enum Accent : uint8_t { kNone, kAcute, kGrave, kCircumflex, kRing, kDiaeresis, kTilde, kCedilla, kStroke, kLigature };

struct Element {
  uint32_t primary;
  uint8_t accent;
  uint8_t upper;
};

// Latin-1 letters U+00C0..U+00FF: base letter (lower case) and accent. '*' marks a symbol.
constexpr char kLatin1Base[] =
    "aaaaaa?ceeeeiiiidnooooo*ouuuuy??"   // U+00C0..U+00DF
    "aaaaaa?ceeeeiiiidnooooo*ouuuuy?y";  // U+00E0..U+00FF
static_assert(sizeof(kLatin1Base) == 65);
constexpr uint8_t kLatin1Accent[64] = {
    kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kRing, kLigature, kCedilla,
    kGrave, kAcute, kCircumflex, kDiaeresis, kGrave, kAcute, kCircumflex, kDiaeresis,
    kStroke, kTilde, kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kNone,
    kStroke, kGrave, kAcute, kCircumflex, kDiaeresis, kAcute, kLigature, kLigature,
    kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kRing, kLigature, kCedilla,
    kGrave, kAcute, kCircumflex, kDiaeresis, kGrave, kAcute, kCircumflex, kDiaeresis,
    kStroke, kTilde, kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kNone,
    kStroke, kGrave, kAcute, kCircumflex, kDiaeresis, kAcute, kLigature, kDiaeresis,
};

bool IsWordSortSpecial(wchar_t c) { return c == L'-' || c == L'\''; }

// Walks a string as collation elements, at most two per character (expansions).
class ElementWalk {
 public:
  ElementWalk(BSTR s, bool ignoreSymbols) : s_(s), n_(SysStringLen(s)), ignoreSymbols_(ignoreSymbols) {}

  bool Next(Element* e) {
    if (pending_) {
      *e = second_;
      pending_ = false;
      return true;
    }
    while (i_ < n_) {
      const wchar_t c = s_[i_++];
      if (IsWordSortSpecial(c)) continue;
      if (Map(c, e)) return true;
    }
    return false;
  }

 private:
  static Element Letter(char lower, uint8_t accent, bool upper) {
    return Element{kClassLetter + static_cast<uint32_t>(lower - 'a'), accent, static_cast<uint8_t>(upper)};
  }

  bool Map(wchar_t c, Element* e) {
    if (c >= L'a' && c <= L'z') {
      *e = Letter(static_cast<char>(c), kNone, false);
      return true;
    }
    if (c >= L'A' && c <= L'Z') {
      *e = Letter(static_cast<char>(c - L'A' + L'a'), kNone, true);
      return true;
    }
    if (c >= L'0' && c <= L'9') {
      *e = Element{kClassDigit + static_cast<uint32_t>(c - L'0'), kNone, 0};
      return true;
    }
    if (c >= 0xC0 && c <= 0xFF && kLatin1Base[c - 0xC0] != '*') {
      const int k = c - 0xC0;
      const bool upper = c < 0xE0 && c != 0xDF;
      const uint8_t accent = kLatin1Accent[k];
      switch (c) {
        case 0xC6: case 0xE6:  // Æ æ
          Expand(Letter('a', accent, upper), Letter('e', accent, upper), e);
          return true;
        case 0xDF:  // ß
          Expand(Letter('s', accent, false), Letter('s', accent, false), e);
          return true;
        case 0xDE: case 0xFE:  // Þ þ
          Expand(Letter('t', accent, upper), Letter('h', accent, upper), e);
          return true;
        default:
          *e = Letter(kLatin1Base[k], accent, upper);
          return true;
      }
    }
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) {
      if (ignoreSymbols_) return false;
      *e = Element{kClassSymbol + static_cast<uint32_t>(c), kNone, 0};
      return true;
    }
    *e = Element{kClassOther + Utf16OrderKey(c), kNone, 0};
    return true;
  }

  void Expand(Element first, Element second, Element* e) {
    *e = first;
    second_ = second;
    pending_ = true;
  }

  BSTR s_;
  UINT n_;
  UINT i_ = 0;
  bool ignoreSymbols_;
  bool pending_ = false;
  Element second_{};
};

template <class Weight>
int CompareLevel(BSTR a, BSTR b, bool ignoreSymbols, Weight weight) {
  ElementWalk wa(a, ignoreSymbols), wb(b, ignoreSymbols);
  for (;;) {
    Element ea, eb;
    const bool ha = wa.Next(&ea), hb = wb.Next(&eb);
    if (!ha || !hb) return ha == hb ? 0 : (ha ? 1 : -1);
    const uint32_t x = weight(ea), y = weight(eb);
    if (x != y) return x < y ? -1 : 1;
  }
}

int CompareSpecials(BSTR a, BSTR b) {
  const UINT na = SysStringLen(a), nb = SysStringLen(b);
  UINT i = 0, j = 0;
  for (;;) {
    while (i < na && !IsWordSortSpecial(a[i])) ++i;
    while (j < nb && !IsWordSortSpecial(b[j])) ++j;
    const bool ha = i < na, hb = j < nb;
    if (!ha || !hb) return ha == hb ? 0 : (ha ? 1 : -1);
    if (i != j) return i < j ? -1 : 1;
    if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
    ++i;
    ++j;
  }
}

int LinguisticCompare(BSTR a, BSTR b, ULONG flags) {
  const bool ignoreSymbols = (flags & NORM_IGNORESYMBOLS) != 0;
  int r = CompareLevel(a, b, ignoreSymbols, [](const Element& e) { return e.primary; });
  if (r == 0 && !(flags & NORM_IGNORENONSPACE))
    r = CompareLevel(a, b, ignoreSymbols, [](const Element& e) { return uint32_t{e.accent}; });
  if (r == 0 && !(flags & NORM_IGNORECASE))
    r = CompareLevel(a, b, ignoreSymbols, [](const Element& e) { return uint32_t{e.upper}; });
  if (r == 0 && !ignoreSymbols) r = CompareSpecials(a, b);
  return r;
}

}  // namespace

extern "C" HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags) {
  const int r = lcid == 0 ? OrdinalCompare(bstrLeft, bstrRight) : LinguisticCompare(bstrLeft, bstrRight, dwFlags);
  return r < 0 ? VARCMP_LT : (r == 0 ? VARCMP_EQ : VARCMP_GT);
}
