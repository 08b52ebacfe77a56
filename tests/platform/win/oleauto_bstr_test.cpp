/*
 * Checks the BSTR functions: memory layout, lengths, reallocation, concatenation and comparison. A
 * BSTR points at its text, with a 32-bit byte count just before it and a NUL after it, so lengths
 * come from the count and not from a search for the NUL. The fixture compares the number of live
 * strings before and after a test, which makes ownership part of what is checked. Strings are
 * released either by Owned at the end of its scope or by an explicit SysFreeString where the
 * pointer gets replaced.
 */
#include <gtest/gtest.h>
#include <qzcontrol.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Every test here must free what it allocates.
class BstrTest : public ::testing::Test {
 protected:
  // The baseline is taken per test, so strings alive before it do not count against it.
  void SetUp() override { live_ = QzControl::Live("win.bstr"); }
  void TearDown() override { EXPECT_EQ(QzControl::Live("win.bstr"), live_) << "BSTR leaked or freed twice"; }
  int64_t live_ = 0;
};

// Frees its string at the end of the scope. For a local of a test body that is before TearDown, so
// the balance check sees the string as released. A null string is fine, since SysFreeString
// accepts it.
struct Owned {
  BSTR b;
  explicit Owned(BSTR x) : b(x) {}
  ~Owned() { SysFreeString(b); }
  // Not copyable: two owners of one pointer would free it twice.
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

// Takes the length from the BSTR and not from the NUL, so embedded NULs survive. A null BSTR has
// length 0 and gives an empty string.
std::wstring Text(BSTR b) { return std::wstring(b ? b : L"", SysStringLen(b)); }

TEST_F(BstrTest, LayoutHasByteCountBeforeTextAndNulAfter) {
  Owned s(SysAllocString(L"abc"));
  ASSERT_NE(s.b, nullptr);
  EXPECT_EQ(SysStringLen(s.b), 3u);
  // Expected sizes are built from sizeof(OLECHAR), so the test does not assume the width of a
  // character.
  EXPECT_EQ(SysStringByteLen(s.b), 3u * sizeof(OLECHAR));
  uint32_t prefix;
  // Reads the count straight from memory, 4 bytes ahead of the text, to check the layout apart
  // from SysStringByteLen. memcpy avoids reading a uint32_t through a pointer of another type.
  std::memcpy(&prefix, reinterpret_cast<char*>(s.b) - 4, 4);
  EXPECT_EQ(prefix, 3u * sizeof(OLECHAR));
  EXPECT_EQ(s.b[3], L'\0');
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s.b) % alignof(OLECHAR), 0u);
  EXPECT_EQ(QzControl::Live("win.bstr"), live_ + 1);
}

TEST_F(BstrTest, NullAndEmpty) {
  // A null source gives a null BSTR and allocates nothing, while the empty source below gives a
  // real string that has to be freed.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(QzControl::Live("win.bstr"), live_);
  Owned empty(SysAllocString(L""));
  ASSERT_NE(empty.b, nullptr);
  EXPECT_EQ(SysStringLen(empty.b), 0u);
  EXPECT_EQ(empty.b[0], L'\0');
  // A null BSTR reads as the empty string.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  // Must do nothing: a count lowered here would show up in TearDown.
  SysFreeString(nullptr);
  EXPECT_EQ(VarBstrCmp(nullptr, empty.b, 0, 0), VARCMP_EQ);
}

TEST_F(BstrTest, EmbeddedNulsAreKept) {
  // The length is passed because SysAllocString would stop at the first NUL and keep only "a".
  Owned s(SysAllocStringLen(L"a\0b", 3));
  EXPECT_EQ(SysStringLen(s.b), 3u);
  EXPECT_EQ(Text(s.b), std::wstring(L"a\0b", 3));
  EXPECT_EQ(s.b[3], L'\0');
  // Without a source the call still makes a string of the given length, and the test expects its 4
  // units to be zero.
  Owned blank(SysAllocStringLen(nullptr, 4));
  EXPECT_EQ(SysStringLen(blank.b), 4u);
  EXPECT_EQ(Text(blank.b), std::wstring(4, L'\0'));
}

