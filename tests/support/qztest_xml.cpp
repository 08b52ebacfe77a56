#include "qztest_xml.h"

#include <pugixml.hpp>
#include <qztext.h>

#include <cstdint>

namespace QzTest {

const std::wstring* XmlElement::Attribute(const std::wstring& attributeName) const {
  for (const auto& [n, v] : attributes)
    if (n == attributeName) return &v;
  return nullptr;
}

namespace {

bool XmlChar(char32_t c) {
  if (c == 0x9 || c == 0xA || c == 0xD) return true;
  if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool Decode(std::string_view s, size_t& i, char32_t* out) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  int extra;
  char32_t cp;
  if (c < 0x80) {
    *out = c;
    ++i;
    return true;
  } else if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    cp = c & 0x07;
  } else {
    return false;
  }
  if (i + extra >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += extra + 1;
  *out = cp;
  return true;
}

bool Reference(std::string_view s, size_t at, std::string* error) {
  const size_t end = s.find(';', at);
  if (end == std::string_view::npos || end - at > 12) {
    *error = "unterminated reference at byte " + std::to_string(at);
    return false;
  }
  const std::string_view name = s.substr(at + 1, end - at - 1);
  if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") return true;
  if (name.size() >= 2 && name[0] == '#') {
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return *error = "empty character reference", false;
    uint64_t value = 0;
    for (char d : digits) {
      int v;
      if (d >= '0' && d <= '9') v = d - '0';
      else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
      else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
      else return *error = "bad character reference", false;
      value = value * (hex ? 16 : 10) + static_cast<uint64_t>(v);
      if (value > 0x10FFFF) return *error = "character reference out of range", false;
    }
    if (!XmlChar(static_cast<char32_t>(value))) return *error = "character reference to a character XML cannot hold", false;
    return true;
  }
  *error = "reference to an undeclared entity \"" + std::string(name) + "\"";
  return false;
}

// What pugixml does not check: characters, references, "<" in attribute values, declarations.
bool Scan(std::string_view s, std::string* error) {
  size_t i = 0;
  auto skipTo = [&](std::string_view close) {
    const size_t end = s.find(close, i);
    if (end == std::string_view::npos) return false;
    i = end + close.size();
    return true;
  };
  while (i < s.size()) {
    char32_t c;
    const size_t at = i;
    if (!Decode(s, i, &c)) return *error = "invalid UTF-8 at byte " + std::to_string(at), false;
    if (!XmlChar(c)) return *error = "character XML cannot hold at byte " + std::to_string(at), false;
    if (c == '&') {
      if (!Reference(s, at, error)) return false;
    } else if (c == '<') {
      const std::string_view rest = s.substr(at);
      if (rest.starts_with("<!--")) {
        if (!skipTo("-->")) return *error = "unterminated comment", false;
      } else if (rest.starts_with("<![CDATA[")) {
        if (!skipTo("]]>")) return *error = "unterminated CDATA section", false;
      } else if (rest.starts_with("<?")) {
        if (!skipTo("?>")) return *error = "unterminated processing instruction", false;
      } else if (rest.starts_with("<!")) {
        return *error = "a DOCTYPE or other markup declaration is refused", false;
      } else {
        char32_t quote = 0;
        for (;;) {
          if (i >= s.size()) return *error = "unterminated tag", false;
          const size_t tagAt = i;
          if (!Decode(s, i, &c)) return *error = "invalid UTF-8 at byte " + std::to_string(tagAt), false;
          if (!XmlChar(c)) return *error = "character XML cannot hold at byte " + std::to_string(tagAt), false;
          if (quote) {
            if (c == quote) quote = 0;
            else if (c == '<') return *error = "\"<\" in an attribute value", false;
            else if (c == '&' && !Reference(s, tagAt, error)) return false;
          } else if (c == '"' || c == '\'') {
            quote = c;
          } else if (c == '>') {
            break;
          }
        }
      }
    }
  }
  return true;
}

XmlElement Convert(const pugi::xml_node& node) {
  XmlElement e;
  e.name = QzText::FromUtf8(node.name());
  for (const pugi::xml_attribute& a : node.attributes())
    e.attributes.emplace_back(QzText::FromUtf8(a.name()), QzText::FromUtf8(a.value()));
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_element) e.children.push_back(Convert(child));
    else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) e.text += QzText::FromUtf8(child.value());
  }
  return e;
}

}  // namespace

XmlReadResult ReadXml(std::string_view utf8) {
  XmlReadResult result;
  if (!Scan(utf8, &result.error)) return result;
  pugi::xml_document document;
  // parse_doctype keeps a DOCTYPE as a node, so one that slipped past the scan is still seen.
  const pugi::xml_parse_result parsed =
      document.load_buffer(utf8.data(), utf8.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  if (!parsed) {
    result.error = std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset);
    return result;
  }
  int roots = 0;
  pugi::xml_node root;
  for (const pugi::xml_node& child : document.children()) {
    if (child.type() == pugi::node_doctype) {
      result.error = "a DOCTYPE is refused";
      return result;
    }
    if (child.type() == pugi::node_element) {
      ++roots;
      root = child;
    } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      result.error = "text outside the root element";
      return result;
    }
  }
  if (roots != 1) {
    result.error = roots ? "more than one root element" : "no root element";
    return result;
  }
  result.root = Convert(root);
  result.ok = true;
  return result;
}

XmlReadResult ReadXml(std::wstring_view text) { return ReadXml(QzText::ToUtf8(text)); }

}  // namespace QzTest
