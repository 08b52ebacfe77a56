// The tests' XML reader: the strict reader of the DOM stand-in (platform/xmldom, qzxmldom.h:
// QzXmlDom::Parse, over Debian's libpugixml-dev) with its result as a plain tree.
//
// It reads a whole document from memory and never opens anything else; what it refuses is what
// the DOM refuses (any DOCTYPE, undeclared entities, bad characters, not exactly one root).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QzTest {

struct XmlElement {
  std::wstring name;
  std::vector<std::pair<std::wstring, std::wstring>> attributes;  // in document order
  std::vector<XmlElement> children;                               // child elements only
  std::wstring text;                                              // the character data directly inside

  // Null when there is no such attribute.
  const std::wstring* Attribute(const std::wstring& attributeName) const;
};

struct XmlReadResult {
  bool ok = false;
  std::string error;  // why it was refused
  XmlElement root;
};

XmlReadResult ReadXml(std::string_view utf8);
// The wide text is read as its UTF-8 form (QzText).
XmlReadResult ReadXml(std::wstring_view text);

}  // namespace QzTest
