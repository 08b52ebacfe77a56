// VariantChangeType / VariantChangeTypeEx among the automation types.
//
// The rules, as OLE Automation documents them:
// - Floating point, DATE, CY and DECIMAL round half to even when they become integers
//   (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). A result outside the target's range is DISP_E_OVERFLOW.
// - VT_BOOL is VARIANT_TRUE (-1) / VARIANT_FALSE (0); any non-zero number is TRUE. TRUE keeps the
//   bits of -1 in an unsigned target (255 in VT_UI1), as Windows does.
// - Text is read and written in the invariant locale whatever LCID is given:
//   numbers "[+|-]digits[,digits...][.digits][E[+|-]digits]" between blanks; booleans "True" /
//   "False" or "#TRUE#" / "#FALSE#" in any case, or a number, which for a boolean may also be
//   "&H" hexadecimal, "&O" octal, in parentheses or with a trailing sign; dates "MM/dd/yyyy" or "yyyy-MM-dd" (two-digit years: 00-29
//   are 20xx, 30-99 are 19xx) with an optional time "HH:mm[:ss] [AM|PM]", or a time alone.
// - BOOL to BSTR gives "-1" / "0", the documented default of VariantChangeType; "True" / "False"
//   only with VARIANT_ALPHABOOL (or VARIANT_LOCALBOOL, whose local names are the English ones here).
// - R8 and DATE-as-number print 15 significant digits, R4 7 ("0.1", "1E+20"); DATE prints as
//   "MM/dd/yyyy HH:mm:ss", the date alone at midnight and the time alone on day 0 (1899-12-30).
// - VT_EMPTY becomes 0, "" or FALSE; VT_NULL converts only to VT_NULL; everything converts to
//   VT_EMPTY. VT_ERROR converts only to itself. Scalars never become objects.
// - An object becomes a non-object type through its default property (IDispatch::Invoke with
//   DISPID_VALUE, DISPATCH_PROPERTYGET and no arguments), which VARIANT_NOVALUEPROP suppresses;
//   VT_UNKNOWN is asked for IDispatch first. VT_DISPATCH <-> VT_UNKNOWN go through QueryInterface.
// - An array converts to its own type (a copy); a one-dimensional VT_ARRAY|VT_UI1 and VT_BSTR
//   convert both ways byte for byte.
// Other pairs are DISP_E_TYPEMISMATCH; types a VARIANT may not hold or become are DISP_E_BADVARTYPE.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "oleauto_internal.h"

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

// The depth starts at 0 in VariantChangeTypeEx, so at most eight nested default properties are
// read before ConvertObject answers DISP_E_TYPEMISMATCH. Without the limit, an object whose
// default property is itself would recurse until the stack ran out.
constexpr int kMaxObjectDepth = 8;  // default property of a default property of ...
constexpr int kMaxDecimalScale = 28;
// A DECIMAL mantissa has 96 bits, so the largest one is this minus 1:
// 79228162514264337593543950335.
constexpr u128 kDecimalLimit = u128{1} << 96;
// Day -657434 is 0100-01-01, and before day 0 the time is subtracted, so 18:00 on that day is
// -657434.75. The open bound one day lower admits every time of that first day.
constexpr double kMinDateExclusive = -657435.0;  // before 0100-01-01
constexpr double kMaxDateExclusive = 2958466.0;  // after 9999-12-31 23:59:59
// Subtracting this from a day count based on 1970-01-01 gives the DATE day, and adding it goes
// back. 1970-01-01 itself is DATE 25569.
constexpr int64_t kDay0From1970 = -25569;        // 1899-12-30

