/*
 * Pins down text conversion, case mapping and placeholder formatting with small tables of inputs
 * and expected results. Wide strings go out to UTF-8 and UTF-16 and must come back unchanged;
 * malformed bytes go to lenient decoders, which put U+FFFD in the text, and to strict ones, which
 * return false. Case mapping is tried on single characters and then on whole strings. The tests
 * share no state, so their order does not matter.
 */
#include <gtest/gtest.h>
#include <qztext.h>

TEST(QzText, RoundTripsAcrossEncodings) {
  struct Case {
    std::wstring wide;
    std::string utf8;
    // Counts 16-bit units, not characters: U+1F600 lies above U+FFFF and needs a surrogate pair,
    // hence 2.
    size_t utf16Units;
  };
  const Case cases[] = {
      {L"", "", 0},
      {L"abc", "abc", 3},
      {L"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9", 3},
      {L"\u20ac", "\xe2\x82\xac", 1},
      {L"\U0001F600", "\xf0\x9f\x98\x80", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QzText::ToUtf8(c.wide), c.utf8);
    EXPECT_EQ(QzText::FromUtf8(c.utf8), c.wide);
    EXPECT_EQ(QzText::ToUtf16(c.wide).size(), c.utf16Units);
    EXPECT_EQ(QzText::FromUtf16LeBytes(QzText::ToUtf16LeBytes(c.wide)), c.wide);
  }
}

TEST(QzText, BadInputBecomesReplacementCharacter) {
  // The literal is split because a hex escape takes all hex digits that follow, and b is one of
  // them.
  EXPECT_EQ(QzText::FromUtf8("a\xff" "b"), L"a\uFFFDb");
  EXPECT_EQ(QzText::FromUtf8("\xc0\x80"), L"\uFFFD");  // overlong NUL
  EXPECT_EQ(QzText::FromUtf8("\xe2\x82"), L"\uFFFD");        // truncated
  EXPECT_EQ(QzText::FromUtf16(u"\xD800x"), L"\uFFFDx");       // lone surrogate
  EXPECT_EQ(QzText::ToUtf16LeBytes(L"A"), std::string("A\0", 2));
  EXPECT_EQ(QzText::FromUtf16LeBytes(std::string("A\0B", 3)), L"A");  // odd byte dropped
}

TEST(QzText, StrictDecodersRefuseWhatTheyCannotDecode) {
  struct Case {
    std::string bytes;
    // The same bytes can pass one decoder and fail the other: 3D D8 00 DE is the pair D83D DE00 in
    // UTF-16LE, but in UTF-8 the D8 lacks its continuation byte.
    bool utf16, utf8;
  };
  const Case cases[] = {
      {"", true, true},
      {std::string("A\0", 2), true, true},
      {std::string("A\0B", 3), false, true},                            // odd byte count
      {std::string("\x00\xD8" "A\0", 4), false, false},               // lone high surrogate
      {std::string("\x00\xDC", 2), false, false},                      // lone low surrogate
      {std::string("\x3D\xD8\x00\xDE", 4), true, false},             // a pair
      {"\xc3\xa9", true, true},
      {"\xc0\xaf", true, false},                                        // overlong
      {"\xed\xa0\x80", false, false},                                  // encoded surrogate
      {"\xf4\x90\x80\x80", true, false},                              // above U+10FFFF
      {"\xe2\x82", true, false},                                        // truncated
  };
  for (const Case& c : cases) {
    // A marker value, so that the UTF-8 check below can prove that a refusal leaves the output
    // alone.
    std::wstring out = L"untouched";
    EXPECT_EQ(c.utf16, QzText::FromUtf16LeBytesStrict(c.bytes, out)) << c.bytes.size();
    if (c.utf16) EXPECT_EQ(QzText::FromUtf16LeBytes(c.bytes), out);
    out = L"untouched";
    EXPECT_EQ(c.utf8, QzText::FromUtf8Strict(c.bytes, out)) << c.bytes.size();
    EXPECT_EQ(c.utf8 ? QzText::FromUtf8(c.bytes) : L"untouched", out);
  }
}

TEST(QzText, CaseTablePairsBothWays) {
  for (char32_t c = 0; c < 0x500; ++c) {
    // U+03C2 is exempt from the first check: it shares the capital U+03A3 with U+03C3, and the
    // capital can go back to just one of them.
    const char32_t upper = QzText::ToUpper(c);
    const char32_t lower = QzText::ToLower(c);
    // A letter that changes comes back: lower of its upper form, upper of its lower form.
    if (upper != c && c != 0x3C2) EXPECT_EQ(c, QzText::ToLower(upper)) << std::hex << static_cast<unsigned>(c);
    if (lower != c) EXPECT_EQ(c, QzText::ToUpper(lower)) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_EQ(L"\u00E4\u0133\u03C9\u044F\U0001F600x", QzText::LowerCase(L"\u00C4\u0132\u03A9\u042F\U0001F600X"));
  EXPECT_EQ(L"\u00C4\u0178\u03A3\u03A3", QzText::UpperCase(L"\u00E4\u00FF\u03C3\u03C2"));
}

#include <qzformat.h>

TEST(QzFormat, PlaceholdersTakeTextAndPointersInOrder) {
  int object = 0;
  // The address differs from run to run, so its form and value are checked first and the text then
  // serves as expected output in the rows.
  const std::wstring address = QzFormat::PointerText(&object);
  ASSERT_EQ(L"0x", address.substr(0, 2));
  EXPECT_EQ(std::wstring::npos, address.find_first_not_of(L"0123456789abcdef", 2));
  EXPECT_EQ(std::stoull(address.substr(2), nullptr, 16), reinterpret_cast<uintptr_t>(&object));
  struct Row {
    const wchar_t* pattern;
    std::wstring expected;
  };
  const Row rows[] = {
      {L"{}:{:p}", L"Name:" + address},
      {L"{:p}", L"Name"},  // a text argument goes in as it is, whatever the placeholder
      {L"{}:{}:{}", L"Name:" + address + L":{}"},  // no third argument: the placeholder stays
      {L"{x}{:q}{", L"{x}{:q}{"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.expected, QzFormat::Format(row.pattern, {L"Name", static_cast<const void*>(&object)})) << row.pattern;
  }
  EXPECT_EQ(L"0x0", QzFormat::PointerText(nullptr));
  EXPECT_EQ(L"a:0x1f", QzFormat::Format(L"{}:{:p}", {std::wstring(L"a"), reinterpret_cast<const void*>(0x1F)}));
}