TEST_F(BstrTest, ByteLengthStringsEndInAWholeNul) {
  // Five bytes are no whole number of characters. SysStringLen rounds down: 5 / 2 = 2 with 2-byte
  // characters, 5 / 4 = 1 with 4-byte ones.
  Owned s(SysAllocStringByteLen("abcde", 5));
  ASSERT_NE(s.b, nullptr);
  EXPECT_EQ(SysStringByteLen(s.b), 5u);
  EXPECT_EQ(SysStringLen(s.b), 5u / sizeof(OLECHAR));
  EXPECT_EQ(std::memcmp(s.b, "abcde", 5), 0);
  const char* bytes = reinterpret_cast<const char*>(s.b);
  for (size_t i = 5; i < 5 + sizeof(OLECHAR); ++i) EXPECT_EQ(bytes[i], 0) << i;
  // The index rounds 5 bytes up to whole units: (5 + 2 - 1) / 2 = 3 with 2-byte characters, (5 + 4
  // - 1) / 4 = 2 with 4-byte ones.
  EXPECT_EQ(s.b[(5 + sizeof(OLECHAR) - 1) / sizeof(OLECHAR)], L'\0');  // first whole unit after the bytes
  Owned zeros(SysAllocStringByteLen(nullptr, 3));
  EXPECT_EQ(SysStringByteLen(zeros.b), 3u);
  EXPECT_EQ(std::memcmp(zeros.b, "\0\0\0", 3), 0);
}

TEST_F(BstrTest, OversizedAllocationsFailCleanly) {
  // The largest length leaves no room for the count and the NUL, so a size computed in 32 bits
  // would wrap to a small one.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x40000000u), nullptr);  // byte count would not fit 32 bits
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
  BSTR b = SysAllocString(L"keep");
  // After a failure b still points at the old string, so the caller still owns it and has to free
  // it.
  EXPECT_FALSE(SysReAllocStringLen(&b, nullptr, 0xFFFFFFFFu));
  EXPECT_EQ(Text(b), L"keep");  // unchanged on failure
  SysFreeString(b);
  EXPECT_EQ(QzControl::Live("win.bstr"), live_);
}

TEST_F(BstrTest, ReAllocate) {
  BSTR b = nullptr;
  // Starting from a null BSTR the call simply allocates.
  EXPECT_TRUE(SysReAllocString(&b, L"hello world"));
  EXPECT_EQ(Text(b), L"hello world");
  // The source may lie inside the string being replaced.
  EXPECT_TRUE(SysReAllocStringLen(&b, b + 6, 5));
  // b + 6 pointed at "world" inside the old string, so its characters had to be copied before that
  // string was released.
  EXPECT_EQ(Text(b), L"world");
  // Without a source the old text is kept up to the new length, the rest is zero.
  EXPECT_TRUE(SysReAllocStringLen(&b, nullptr, 7));
  // Five old characters and two zeros make up the new length of 7.
  EXPECT_EQ(Text(b), std::wstring(L"world\0\0", 7));
  EXPECT_TRUE(SysReAllocStringLen(&b, nullptr, 2));
  EXPECT_EQ(Text(b), L"wo");
  // A null source here leaves an empty string and not a null one, unlike SysAllocString(nullptr).
  EXPECT_TRUE(SysReAllocString(&b, nullptr));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 0u);
  // After the whole chain of replacements one string is left, so each earlier one was released.
  EXPECT_EQ(QzControl::Live("win.bstr"), live_ + 1);
  SysFreeString(b);
  EXPECT_FALSE(SysReAllocString(nullptr, L"x"));
  EXPECT_FALSE(SysReAllocStringLen(nullptr, L"x", 1));
}