// n may be 38 at most, as 10^39 does not fit in 128 bits. The callers pass decimal scales up to 28
// or, in ScaleRound, a shift below 38. Zero or less gives 1.
u128 Pow10(int n) {
  u128 r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// Comparing twice the remainder with d finds the half without fractions; d must stay below 2^127
// for that. 25 / 10 leaves q = 2 and r = 5, a tie, and the even 2 stays; 35 / 10 leaves q = 3,
// which goes up to 4.
u128 DivHalfEven(u128 n, u128 d) {
  u128 q = n / d;
  const u128 r = n % d;
  if (2 * r > d || (2 * r == d && (q & 1))) ++q;
  return q;
}

// floor keeps diff from being negative: -2.5 gives f = -3 and diff = 0.5, and as -3 is odd the
// result is -2. Infinities and NaN fail both comparisons and come out non-finite, which the range
// tests of the callers then refuse.
double RoundHalfEven(double x) {
  const double f = std::floor(x);
  const double diff = x - f;
  if (diff > 0.5) return f + 1.0;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

bool FitsInt64(i128 x) { return x >= INT64_MIN && x <= INT64_MAX; }

std::wstring UnsignedText(u128 u) {
  std::wstring s;
  // The body runs before the test so that 0 gives "0" and not an empty string.
  do {
    s.insert(s.begin(), static_cast<wchar_t>(L'0' + static_cast<int>(u % 10)));
    u /= 10;
  } while (u);
  return s;
}

std::wstring SignedText(i128 x) {
  const bool neg = x < 0;
  // Adding 1 before the negation avoids overflow for the smallest i128, whose magnitude 2^127 has
  // no positive signed counterpart.
  const u128 magnitude = neg ? static_cast<u128>(-(x + 1)) + 1 : static_cast<u128>(x);
  return (neg ? L"-" : L"") + UnsignedText(magnitude);
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0xA0; }
template <class Ch>
bool IsDigit(Ch c) { return c >= '0' && c <= '9'; }

// ---- Decimal text: the exact value of a number read from text, digits * 10^exp. -------------

struct DecimalText {
  bool neg = false;
  std::string digits;  // no leading or trailing zeros; empty for zero
  int64_t exp = 0;
};

// Each fraction digit lowers exp by one, and zeros at both ends are stripped afterwards: "0.050"
// collects the digits 0050 with exp -3 and ends as 5 with exp -2. Text left over after the number
// makes it fail, and *out is written on success only.
template <class Ch>
bool ParseNumber(const Ch* s, size_t n, DecimalText* out) {
  size_t i = 0;
  auto blank = [](Ch c) { return IsBlank(static_cast<wchar_t>(c)); };
  while (i < n && blank(s[i])) ++i;
  DecimalText t;
  if (i < n && (s[i] == '+' || s[i] == '-')) t.neg = s[i++] == '-';
  bool any = false;
  while (i < n) {
    if (IsDigit(s[i])) {
      t.digits += static_cast<char>(s[i++]);
      any = true;
    } else if (s[i] == ',' && any && i + 1 < n && IsDigit(s[i + 1])) {
      // A comma needs a digit on both sides, but the group size is not checked: "1,23" reads as
      // 123.
      ++i;  // thousands separator
    } else {
      break;
    }
  }
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && IsDigit(s[i])) {
      t.digits += static_cast<char>(s[i++]);
      --t.exp;
      any = true;
    }
  }
  if (!any) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    if (i >= n || !IsDigit(s[i])) return false;
    int64_t e = 0;
    // Beyond a million, further exponent digits are consumed but not added, so a long exponent
    // cannot overflow e.
    for (; i < n && IsDigit(s[i]); ++i)
      if (e < 1000000) e = e * 10 + (s[i] - '0');
    t.exp += eneg ? -e : e;
  }
  while (i < n && blank(s[i])) ++i;
  if (i != n) return false;
  const size_t lead = t.digits.find_first_not_of('0');
  // Every spelling of zero ends in one form, no digits and exp 0, which later code tests with
  // digits.empty().
  if (lead == std::string::npos) {
    t.digits.clear();
    t.exp = 0;
  } else {
    t.digits.erase(0, lead);
    while (t.digits.back() == '0') {
      t.digits.pop_back();
      ++t.exp;
    }
  }
  *out = std::move(t);
  return true;
}

// A null BSTR has length 0 and fails like an empty string, since no digit is found.
bool ParseNumber(BSTR s, DecimalText* out) { return ParseNumber(s ? s : L"", SysStringLen(s), out); }

// The magnitude times 10^scale, rounded half to even; false when it needs more than 38 digits.
bool ScaleRound(const DecimalText& t, int scale, u128* out) {
  *out = 0;
  if (t.digits.empty()) return true;
  const int64_t n = static_cast<int64_t>(t.digits.size());
  const int64_t shift = t.exp + scale;
  // The number of digits before the decimal point after scaling. "2.345" is 2345 with exp -3; at
  // scale 2, shift is -1 and intLen is 3, so v = 234 and a lone 5 is dropped. That is a tie, and
  // the even 234 stays.
  const int64_t intLen = n + shift;
  // 38 digits stay below 2^127, so callers can cast the result to i128 and negate it.
  if (intLen > 38) return false;
  u128 v = 0;
  if (shift >= 0) {
    for (char c : t.digits) v = v * 10 + static_cast<unsigned>(c - '0');
    *out = v * Pow10(static_cast<int>(shift));
    return true;
  }
  // intLen 0 must go on to the rounding below: 0.5 is a tie and gives 0, but 0.51 gives 1.
  if (intLen < 0) return true;  // below 0.1
  for (int64_t k = 0; k < intLen; ++k) v = v * 10 + static_cast<unsigned>(t.digits[k] - '0');
  const int first = t.digits[intLen] - '0';
  const bool rest = intLen + 1 < n;  // the last digit is never 0
  if (first > 5 || (first == 5 && (rest || (v & 1)))) ++v;
  *out = v;
  return true;
}

HRESULT TextToDouble(const DecimalText& t, double* out) {
  if (t.digits.empty()) {
    *out = 0.0;
    return S_OK;
  }
  // The value lies between 10^(magnitude - 1) and 10^magnitude. Beyond 400 either way it is far
  // outside the range of a double, so it is settled without parsing.
  const int64_t magnitude = static_cast<int64_t>(t.digits.size()) + t.exp;
  if (magnitude > 400) return DISP_E_OVERFLOW;
  double x = 0.0;
  if (magnitude >= -400) {
    const std::string s = t.digits + "e" + std::to_string(t.exp);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), x);
    // from_chars reports overflow and underflow with the same code, and the magnitude tells them
    // apart: "1e309" has 310 and overflows, "1e-330" has -329 and becomes 0.
    if (r.ec == std::errc::result_out_of_range) {
      if (magnitude > 0) return DISP_E_OVERFLOW;
      x = 0.0;
    }
  }
  *out = t.neg ? -x : x;
  return S_OK;
}

// ---- DECIMAL --------------------------------------------------------------------------------

struct Dec {
  bool neg = false;
  int scale = 0;
  u128 mant = 0;  // below 2^96
};

bool ReadDecimal(const DECIMAL& d, Dec* out) {
  // A caller's DECIMAL can hold any bits. Refusing scales above 28 here keeps the later Pow10
  // calls and the text padding within bounds.
  if (d.scale > kMaxDecimalScale || (d.sign & ~DECIMAL_NEG)) return false;
  out->neg = d.sign != 0;
  out->scale = d.scale;
  out->mant = (u128{d.Hi32} << 64) | d.Lo64;
  return true;
}

