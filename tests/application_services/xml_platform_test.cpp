// FBxXmlElement's serialiser, read back through the tests' reader, and the reader's refusals.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fbxxmlelement.h"
#include "qztest_xml.h"

TEST(FBxXmlElement, WritesNoDeclarationNoIndentationAndAttributesInOrder) {
  FBxXmlElement root(L"Root");
  root.SetAttribute(L"b", L"2");
  root.SetAttribute(L"a", L"1");
  root.SetAttribute(L"b", L"3");  // keeps its place
  // AppendChild returns a reference to the stored child, so Leaf added through it appears in
  // root's output. The reference is used before root receives its next child.
  FBxXmlElement& child = root.AppendChild(FBxXmlElement(L"Child"));
  child.AppendChild(FBxXmlElement(L"Leaf"));
  root.AppendChild(FBxXmlElement(L"Empty"));
  EXPECT_EQ(root.xml(), L"<Root b=\"3\" a=\"1\"><Child><Leaf/></Child><Empty/></Root>");
  EXPECT_EQ(FBxXmlElement(L"E").xml(), L"<E/>");
  // GetAttribute returns a pointer to the value, or null when the name is absent, so presence is
  // asserted before the dereference.
  ASSERT_NE(root.GetAttribute(L"a"), nullptr);
  EXPECT_EQ(*root.GetAttribute(L"a"), L"1");
  EXPECT_EQ(root.GetAttribute(L"c"), nullptr);
}

// Each value is checked twice: the exact escaped text, then what a parser makes of it. Characters
// that XML cannot carry become U+FFFD, so for those rows the value read back differs from the one
// set. The apostrophe stays as it is because values are written between double quotes.
TEST(FBxXmlElement, AttributeValuesRoundTripThroughTheReader) {
  struct Case {
    const char* what;
    std::wstring value;
    std::wstring escaped;  // as written inside the quotes
    std::wstring readBack;
  } cases[] = {
      {"markup", L"a&b<c>d\"e'f", L"a&amp;b&lt;c&gt;d&quot;e'f", L"a&b<c>d\"e'f"},
      {"tab, LF, CR survive normalisation", L"1\t2\n3\r4", L"1&#9;2&#10;3&#13;4", L"1\t2\n3\r4"},
      {"other controls", std::wstring(L"a\x01" L"b\x1F" L"c") + wchar_t(0) + L"d", L"a\xFFFD" L"b\xFFFD" L"c\xFFFD" L"d",
       L"a\xFFFD" L"b\xFFFD" L"c\xFFFD" L"d"},
      {"non-characters", L"x\xFFFEy\xFFFFz", L"x\xFFFDy\xFFFDz", L"x\xFFFDy\xFFFDz"},
      {"lone surrogates", std::wstring(L"p") + wchar_t(0xD800) + L"q" + wchar_t(0xDFFF),
       L"p\xFFFDq\xFFFD", L"p\xFFFDq\xFFFD"},
      {"beyond Unicode", std::wstring(L"m") + wchar_t(0x110000), L"m\xFFFD", L"m\xFFFD"},
      {"supplementary and non-ASCII", L"\U0001F600 \u00e4\u4e2d", L"\U0001F600 \u00e4\u4e2d", L"\U0001F600 \u00e4\u4e2d"},
      {"empty", L"", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Tab, LF and CR have to be written as character references. A parser turns the literal
    // characters into spaces inside an attribute, so 1, tab, 2 would come back as 1, space, 2.
    EXPECT_EQ(FBxXmlElement::EscapeAttributeValue(c.value), c.escaped);
    FBxXmlElement e(L"E");
    e.SetAttribute(L"v", c.value);
    const QzTest::XmlReadResult read = QzTest::ReadXml(e.xml());
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_NE(read.root.Attribute(L"v"), nullptr);
    EXPECT_EQ(*read.root.Attribute(L"v"), c.readBack);
  }
}

// Some refused rows are less obvious: &#1; names a character XML 1.0 forbids even as a reference,
// \xC3 is a UTF-8 lead byte without its continuation, and \xC0\x80 is an overlong encoding of NUL.
// A DOCTYPE is legal XML, but this reader refuses it.
TEST(TestXmlReader, RefusesWhatIsNotWellFormed) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"<a x=\"1\"><b/>text</a>", true},
      {"<?xml version=\"1.0\"?><!-- c --><a><![CDATA[<&>]]></a>", true},
      {"<a x=\"&#x1F600;&#65;&amp;\"/>", true},
      {"<a x=\"<\"/>", false},
      {"<a x=\"&e;\"/>", false},
      {"<a>&unknown;</a>", false},
      {"<a>&#1;</a>", false},
      {"<a>\x01</a>", false},
      {"<a/><b/>", false},
      {"", false},
      {"<a>", false},
      {"<a></b>", false},
      {"<a>\xC3</a>", false},
      {"<a>\xC0\x80</a>", false},
      {"<!DOCTYPE a><a/>", false},
  };
  for (const Case& c : cases) {
    const QzTest::XmlReadResult read = QzTest::ReadXml(std::string_view(c.text));
    EXPECT_EQ(read.ok, c.ok) << c.text << ": " << read.error;
  }
  const QzTest::XmlReadResult read = QzTest::ReadXml(std::string_view("<a k=\"v\">t<b/>u</a>"));
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.root.name, L"a");
  // Text on both sides of a child element is joined into one string, so the position of b between
  // t and u is not kept.
  EXPECT_EQ(read.root.text, L"tu");
  ASSERT_EQ(read.root.children.size(), 1u);
  EXPECT_EQ(read.root.children[0].name, L"b");
  // A literal tab in an attribute is normalised to a space, as XML says.
  EXPECT_EQ(*QzTest::ReadXml(std::string_view("<a v=\"1\t2\"/>")).root.Attribute(L"v"), L"1 2");
}

// A document declaring an external entity that points at a file: refused, and the file is never
// opened (inotify reports every open of the watched file).
TEST(TestXmlReader, AnExternalEntityIsRefusedAndItsFileNeverOpened) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("qz-xxe-" + std::to_string(getpid()) + ".txt");
  {
    // The inner block closes the stream before the watch is added, so the test's own open and
    // write are not reported as events.
    std::ofstream out(file);
    out << "SECRET";
  }
  // Without the non-blocking flag the read further down would wait forever in the good case, where
  // no event arrives.
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN | IN_ACCESS), 0);

  // The entity is used in an attribute and in element content, so expansion in either place would
  // have to open the file.
  const std::string document = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + file.string() +
                               "\">]><r a=\"&x;\">&x;</r>";
  const QzTest::XmlReadResult result = QzTest::ReadXml(std::string_view(document));
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("DOCTYPE"), std::string::npos) << result.error;
  EXPECT_EQ(result.root.text.find(L"SECRET"), std::wstring::npos);

  char events[4096];
  // A negative result means that the queue held no event. If the file had been opened, read would
  // return the byte count of at least one event record.
  EXPECT_LT(read(watch, events, sizeof events), 0) << "the entity's file was opened";
  close(watch);
  std::filesystem::remove(file);
}