TEST_F(BstrTest, Concatenate) {
  Owned ab(SysAllocString(L"ab"));
  Owned cd(SysAllocString(L"cd"));
  // VarBstrCat hands a new string to the caller and does not free what r held, so r is freed
  // before it is used again.
  BSTR r = nullptr;
  ASSERT_EQ(VarBstrCat(ab.b, cd.b, &r), S_OK);
  EXPECT_EQ(Text(r), L"abcd");
  SysFreeString(r);
  ASSERT_EQ(VarBstrCat(nullptr, nullptr, &r), S_OK);
  ASSERT_NE(r, nullptr);  // null operands read as empty; the result is a real empty string
  EXPECT_EQ(SysStringLen(r), 0u);
  SysFreeString(r);
  ASSERT_EQ(VarBstrCat(nullptr, cd.b, &r), S_OK);
  EXPECT_EQ(Text(r), L"cd");
  SysFreeString(r);
  // Byte lengths add up exactly.
  Owned odd(SysAllocStringByteLen("xyz", 3));
  // Each operand has 3 bytes, so 6 are expected. Joining by whole characters would lose the odd
  // bytes: with 2-byte characters each side would give only 2.
  ASSERT_EQ(VarBstrCat(odd.b, odd.b, &r), S_OK);
  EXPECT_EQ(SysStringByteLen(r), 6u);
  EXPECT_EQ(std::memcmp(r, "xyzxyz", 6), 0);
  SysFreeString(r);
  EXPECT_EQ(VarBstrCat(ab.b, cd.b, nullptr), E_INVALIDARG);
}

struct CmpCase {
  std::optional<std::wstring> left, right;  // nullopt: a null BSTR
  LCID lcid;
  ULONG flags;
  HRESULT expected;
};

// Passes the size along, so strings with embedded NULs arrive whole, and keeps a null BSTR apart
// from an empty one.
BSTR Make(const std::optional<std::wstring>& s) {
  return s ? SysAllocStringLen(s->data(), static_cast<UINT>(s->size())) : nullptr;
}

std::string Show(const std::optional<std::wstring>& s) {
  if (!s) return "(null)";
  std::string out = "\"";
  for (wchar_t c : *s) {
    if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
    else out += "\\u" + std::to_string(static_cast<unsigned>(c));
  }
  return out + "\"";
}

constexpr LCID kUser = LOCALE_USER_DEFAULT;