void WriteDecimal(const Dec& d, VARIANT* out) {
  DECIMAL v;
  std::memset(&v, 0, sizeof v);
  v.scale = static_cast<BYTE>(d.scale);
  // Zero is stored without a sign, whatever the source said.
  v.sign = d.neg && d.mant ? DECIMAL_NEG : 0;
  v.Hi32 = static_cast<ULONG>(d.mant >> 64);
  v.Lo64 = static_cast<ULONGLONG>(d.mant);
  out->decVal = v;
  out->vt = VT_DECIMAL;  // after decVal: its first field overlays vt
}

// Starts with as many decimals as the text has, 28 at most, and gives up one at a time until the
// mantissa fits. Each try rounds the original digits again, so roundings do not add up.
// "79228162514264337593543950335.4" is too large at scale 1 and fits at scale 0. A value that
// rounds to zero loses its sign and scale.
HRESULT DecimalFromText(const DecimalText& t, Dec* out) {
  int scale = t.exp < 0 ? static_cast<int>(-t.exp < kMaxDecimalScale ? -t.exp : kMaxDecimalScale) : 0;
  for (;;) {
    u128 m;
    if (ScaleRound(t, scale, &m) && m < kDecimalLimit) {
      *out = Dec{t.neg && m, m ? scale : 0, m};
      return S_OK;
    }
    if (scale == 0) return DISP_E_OVERFLOW;
    --scale;  // too many digits: keep fewer decimals
  }
}

// Padding guarantees a digit before the point: mantissa 5 at scale 3 becomes "0005" and then
// "0.005". Trailing zeros are cut only when there is a point to stop at, so 20000 at scale 4 gives
// "2" while 100 at scale 0 stays "100".
std::wstring DecimalTextOf(const Dec& d) {
  std::wstring s = UnsignedText(d.mant);
  if (d.scale > 0) {
    if (s.size() <= static_cast<size_t>(d.scale)) s.insert(0, d.scale + 1 - s.size(), L'0');
    s.insert(s.size() - d.scale, 1, L'.');
    while (s.back() == L'0') s.pop_back();
    if (s.back() == L'.') s.pop_back();
  }
  return (d.neg && d.mant ? L"-" : L"") + s;
}

// ---- Dates ------------------------------------------------------------------------------------

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are made to begin on 1 March, so a leap day comes last and shifts no other month;
  // January and February belong to the year before. 1970-01-01 becomes y = 1969, era 4, doy 306
  // and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same eras of 146097 days (400 years) and years from
// March. The leap days are taken out of doe before the division by 365, otherwise the last days of
// a year would slip into the next. mp 10 and 11 are January and February, hence the year
// correction at the end.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// m must be 1 to 12, because it indexes the table.
unsigned DaysInMonth(int64_t y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// A DATE's day is its integer part; its time is the fraction's magnitude, also before day 0.
bool FormatDate(double date, std::wstring* out) {
  // Written as a negated range so that NaN, which fails every comparison, is refused before the
  // cast to an integer.
  if (!(date > kMinDateExclusive && date < kMaxDateExclusive)) return false;
  const double whole = std::trunc(date);
  int64_t day = static_cast<int64_t>(whole);
  // -1.25 splits into day -1 and a quarter of a day, and prints as "12/29/1899 06:00:00".
  int64_t secs = std::llround(std::fabs(date - whole) * 86400.0);
  // Rounding can reach a full day; the carry prints midnight of the next day and not 24:00:00.
  if (secs >= 86400) {
    secs -= 86400;
    ++day;
  }
  int64_t y;
  unsigned m, d;
  CivilFromDays(day + kDay0From1970, &y, &m, &d);
  wchar_t buf[64];
  const unsigned h = static_cast<unsigned>(secs / 3600), mi = static_cast<unsigned>(secs / 60 % 60),
                 s = static_cast<unsigned>(secs % 60);
  if (day == 0)
    std::swprintf(buf, 64, L"%02u:%02u:%02u", h, mi, s);
  else if (secs == 0)
    std::swprintf(buf, 64, L"%02u/%02u/%04lld", m, d, static_cast<long long>(y));
  else
    std::swprintf(buf, 64, L"%02u/%02u/%04lld %02u:%02u:%02u", m, d, static_cast<long long>(y), h, mi, s);
  *out = buf;
  return true;
}

// Walks the text once with the cursor i_. The buffer is borrowed and must outlive the reader, and
// an object serves one Read call, since the cursor is not reset.
class DateReader {
 public:
  DateReader(const wchar_t* s, size_t n) : s_(s), n_(n) {}

  bool Read(double* out) {
    SkipBlanks();
    int64_t y = 1899;
    int mo = 12, d = 30, h = 0, mi = 0, sec = 0;
    bool haveDate = false, haveTime = false;
    const size_t start = i_;
    int a, na;
    if (!Number(4, &a, &na)) return false;
    if (!End() && (Peek() == L'/' || Peek() == L'-')) {
      const wchar_t sep = s_[i_++];
      int b, nb, c, nc;
      if (!Number(2, &b, &nb) || End() || Peek() != sep) return false;
      ++i_;
      if (!Number(4, &c, &nc)) return false;
      // Three or four digits in front mean that the year comes first. Either separator works with
      // either order, but both in one date must be the same.
      if (na >= 3) {
        if (nc > 2) return false;
        y = a, mo = b, d = c;
      } else {
        mo = a, d = b, y = c;
        // 29 becomes 2029 and 30 becomes 1930; a year of three or four digits is taken as written.
        if (nc <= 2) y += c < 30 ? 2000 : 1900;
      }
      haveDate = true;
      if (!End()) {
        if (!IsBlank(Peek()) && Peek() != L'T') return false;
        ++i_;
        SkipBlanks();
      }
    } else {
      // No date separator followed, so the number may be an hour: go back and let the time part
      // read it again, now with two digits at most.
      i_ = start;
    }
    if (!End()) {
      int nh, nm, ns;
      if (!Number(2, &h, &nh) || End() || Peek() != L':') return false;
      ++i_;
      if (!Number(2, &mi, &nm)) return false;
      if (!End() && Peek() == L':') {
        ++i_;
        if (!Number(2, &sec, &ns)) return false;
      }
      SkipBlanks();
      if (n_ - i_ >= 2 && (Lower(s_[i_ + 1]) == L'm') && (Lower(s_[i_]) == L'a' || Lower(s_[i_]) == L'p')) {
        const bool pm = Lower(s_[i_]) == L'p';
        i_ += 2;
        if (h < 1 || h > 12) return false;
        // 12 AM is hour 0 and 12 PM stays 12; 1 PM becomes 13.
        h = pm ? (h == 12 ? 12 : h + 12) : (h == 12 ? 0 : h);
        SkipBlanks();
      }
      haveTime = true;
    }
    if (!End() || (!haveDate && !haveTime)) return false;
    // The month must be checked before DaysInMonth uses it as an index; the short-circuit order
    // ensures that.
    if (y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 || static_cast<unsigned>(d) > DaysInMonth(y, mo) || h > 23 ||
        mi > 59 || sec > 59)
      return false;
    // Before day 0 the time is subtracted, as FormatDate expects: 1899-12-29 06:00 is day -1 with
    // t = 0.25, stored as -1.25. A time alone keeps the default date, which is day 0, so just the
    // fraction remains.
    const int64_t day = DaysFromCivil(y, mo, d) - kDay0From1970;
    const double t = (h * 3600 + mi * 60 + sec) / 86400.0;
    *out = day >= 0 ? static_cast<double>(day) + t : static_cast<double>(day) - t;
    return true;
  }

 private:
  static wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }
  bool End() const { return i_ >= n_; }
  wchar_t Peek() const { return s_[i_]; }
  void SkipBlanks() {
    while (i_ < n_ && IsBlank(s_[i_])) ++i_;
  }
  bool Number(int maxDigits, int* value, int* digits) {
    int v = 0, k = 0;
    while (i_ < n_ && IsDigit(s_[i_])) {
      // Too many digits fail instead of ending the number, so "123:00" is not read as hour 12. The
      // limit also keeps v from overflowing.
      if (++k > maxDigits) return false;
      v = v * 10 + (s_[i_++] - L'0');
    }
    *value = v;
    *digits = k;
    return k > 0;
  }

  const wchar_t* s_;
  size_t n_;
  size_t i_ = 0;
};

