/*
 * Turns XML text into a tree of plain structs: the wide overload converts to UTF-8 and calls the
 * other one, which parses strictly and then copies the document element recursively. The tree owns
 * its strings, so it outlives the parser's document.
 */
#include "qztest_xml.h"

#include <qztext.h>
#include <qzxmldom.h>

namespace QzTest {

const std::wstring* XmlElement::Attribute(const std::wstring& attributeName) const {
  for (const auto& [n, v] : attributes)
    if (n == attributeName) return &v;
  return nullptr;
}

namespace {

XmlElement Convert(const pugi::xml_node& node) {
  XmlElement e;
  e.name = QzText::FromUtf8(node.name());
  for (const pugi::xml_attribute& a : node.attributes())
    e.attributes.emplace_back(QzText::FromUtf8(a.name()), QzText::FromUtf8(a.value()));
  for (const pugi::xml_node& child : node.children()) {
    // Text on both sides of a child element is joined: x, a child, then y gives the parent the
    // text xy.
    if (child.type() == pugi::node_element) e.children.push_back(Convert(child));
    else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) e.text += QzText::FromUtf8(child.value());
  }
  return e;
}

}  // namespace

XmlReadResult ReadXml(std::string_view utf8) {
  XmlReadResult result;
  pugi::xml_document document;
  const QzXmlDom::ParseResult parsed = QzXmlDom::Parse(utf8, document);
  if (FAILED(parsed.code)) {
    result.error = parsed.reason + " at byte " + std::to_string(parsed.offset);
    return result;
  }
  result.root = Convert(document.document_element());
  result.ok = true;
  return result;
}

XmlReadResult ReadXml(std::wstring_view text) { return ReadXml(QzText::ToUtf8(text)); }

}  // namespace QzTest
