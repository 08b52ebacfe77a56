/*
 * Converts wide text to and from UTF-8 and UTF-16, and maps letter case by fixed ranges. The
 * lenient conversions work one code point at a time: a reader takes it off the input and an Append
 * function writes it, putting U+FFFD in place of surrogates and values above U+10FFFF. The strict
 * readers check the whole input before handing it to the lenient decoder, so out changes only on
 * success. Case mapping has its own reader and writer, which keep lone surrogates.
 */
#include "qztext.h"

namespace QzText {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // The 20 bits left after the subtraction are split in halves: U+1F600 gives 0xF600, then D83D
    // and DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// Decodes one code point of UTF-16 at i, advancing i; lone surrogates become U+FFFD.
template <class Unit>
char32_t NextUtf16(const Unit* s, size_t n, size_t& i) {
  char32_t c = static_cast<char16_t>(s[i++]);
  if (c >= 0xD800 && c <= 0xDBFF) {
    // The unit after a high surrogate is consumed only if it completes the pair; otherwise it is
    // decoded by itself on the next call, so no valid character is lost.
    if (i < n) {
      char32_t d = static_cast<char16_t>(s[i]);
      if (d >= 0xDC00 && d <= 0xDFFF) {
        ++i;
        return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
      }
    }
    return kReplacement;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) return kReplacement;
  return c;
}

// Walks the code points of a wide string.
template <class F>
void ForEachCodePoint(std::wstring_view text, F f) {
  if constexpr (sizeof(wchar_t) == 2) {
    for (size_t i = 0; i < text.size();) f(NextUtf16(text.data(), text.size(), i));
  } else {
    // Each 32-bit element counts as one code point, so surrogates stored here are not joined; the
    // Append functions replace them one by one.
    for (wchar_t w : text) f(static_cast<char32_t>(static_cast<uint32_t>(w)));
  }
}

void AppendWide(std::wstring& out, char32_t c) {
  if constexpr (sizeof(wchar_t) == 2) {
    std::u16string tmp;
    AppendUtf16(tmp, c);
    for (char16_t u : tmp) out += static_cast<wchar_t>(u);
  } else {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    out += static_cast<wchar_t>(c);
  }
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachCodePoint(text, [&](char32_t c) { AppendUtf8(out, c); });
  return out;
}

std::wstring FromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char b = s[i];
    // The lead byte's high bits give the number of continuation bytes. A stray continuation byte
    // (80 to BF) or a byte from F8 up gives -1 and costs one replacement.
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) {
      AppendWide(out, kReplacement);
      ++i;
      continue;
    }
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= n || (s[j] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (s[j] & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // kMin holds the smallest value that needs each length: C0 80 decodes to 0, below 0x80, and is
    // refused. Surrogates and values above U+10FFFF pass this test and are replaced in AppendWide.
    if (!ok || c < kMin[extra]) {
      AppendWide(out, kReplacement);
      // The byte that broke the sequence is not skipped: E2 82 41 gives one replacement and then
      // "A".
      i = j;  // one replacement per broken or overlong sequence
      continue;
    }
    AppendWide(out, c);
    i = j;
  }
  return out;
}

std::u16string ToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  ForEachCodePoint(text, [&](char32_t c) { AppendUtf16(out, c); });
  return out;
}

std::wstring FromUtf16(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) AppendWide(out, NextUtf16(text.data(), text.size(), i));
  return out;
}

std::string ToUtf16LeBytes(std::wstring_view text) {
  std::u16string units = ToUtf16(text);
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::wstring FromUtf16LeBytes(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into the other
    // half of the unit.
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return FromUtf16(units);
}

bool FromUtf16LeBytesStrict(std::string_view bytes, std::wstring& out) {
  if (bytes.size() % 2 != 0) return false;
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i < bytes.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  // Looks for unpaired surrogates before decoding, because FromUtf16 would silently turn them into
  // U+FFFD.
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  out = FromUtf16(units);
  return true;
}

bool FromUtf8Strict(std::string_view text, std::wstring& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    const int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) return false;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= n || (s[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // The last two tests cover what FromUtf8 leaves to AppendWide; with them passed, the second
    // decoding below has nothing to replace.
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += static_cast<size_t>(extra) + 1;
  }
  out = FromUtf8(text);
  return true;
}

namespace {

// The next character of text at i (a code point), i moved past it. A lone surrogate stands for
// itself.
char32_t NextCharacter(std::wstring_view text, size_t& i) {
  const char32_t c = static_cast<char32_t>(text[i++]);
  if constexpr (sizeof(wchar_t) == 2) {
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size()) {
      const char32_t low = static_cast<char32_t>(text[i]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        ++i;
        return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      }
    }
  }
  return c;
}

// Unlike AppendWide this writes lone surrogates unchanged, so changing case does not damage text
// that is not valid UTF-16.
void AppendCharacter(std::wstring& out, char32_t c) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
      return;
    }
  }
  out.push_back(static_cast<wchar_t>(c));
}

// Latin Extended-A pairs: upper case first from U+0100, except the runs U+0139..U+0148 and
// U+0179..U+017E, where the upper case is odd; U+0130, U+0131, U+0138, U+0149 and U+017F pair with
// nothing here.
bool UnpairedExtendedA(char32_t c) { return c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F; }
// In these runs the capital has the odd code: U+0139 pairs with U+013A, while elsewhere U+0100
// pairs with U+0101.
bool OddRunExtendedA(char32_t c) { return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E); }

template <class F>
std::wstring MapCase(std::wstring_view text, F map) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) AppendCharacter(out, map(NextCharacter(text, i)));
  return out;
}

}  // namespace

char32_t ToUpper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  // Leaves U+00DF alone, whose capital form would need two letters, and also the micro sign
  // U+00B5.
  if (c < 0xE0) return c;
  // Latin-1: à..þ except the division sign; ÿ.
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // U+0178 is already a capital, but its small letter is U+00FF, so the even and odd rule must
    // not touch it.
    if (UnpairedExtendedA(c) || c == 0x178) return c;
    if (OddRunExtendedA(c)) return (c % 2 == 0) ? c - 1 : c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  // Greek: α..ω (final sigma to sigma), and the accented vowels.
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 0x20;
  if (c == 0x3AC) return 0x386;
  // The accented vowels sit at their own distances: U+03AD less 0x25 is U+0388, and U+03CD less
  // 0x3F below is U+038E.
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  // Cyrillic: а..я, ѐ..џ.
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

// Reverses ToUpper except for final sigma: U+03C2 goes up to U+03A3 and comes back as U+03C3. The
// U+0178 case must come before the Extended-A rule, which would turn it into U+0179.
char32_t ToLower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c < 0xC0) return c;
  // Latin-1: À..Þ except the multiplication sign; Ÿ.
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if (UnpairedExtendedA(c)) return c;
    if (OddRunExtendedA(c)) return (c % 2 == 1) ? c + 1 : c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  // Greek: Α..Ω (U+03A2 is unassigned), and the accented vowels.
  if (c >= 0x391 && c <= 0x3A9) return c == 0x3A2 ? c : c + 0x20;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 0x25;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 0x3F;
  // Cyrillic: А..Я, Ѐ..Џ.
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

// Each character maps to exactly one, and none crosses U+FFFF, so the result has as many wide
// units as the text.
std::wstring UpperCase(std::wstring_view text) { return MapCase(text, ToUpper); }
std::wstring LowerCase(std::wstring_view text) { return MapCase(text, ToLower); }

}  // namespace QzText