// ---- Scalar values ----------------------------------------------------------------------------

enum class Kind { Empty, Int, Real, Single, Cy, Dec, Date, Bool, Str };

// A VARIANT's content reduced to a few kinds, so that each target needs one function over kinds
// and not one per source type. kind tells which field counts. i covers both the signed and the
// unsigned 64-bit range. s is borrowed from the source VARIANT, which must outlive the Value.
struct Value {
  Kind kind = Kind::Empty;
  i128 i = 0;
  double r = 0;  // Real, Single, Date
  int64_t cy = 0;
  Dec dec;
  bool b = false;
  BSTR s = nullptr;
};

HRESULT Read(const VARIANT& v, Value* out) {
  Value x;
  switch (v.vt) {
    case VT_EMPTY: x.kind = Kind::Empty; break;
    // The cast makes the value signed whether or not plain char is signed on the platform.
    case VT_I1: x.kind = Kind::Int; x.i = static_cast<signed char>(v.cVal); break;
    case VT_UI1: x.kind = Kind::Int; x.i = v.bVal; break;
    case VT_I2: x.kind = Kind::Int; x.i = v.iVal; break;
    case VT_UI2: x.kind = Kind::Int; x.i = v.uiVal; break;
    case VT_I4: x.kind = Kind::Int; x.i = v.lVal; break;
    case VT_UI4: x.kind = Kind::Int; x.i = v.ulVal; break;
    case VT_INT: x.kind = Kind::Int; x.i = v.intVal; break;
    case VT_UINT: x.kind = Kind::Int; x.i = v.uintVal; break;
    case VT_I8: x.kind = Kind::Int; x.i = v.llVal; break;
    case VT_UI8: x.kind = Kind::Int; x.i = v.ullVal; break;
    case VT_R4: x.kind = Kind::Single; x.r = v.fltVal; break;
    case VT_R8: x.kind = Kind::Real; x.r = v.dblVal; break;
    case VT_DATE: x.kind = Kind::Date; x.r = v.date; break;
    case VT_CY: x.kind = Kind::Cy; x.cy = v.cyVal.int64; break;
    case VT_BOOL: x.kind = Kind::Bool; x.b = v.boolVal != 0; break;
    case VT_BSTR: x.kind = Kind::Str; x.s = v.bstrVal; break;
    case VT_DECIMAL:
      x.kind = Kind::Dec;
      if (!ReadDecimal(v.decVal, &x.dec)) return E_INVALIDARG;
      break;
    default: return DISP_E_TYPEMISMATCH;
  }
  *out = x;
  return S_OK;
}

