// The tests' XML reader: pugixml (Debian's libpugixml-dev) behind one small interface.
//
// It reads a whole document from memory and never opens anything else: a document with a DOCTYPE
// (or any other markup declaration) is refused, so no entity is ever declared or expanded; only the
// five predefined entities and character references are read. On top of pugixml it checks what
// pugixml lets through: one root element, no "<" in attribute values, every "&" a known reference,
// UTF-8 that decodes to characters XML 1.0 allows. Attribute values are normalised as XML says
// (a literal tab, LF or CR reads as a space; their character references keep them).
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
