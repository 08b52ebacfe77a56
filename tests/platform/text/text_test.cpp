#include <gtest/gtest.h>
#include <qztext.h>

TEST(QzText, RoundTripsAcrossEncodings) {
  struct Case {
    std::wstring wide;
    std::string utf8;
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
  EXPECT_EQ(QzText::FromUtf8("a\xff" "b"), L"a\uFFFDb");
  EXPECT_EQ(QzText::FromUtf8("\xc0\x80"), L"\uFFFD");  // overlong NUL
  EXPECT_EQ(QzText::FromUtf8("\xe2\x82"), L"\uFFFD");        // truncated
  EXPECT_EQ(QzText::FromUtf16(u"\xD800x"), L"\uFFFDx");       // lone surrogate
  EXPECT_EQ(QzText::ToUtf16LeBytes(L"A"), std::string("A\0", 2));
  EXPECT_EQ(QzText::FromUtf16LeBytes(std::string("A\0B", 3)), L"A");  // odd byte dropped
}