HRESULT ToDouble(const Value& v, double* out) {
  switch (v.kind) {
    case Kind::Empty: *out = 0.0; return S_OK;
    case Kind::Bool: *out = v.b ? -1.0 : 0.0; return S_OK;
    case Kind::Int: *out = static_cast<double>(v.i); return S_OK;
    case Kind::Real: case Kind::Single: case Kind::Date: *out = v.r; return S_OK;
    case Kind::Cy: *out = static_cast<double>(v.cy) / 10000.0; return S_OK;
    case Kind::Dec: {
      DecimalText t;
      // Through text, from_chars rounds once from the exact decimal value; dividing a converted
      // mantissa by a power of ten could round more than once. The parse result needs no check, as
      // DecimalTextOf writes plain digits.
      const std::wstring text = DecimalTextOf(v.dec);
      ParseNumber(text.data(), text.size(), &t);
      return TextToDouble(t, out);
    }
    case Kind::Str: {
      DecimalText t;
      if (!ParseNumber(v.s, &t)) return DISP_E_TYPEMISMATCH;
      return TextToDouble(t, out);
    }
  }
  return E_UNEXPECTED;
}

HRESULT ToInteger(const Value& v, int bits, bool isSigned, i128* out) {
  // For 8 bits the range is -128 to 127, or 0 to 255 when unsigned. 128-bit arithmetic holds the
  // limits of all widths, including 2^64 - 1.
  const i128 lo = isSigned ? -(i128{1} << (bits - 1)) : 0;
  const i128 hi = (i128{1} << (isSigned ? bits - 1 : bits)) - 1;
  i128 x = 0;
  switch (v.kind) {
    case Kind::Empty: x = 0; break;
    case Kind::Bool: x = !v.b ? 0 : (isSigned ? -1 : hi); break;
    case Kind::Int: x = v.i; break;
    case Kind::Real: case Kind::Single: case Kind::Date: {
      const double r = RoundHalfEven(v.r);
      // hi + 1 is a power of two and exact as a double, while a 64-bit hi would itself round up to
      // it, hence the strict comparison. For VT_UI1, 255.4 rounds to 255 and passes, but 255.5
      // rounds to 256 and overflows.
      if (!(r >= static_cast<double>(lo) && r < static_cast<double>(hi + 1))) return DISP_E_OVERFLOW;  // NaN too
      x = static_cast<i128>(r);
      break;
    }
    case Kind::Cy: {
      // Widened before the negation, because the smallest int64_t has no positive counterpart in
      // 64 bits. 25000 is the amount 2.5 and gives 2.
      const u128 q = DivHalfEven(static_cast<u128>(v.cy < 0 ? -static_cast<i128>(v.cy) : v.cy), 10000);
      x = v.cy < 0 ? -static_cast<i128>(q) : static_cast<i128>(q);
      break;
    }
    case Kind::Dec: {
      const u128 q = DivHalfEven(v.dec.mant, Pow10(v.dec.scale));
      x = v.dec.neg ? -static_cast<i128>(q) : static_cast<i128>(q);
      break;
    }
    case Kind::Str: {
      DecimalText t;
      if (!ParseNumber(v.s, &t)) return DISP_E_TYPEMISMATCH;
      u128 m;
      // Text is rounded from its exact digits and never passes through a double, so large 64-bit
      // numbers keep every digit.
      if (!ScaleRound(t, 0, &m)) return DISP_E_OVERFLOW;
      x = t.neg ? -static_cast<i128>(m) : static_cast<i128>(m);
      break;
    }
  }
  if (x < lo || x > hi) return DISP_E_OVERFLOW;
  *out = x;
  return S_OK;
}

// The result counts ten-thousandths. Products are formed in 128 bits, where they cannot overflow,
// and one range test at the end serves most kinds; floating point is tested before its cast, which
// would be undefined out of range.
HRESULT ToCurrency(const Value& v, int64_t* out) {
  i128 x = 0;
  switch (v.kind) {
    case Kind::Empty: x = 0; break;
    case Kind::Bool: x = v.b ? -10000 : 0; break;
    case Kind::Int: x = v.i * 10000; break;
    case Kind::Cy: x = v.cy; break;
    case Kind::Real: case Kind::Single: case Kind::Date: {
      const double r = RoundHalfEven(v.r * 10000.0);
      if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return DISP_E_OVERFLOW;
      x = static_cast<i128>(r);
      break;
    }
    case Kind::Dec: {
      // Below scale 4 the mantissa grows by at most 10^4, which keeps it under 2^110 and so within
      // i128.
      const u128 m = v.dec.scale >= 4 ? DivHalfEven(v.dec.mant, Pow10(v.dec.scale - 4))
                                      : v.dec.mant * Pow10(4 - v.dec.scale);
      x = v.dec.neg ? -static_cast<i128>(m) : static_cast<i128>(m);
      break;
    }
    case Kind::Str: {
      DecimalText t;
      if (!ParseNumber(v.s, &t)) return DISP_E_TYPEMISMATCH;
      u128 m;
      // "1.23455" at scale 4 is 12345.5, a tie with an odd digit before it, so it becomes 12346,
      // the amount 1.2346.
      if (!ScaleRound(t, 4, &m)) return DISP_E_OVERFLOW;
      x = t.neg ? -static_cast<i128>(m) : static_cast<i128>(m);
      break;
    }
  }
  if (!FitsInt64(x)) return DISP_E_OVERFLOW;
  *out = static_cast<int64_t>(x);
  return S_OK;
}

