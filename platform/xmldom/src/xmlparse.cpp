// The strict reader behind the DOM stand-in: what pugixml does not check is scanned first.
#include <cstdint>

#include "qzxmldom.h"

namespace QzXmlDom {
namespace {

// Always returns false, so a checker can record the fault and stop in a single return statement.
bool Fail(ParseResult& r, HRESULT code, std::string reason, size_t offset) {
  r.code = code;
  r.reason = std::move(reason);
  r.offset = offset;
  return false;
}

// The characters XML 1.0 allows. Scan applies it to decoded text and Reference to the value of a
// character reference, so "&#0;" is refused just like a raw NUL byte.
bool XmlChar(char32_t c) {
  if (c == 0x9 || c == 0xA || c == 0xD) return true;
  if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool Decode(std::string_view s, size_t& i, char32_t* out) {
  // Read as unsigned: where char is signed, bytes from 0x80 up would be negative and miss every
  // range below.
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
  // The last byte needed is at i + extra. With i = 1, extra = 2 and size 3 that is index 3, past
  // the end, so a sequence cut short is refused before any byte of it is read.
  if (i + extra >= s.size()) return false;
  // Each continuation byte adds six bits. For E2 82 AC, cp starts as 2, becomes 0x82 and then
  // 0x20AC, the euro sign.
  for (int k = 1; k <= extra; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The smallest value that needs each length, indexed by extra. E0 80 AF decodes to 0x2F, below
  // 0x800, and is refused as overlong. The position moves only after this test, so a failure
  // leaves i at the lead byte.
  static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += extra + 1;
  *out = cp;
  return true;
}

// One character, decoded and allowed.
bool Character(std::string_view s, size_t& i, char32_t* c, ParseResult& r) {
  const size_t at = i;
  if (!Decode(s, i, c)) return Fail(r, kErrBadCharacter, "invalid UTF-8 at byte " + std::to_string(at), at);
  if (!XmlChar(*c)) return Fail(r, kErrBadCharacter, "character XML cannot hold at byte " + std::to_string(at), at);
  return true;
}

// Checks the reference that starts at the "&" but does not move the caller's position; the scan
// then walks over the name as ordinary characters.
bool Reference(std::string_view s, size_t at, ParseResult& r) {
  // The distance is limited so that a stray "&" is not paired with a semicolon far away. The
  // longest ordinary form, "&#x10FFFF;", has its semicolon only 9 bytes on.
  const size_t end = s.find(';', at);
  if (end == std::string_view::npos || end - at > 12)
    return Fail(r, kErrNotWellFormed, "unterminated reference at byte " + std::to_string(at), at);
  const std::string_view name = s.substr(at + 1, end - at - 1);
  if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") return true;
  if (name.size() >= 2 && name[0] == '#') {
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return Fail(r, kErrNotWellFormed, "empty character reference", at);
    uint64_t value = 0;
    for (char d : digits) {
      int v;
      if (d >= '0' && d <= '9') v = d - '0';
      else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
      else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
      else return Fail(r, kErrNotWellFormed, "bad character reference", at);
      // "&#x41;" gives 4, then 4 * 16 + 1 = 65. The range test inside the loop stops at the first
      // excess, so value cannot overflow however many digits follow.
      value = value * (hex ? 16 : 10) + static_cast<uint64_t>(v);
      if (value > 0x10FFFF) return Fail(r, kErrBadCharacter, "character reference out of range", at);
    }
    if (!XmlChar(static_cast<char32_t>(value)))
      return Fail(r, kErrBadCharacter, "character reference to a character XML cannot hold", at);
    return true;
  }
  return Fail(r, kErrUndeclaredEntity, "reference to an undeclared entity \"" + std::string(name) + "\"", at);
}

// What pugixml does not check: characters, references, "<" in attribute values, declarations.
bool Scan(std::string_view s, ParseResult& r) {
  size_t i = 0;
  // Moves i just past the closing mark, or leaves it alone and returns false when there is none.
  auto skipTo = [&](std::string_view close) {
    const size_t end = s.find(close, i);
    if (end == std::string_view::npos) return false;
    i = end + close.size();
    return true;
  };
  while (i < s.size()) {
    char32_t c;
    const size_t at = i;
    if (!Character(s, i, &c, r)) return false;
    if (c == '&') {
      if (!Reference(s, at, r)) return false;
    } else if (c == '<') {
      const std::string_view rest = s.substr(at);
      // The order matters: comments and CDATA sections also begin with "<!", so they must be
      // recognised before the general test that refuses every other such declaration. An "&" or
      // "<" inside them is plain text, which is why they are skipped as a whole.
      if (rest.starts_with("<!--")) {
        if (!skipTo("-->")) return Fail(r, kErrNotWellFormed, "unterminated comment", at);
      } else if (rest.starts_with("<![CDATA[")) {
        if (!skipTo("]]>")) return Fail(r, kErrNotWellFormed, "unterminated CDATA section", at);
      } else if (rest.starts_with("<?")) {
        if (!skipTo("?>")) return Fail(r, kErrNotWellFormed, "unterminated processing instruction", at);
      } else if (rest.starts_with("<!")) {
        return Fail(r, kErrDeclarationRefused, "a DOCTYPE or other markup declaration is refused", at);
      } else {
        // The quote that opened the current attribute value, or 0 outside one. It keeps a ">"
        // inside a value from ending the tag: in <a b="x>y"> only the second ">" does. The other
        // kind of quote inside a value is ordinary text.
        char32_t quote = 0;
        for (;;) {
          if (i >= s.size()) return Fail(r, kErrNotWellFormed, "unterminated tag", at);
          const size_t tagAt = i;
          if (!Character(s, i, &c, r)) return false;
          if (quote) {
            if (c == quote) quote = 0;
            else if (c == '<') return Fail(r, kErrNotWellFormed, "\"<\" in an attribute value", tagAt);
            else if (c == '&' && !Reference(s, tagAt, r)) return false;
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

}  // namespace

ParseResult Parse(std::string_view utf8, pugi::xml_document& document) {
  // Emptied before the scan, so a text refused there cannot leave the caller with an earlier
  // document.
  document.reset();
  ParseResult r;
  if (!Scan(utf8, r)) return r;
  // parse_doctype keeps a DOCTYPE as a node, so one that slipped past the scan is still seen.
  const pugi::xml_parse_result parsed =
      document.load_buffer(utf8.data(), utf8.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  // load_buffer works on its own copy, so the tree does not depend on utf8 afterwards. The reset
  // drops whatever pugixml had built before the fault.
  if (!parsed) {
    Fail(r, kErrNotWellFormed, parsed.description(), static_cast<size_t>(parsed.offset));
    document.reset();
    return r;
  }
  int roots = 0;
  for (const pugi::xml_node& child : document.children()) {
    if (child.type() == pugi::node_doctype) {
      Fail(r, kErrDeclarationRefused, "a DOCTYPE is refused", 0);
    } else if (child.type() == pugi::node_element) {
      ++roots;
    } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      Fail(r, kErrNotWellFormed, "text outside the root element", static_cast<size_t>(child.offset_debug()));
    }
    // The first fault wins; going on could overwrite its reason and offset.
    if (FAILED(r.code)) break;
  }
  // pugixml accepts several top-level elements, so they are counted here: "<a/><b/>" gives 2 and
  // is refused, with the end of the text as its position.
  if (SUCCEEDED(r.code) && roots != 1)
    Fail(r, kErrNotWellFormed, roots ? "more than one root element" : "no root element", utf8.size());
  if (FAILED(r.code)) document.reset();
  return r;
}

}  // namespace QzXmlDom