TEST_F(BstrTest, CompareTable) {
  // Built with an explicit length, since a plain literal would end at the first NUL and make both
  // strings "a".
  const std::wstring nul1(L"a\0b", 3), nul2(L"a\0c", 3);
  // The locale picks the method. With 0 the code units decide, so "a" (0x61) comes after "B"
  // (0x42). With a real locale letters rank first, so "a" comes before "B", and case or accents
  // only break ties.
  const std::vector<CmpCase> cases = {
      // Ordinal (locale 0): code units.
      {L"a", L"B", 0, 0, VARCMP_GT},
      {L"abc", L"abd", 0, 0, VARCMP_LT},
      {L"abc", L"abc", 0, 0, VARCMP_EQ},
      {L"abc", L"ab", 0, 0, VARCMP_GT},
      {std::nullopt, L"", 0, 0, VARCMP_EQ},
      {std::nullopt, std::nullopt, 0, 0, VARCMP_EQ},
      {L"a", std::nullopt, 0, 0, VARCMP_GT},
      {nul1, L"a", 0, 0, VARCMP_GT},
      {nul1, nul2, 0, 0, VARCMP_LT},
      {L"\uFF21", L"\U0001F600", 0, 0, VARCMP_GT},  // U+FF21 sorts after a surrogate pair in UTF-16
      {L"\uD7FF", L"\U0001F600", 0, 0, VARCMP_LT},
      // Linguistic, case significant.
      {L"a", L"B", kUser, 0, VARCMP_LT},
      {L"a", L"A", kUser, 0, VARCMP_LT},
      {L"A", L"a", kUser, 0, VARCMP_GT},
      {L"General", L"Graphics", kUser, 0, VARCMP_LT},
      {L"Apple", L"apricot", kUser, 0, VARCMP_LT},
      {L"abc", L"ABC", kUser, 0, VARCMP_LT},
      {L"ABC", L"ABC", kUser, 0, VARCMP_EQ},
      {L"abc", L"abcd", kUser, 0, VARCMP_LT},
      {L"Abc", L"abd", kUser, 0, VARCMP_LT},  // letters decide before case
      {L"1", L"a", kUser, 0, VARCMP_LT},
      {L"!", L"0", kUser, 0, VARCMP_LT},
      {L"_x", L"10", kUser, 0, VARCMP_LT},
      {L"e", L"\u00E9", kUser, 0, VARCMP_LT},
      {L"\u00E9", L"f", kUser, 0, VARCMP_LT},
      {L"\u00C9", L"\u00E9", kUser, 0, VARCMP_GT},
      {L"coop", L"co-op", kUser, 0, VARCMP_LT},
      {L"co-op", L"cop", kUser, 0, VARCMP_LT},
      {L"Stra\u00DFe", L"Strasse", kUser, 0, VARCMP_GT},
      {L"Stra\u00DFe", L"Strasze", kUser, 0, VARCMP_LT},
      {L"z", L"\u0416", kUser, 0, VARCMP_LT},  // other scripts after Latin letters
      {std::nullopt, L"", kUser, 0, VARCMP_EQ},
      {std::nullopt, L"a", kUser, 0, VARCMP_LT},
      {L"b", L"a", LOCALE_INVARIANT, 0, VARCMP_GT},
      // Flags.
      {L"abc", L"ABC", kUser, NORM_IGNORECASE, VARCMP_EQ},
      {L"a", L"B", kUser, NORM_IGNORECASE, VARCMP_LT},
      {L"\u00E9", L"E", kUser, NORM_IGNORECASE, VARCMP_GT},
      {L"\u00E9", L"E", kUser, NORM_IGNORECASE | NORM_IGNORENONSPACE, VARCMP_EQ},
      {L"a.b", L"ab", kUser, NORM_IGNORESYMBOLS, VARCMP_EQ},
      {L"a.b", L"ab", kUser, 0, VARCMP_LT},
  };
  for (const CmpCase& c : cases) {
    Owned l(Make(c.left)), r(Make(c.right));
    EXPECT_EQ(VarBstrCmp(l.b, r.b, c.lcid, c.flags), c.expected)
        << Show(c.left) << " vs " << Show(c.right) << " lcid " << c.lcid << " flags " << c.flags;
  }
}

TEST_F(BstrTest, LinguisticOrderSortsAMap) {
  const std::vector<std::wstring> input = {L"beta", L"Alpha", L"co-op", L"alpha", L"_x", L"10",
                                           L"2",    L"Beta",  L"coop",  L"Zulu",  L"\u00E9clair", L"eclair"};
  // Symbols come first, then digits, then letters. Among equal letters lower case precedes upper,
  // "coop" precedes "co-op", and the plain e precedes the accented one.
  const std::vector<std::wstring> expected = {L"_x",   L"10",     L"2",           L"alpha", L"Alpha", L"beta",
                                              L"Beta", L"coop",   L"co-op",       L"eclair", L"\u00E9clair", L"Zulu"};
  std::vector<BSTR> keys;
  for (const auto& s : input) keys.push_back(SysAllocString(s.c_str()));
  // Sorting moves only the pointers. The test for VARCMP_LT is needed because the result is not a
  // bool: VARCMP_LT is 0, while VARCMP_EQ and VARCMP_GT are non-zero.
  std::sort(keys.begin(), keys.end(), [](BSTR a, BSTR b) { return VarBstrCmp(a, b, kUser, 0) == VARCMP_LT; });
  std::vector<std::wstring> got;
  for (BSTR b : keys) {
    got.push_back(Text(b));
    // Text has already copied the characters, so the string can go.
    SysFreeString(b);
  }
  EXPECT_EQ(got, expected);
}

}  // namespace