HRESULT ToDecimal(const Value& v, Dec* out) {
  switch (v.kind) {
    case Kind::Empty: *out = Dec{}; return S_OK;
    case Kind::Bool: *out = Dec{v.b, 0, v.b ? 1u : 0u}; return S_OK;
    case Kind::Int: *out = Dec{v.i < 0, 0, static_cast<u128>(v.i < 0 ? -v.i : v.i)}; return S_OK;
    case Kind::Cy: *out = Dec{v.cy < 0, 4, static_cast<u128>(v.cy < 0 ? -static_cast<i128>(v.cy) : v.cy)}; return S_OK;
    case Kind::Dec: *out = v.dec; return S_OK;
    case Kind::Real: case Kind::Single: case Kind::Date: {
      // The significant digits the type carries (15 or 7), as text, so 0.1 stays 0.1.
      if (!std::isfinite(v.r)) return DISP_E_OVERFLOW;
      char buf[64];
      // One digit stands before the point, so precision 14 or 6 makes 15 or 7 significant digits.
      // A float 0.1 widened to double is about 0.10000000149; seven digits give 1.000000e-01,
      // which parses back to exactly 0.1.
      const auto r = std::to_chars(buf, buf + sizeof buf, v.r, std::chars_format::scientific,
                                   v.kind == Kind::Single ? 6 : 14);
      DecimalText t;
      if (!ParseNumber(buf, static_cast<size_t>(r.ptr - buf), &t)) return E_UNEXPECTED;
      return DecimalFromText(t, out);
    }
    case Kind::Str: {
      DecimalText t;
      if (!ParseNumber(v.s, &t)) return DISP_E_TYPEMISMATCH;
      return DecimalFromText(t, out);
    }
  }
  return E_UNEXPECTED;
}

HRESULT ToDate(const Value& v, double* out) {
  if (v.kind == Kind::Str) {
    // Text has to be in a date or time form. "2.5" is refused here, although the number 2.5
    // converts to a date below.
    DateReader reader(v.s ? v.s : L"", SysStringLen(v.s));
    return reader.Read(out) ? S_OK : DISP_E_TYPEMISMATCH;
  }
  double d;
  const HRESULT hr = ToDouble(v, &d);
  if (FAILED(hr)) return hr;
  if (!(d > kMinDateExclusive && d < kMaxDateExclusive)) return DISP_E_OVERFLOW;
  *out = d;
  return S_OK;
}

// word must be given in lower case, as only s is folded, and only its ASCII letters.
bool EqualsNoCase(const wchar_t* s, size_t n, const wchar_t* word) {
  const size_t len = std::wcslen(word);
  if (n != len) return false;
  for (size_t i = 0; i < n; ++i) {
    const wchar_t c = s[i] >= L'A' && s[i] <= L'Z' ? s[i] - L'A' + L'a' : s[i];
    if (c != word[i]) return false;
  }
  return true;
}

HRESULT ToBool(const Value& v, bool* out) {
  switch (v.kind) {
    case Kind::Empty: *out = false; return S_OK;
    case Kind::Bool: *out = v.b; return S_OK;
    case Kind::Int: *out = v.i != 0; return S_OK;
    case Kind::Real: case Kind::Single: case Kind::Date: *out = v.r != 0.0; return S_OK;
    case Kind::Cy: *out = v.cy != 0; return S_OK;
    case Kind::Dec: *out = v.dec.mant != 0; return S_OK;
    case Kind::Str: {
      const wchar_t* s = v.s ? v.s : L"";
      size_t b = 0, e = SysStringLen(v.s);
      while (b < e && IsBlank(s[b])) ++b;
      while (e > b && IsBlank(s[e - 1])) --e;
      if (EqualsNoCase(s + b, e - b, L"true") || EqualsNoCase(s + b, e - b, L"#true#")) return *out = true, S_OK;
      if (EqualsNoCase(s + b, e - b, L"false") || EqualsNoCase(s + b, e - b, L"#false#")) return *out = false, S_OK;
      // Otherwise a number, in any of the forms of OLE Automation's number text: "&H" hexadecimal
      // and "&O" octal digits, a negative one in parentheses or with its sign after it.
      if (e - b > 2 && s[b] == L'&' && (s[b + 1] == L'H' || s[b + 1] == L'h' || s[b + 1] == L'O' || s[b + 1] == L'o')) {
        const bool hex = s[b + 1] == L'H' || s[b + 1] == L'h';
        bool nonZero = false;
        for (size_t i = b + 2; i < e; ++i) {
          const wchar_t c = s[i];
          const bool digit = hex ? std::iswxdigit(static_cast<wint_t>(c)) && c < 0x80 : c >= L'0' && c <= L'7';
          if (!digit) return DISP_E_TYPEMISMATCH;
          // Only whether some digit is non-zero matters, so any number of digits works without
          // overflow.
          nonZero = nonZero || c != L'0';
        }
        return *out = nonZero, S_OK;
      }
      size_t nb = b, ne = e;
      if (ne - nb > 2 && s[nb] == L'(' && s[ne - 1] == L')') {
        ++nb;
        --ne;
      } else if (ne - nb > 1 && (s[ne - 1] == L'-' || s[ne - 1] == L'+')) {
        --ne;
      }
      DecimalText t;
      if (!ParseNumber(s + nb, ne - nb, &t)) return DISP_E_TYPEMISMATCH;
      // With parentheses or a trailing sign already removed, a leading sign would be a second one:
      // "(-5)" and "-5-" are refused, "(5)" and "5-" are accepted.
      if ((nb != b || ne != e) && (s[nb] == L'+' || s[nb] == L'-')) return DISP_E_TYPEMISMATCH;
      *out = !t.digits.empty();
      return S_OK;
    }
  }
  return E_UNEXPECTED;
}

std::wstring RealText(double x, int precision) {
  // Negative zero compares equal to 0.0 as well and so prints without a sign.
  if (x == 0.0) return L"0";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, precision);
  std::wstring s;
  for (const char* p = buf; p < r.ptr; ++p) s += static_cast<wchar_t>(*p == 'e' ? 'E' : *p);
  return s;
}

HRESULT ToText(const Value& v, USHORT flags, std::wstring* out) {
  switch (v.kind) {
    case Kind::Empty: out->clear(); return S_OK;
    case Kind::Bool:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
        *out = v.b ? L"True" : L"False";
      else
        *out = v.b ? L"-1" : L"0";
      return S_OK;
    case Kind::Int: *out = SignedText(v.i); return S_OK;
    case Kind::Real: *out = RealText(v.r, 15); return S_OK;
    case Kind::Single: *out = RealText(v.r, 7); return S_OK;
    // A currency value is a decimal of scale 4: 15000 prints as "1.5".
    case Kind::Cy: *out = DecimalTextOf(Dec{v.cy < 0, 4, static_cast<u128>(v.cy < 0 ? -static_cast<i128>(v.cy) : v.cy)}); return S_OK;
    case Kind::Dec: *out = DecimalTextOf(v.dec); return S_OK;
    case Kind::Date: return FormatDate(v.r, out) ? S_OK : DISP_E_OVERFLOW;
    case Kind::Str: out->assign(v.s ? v.s : L"", SysStringLen(v.s)); return S_OK;
  }
  return E_UNEXPECTED;
}

struct IntegerType {
  int bits;
  bool isSigned;
};

// False means that vt is no integer type, and ConvertScalar goes on to its other targets.
bool IntegerTarget(VARTYPE vt, IntegerType* t) {
  switch (vt) {
    case VT_I1: *t = {8, true}; return true;
    case VT_UI1: *t = {8, false}; return true;
    case VT_I2: *t = {16, true}; return true;
    case VT_UI2: *t = {16, false}; return true;
    case VT_I4: case VT_INT: *t = {32, true}; return true;
    case VT_UI4: case VT_UINT: *t = {32, false}; return true;
    case VT_I8: *t = {64, true}; return true;
    case VT_UI8: *t = {64, false}; return true;
    default: return false;
  }
}

// x must already lie in the range of vt, as ToInteger guarantees; the casts would silently cut a
// larger value.
void StoreInteger(VARIANT* out, VARTYPE vt, i128 x) {
  switch (vt) {
    case VT_I1: out->cVal = static_cast<CHAR>(static_cast<signed char>(x)); break;
    case VT_UI1: out->bVal = static_cast<BYTE>(x); break;
    case VT_I2: out->iVal = static_cast<SHORT>(x); break;
    case VT_UI2: out->uiVal = static_cast<USHORT>(x); break;
    case VT_I4: out->lVal = static_cast<LONG>(x); break;
    case VT_INT: out->intVal = static_cast<INT>(x); break;
    case VT_UI4: out->ulVal = static_cast<ULONG>(x); break;
    case VT_UINT: out->uintVal = static_cast<UINT>(x); break;
    case VT_I8: out->llVal = static_cast<LONGLONG>(x); break;
    case VT_UI8: out->ullVal = static_cast<ULONGLONG>(x); break;
    default: break;
  }
  out->vt = vt;
}

// *out is VT_EMPTY on entry and owns nothing unless the conversion succeeds.
HRESULT ConvertScalar(VARIANT* out, const VARIANT& src, USHORT flags, VARTYPE vt) {
  // The conversion has two steps: Read reduces the source to a Value, then the function for the
  // target type works from that.
  Value v;
  HRESULT hr = Read(src, &v);
  if (FAILED(hr)) return hr;
  IntegerType it;
  if (IntegerTarget(vt, &it)) {
    i128 x;
    hr = ToInteger(v, it.bits, it.isSigned, &x);
    if (SUCCEEDED(hr)) StoreInteger(out, vt, x);
    return hr;
  }
  switch (vt) {
    case VT_R4: case VT_R8: {
      double d;
      hr = ToDouble(v, &d);
      if (FAILED(hr)) return hr;
      if (vt == VT_R4) {
        // Infinities and NaN pass through to the float; only a finite value too large for it is an
        // overflow.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
        out->fltVal = static_cast<float>(d);
      } else {
        out->dblVal = d;
      }
      break;
    }
    case VT_CY:
      // The member is written while vt is still VT_EMPTY. The tag follows after the last check of
      // hr, so a failure leaves an empty VARIANT whatever the member holds.
      hr = ToCurrency(v, &out->cyVal.int64);
      break;
    case VT_DATE:
      hr = ToDate(v, &out->date);
      break;
    case VT_BOOL: {
      bool b = false;
      hr = ToBool(v, &b);
      out->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    }
    case VT_DECIMAL: {
      Dec d;
      hr = ToDecimal(v, &d);
      if (FAILED(hr)) return hr;
      WriteDecimal(d, out);
      // Returns here because WriteDecimal has already set vt, which shares its storage with the
      // DECIMAL.
      return S_OK;
    }
    case VT_BSTR: {
      std::wstring text;
      hr = ToText(v, flags, &text);
      if (FAILED(hr)) return hr;
      out->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      if (!out->bstrVal) return E_OUTOFMEMORY;
      break;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) return hr;
  out->vt = vt;
  return S_OK;
}

HRESULT ConvertArray(VARIANT* out, const VARIANT& src, VARTYPE vt) {
  if (src.vt == (VT_ARRAY | VT_UI1) && vt == VT_BSTR) {
    SAFEARRAY* a = src.parray;
    if (!a || a->cDims != 1) return DISP_E_TYPEMISMATCH;
    // The length is in bytes, so an odd number of them survives the conversion and its way back.
    out->bstrVal = SysAllocStringByteLen(static_cast<LPCSTR>(a->pvData), a->rgsabound[0].cElements);
    if (!out->bstrVal) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    return S_OK;
  }
  if (src.vt == VT_BSTR && vt == (VT_ARRAY | VT_UI1)) {
    const UINT n = SysStringByteLen(src.bstrVal);
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, n);
    if (!a) return E_OUTOFMEMORY;
    if (n) std::memcpy(a->pvData, src.bstrVal, n);
    out->parray = a;
    out->vt = vt;
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

// Declared ahead because ConvertObject and ConvertAny call each other: a default property's value
// may itself be a reference or an object.
HRESULT ConvertAny(VARIANT* out, const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, int depth);

HRESULT ConvertObject(VARIANT* out, const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, int depth) {
  IUnknown* unk = src.punkVal;
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    void* p = nullptr;
    if (unk) {
      const HRESULT hr = unk->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &p);
      if (FAILED(hr)) return vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH : hr;
    }
    // The reference from QueryInterface passes to *out. A null object stays null and converts
    // successfully to the other interface type.
    out->punkVal = static_cast<IUnknown*>(p);
    out->vt = vt;
    return S_OK;
  }
  if (!unk || (flags & VARIANT_NOVALUEPROP) || depth >= kMaxObjectDepth) return DISP_E_TYPEMISMATCH;
  IDispatch* disp = nullptr;
  if (src.vt == VT_DISPATCH) {
    disp = src.pdispVal;
    // Matches the reference that QueryInterface adds in the other branch, so the single Release
    // below fits both.
    disp->AddRef();
  } else if (FAILED(unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp))) || !disp) {
    return DISP_E_TYPEMISMATCH;
  }
  VARIANT value;
  VariantInit(&value);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXCEPINFO info;
  // The strings are freed after the call whether or not Invoke filled them in, so they must start
  // as null, which SysFreeString ignores.
  std::memset(&info, 0, sizeof info);
  HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &value, &info, nullptr);
  disp->Release();
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  if (SUCCEEDED(hr)) hr = ConvertAny(out, value, lcid, flags, vt, depth + 1);
  // *out holds its own copy or reference by now, so the property value can go. This runs on
  // failure too, which is why value was initialised before Invoke.
  VariantClear(&value);
  return hr;
}

// *out (not initialised) receives src converted to vt (a valid target); nothing on failure.
HRESULT Convert(VARIANT* out, const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, int depth) {
  VariantInit(out);
  const VARTYPE from = src.vt;
  if (vt == VT_EMPTY) return S_OK;
  // Must come before the tests below: it is what lets arrays, VT_NULL, VT_ERROR and objects
  // convert to their own type.
  if (from == vt) return QzOle::CopyValue(out, &src);
  if ((from | vt) & VT_ARRAY) return ConvertArray(out, src, vt);
  // Objects are handled before the VT_NULL test, so their default property decides whether a
  // conversion to VT_NULL or VT_ERROR works.
  if (from == VT_DISPATCH || from == VT_UNKNOWN) return ConvertObject(out, src, lcid, flags, vt, depth);
  if (vt == VT_NULL) {
    if (from != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    out->vt = VT_NULL;
    return S_OK;
  }
  // What remains for ConvertScalar is plain values on both sides.
  if (from == VT_NULL || from == VT_ERROR || vt == VT_ERROR || vt == VT_DISPATCH || vt == VT_UNKNOWN)
    return DISP_E_TYPEMISMATCH;
  return ConvertScalar(out, src, flags, vt);
}

HRESULT ConvertAny(VARIANT* out, const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, int depth) {
  VariantInit(out);
  if (!QzOle::IsValidVariantType(src.vt)) return DISP_E_BADVARTYPE;
  if (!(src.vt & VT_BYREF)) return Convert(out, src, lcid, flags, vt, depth);
  VARIANT value;
  // The referenced value is copied into a temporary that Convert can treat like any direct value.
  // *out never shares ownership with it, so it is cleared whether or not the conversion worked.
  HRESULT hr = QzOle::CopyReferenced(&value, &src);
  if (FAILED(hr)) return hr;
  hr = Convert(out, value, lcid, flags, vt, depth);
  VariantClear(&value);
  return hr;
}

// A conversion makes a new value, and there would be no storage for a VT_BYREF result to point to.
bool IsValidTarget(VARTYPE vt) { return !(vt & VT_BYREF) && QzOle::IsValidVariantType(vt); }

}  // namespace

extern "C" {

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!QzOle::IsValidVariantType(pvarSrc->vt) || !IsValidTarget(vt)) return DISP_E_BADVARTYPE;
  // The result is built apart from the destination, so a failed conversion leaves *pvargDest as it
  // was, and source and destination may be the same VARIANT.
  VARIANT result;
  HRESULT hr = ConvertAny(&result, *pvarSrc, lcid, wFlags, vt, 0);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvargDest);  // when converting in place this frees the source, already read
  if (FAILED(hr)) {
    // The destination could not be cleared and keeps its content, so the finished result has to be
    // freed here.
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  // result is not cleared: the plain assignment has moved its BSTR, array or interface to the
  // destination.
  return S_OK;
}

// The locale only reaches the Invoke call for an object's default property; text conversion does
// not use it.
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

}  // extern "C"
