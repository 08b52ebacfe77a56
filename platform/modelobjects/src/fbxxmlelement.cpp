/*
 * Holds an XML element with its attributes and children and writes the tree as text. Attributes
 * keep the order in which they were first set, children the order in which they were appended.
 * Writing recurses through the children and appends to a single string. Attribute values are
 * escaped one code point at a time, while names are written as given and must already be valid XML
 * names.
 */
#include "fbxxmlelement.h"

#include <type_traits>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool XmlChar(char32_t c) {
  if (c == 0x9 || c == 0xA || c == 0xD) return true;
  if (c < 0x20) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

void Put(std::wstring& out, char32_t c) {
  if constexpr (sizeof(wchar_t) == 2) {
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits give 0xD83D and its lower ten 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(c);
}

// Next code point at i: UTF-16 pairs where wchar_t is 16 bits (a lone half stays a surrogate
// value, which XmlChar refuses); one unit each where it is 32 bits.
char32_t Next(const std::wstring& s, size_t& i) {
  char32_t c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(s[i++]));
  if constexpr (sizeof(wchar_t) == 2) {
    if (c >= 0xD800 && c <= 0xDBFF && i < s.size()) {
      const char32_t d = static_cast<char16_t>(s[i]);
      if (d >= 0xDC00 && d <= 0xDFFF) {
        ++i;
        return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
      }
    }
  }
  return c;
}

}  // namespace

void FBxXmlElement::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // A name already set keeps its place and gets the new value, so no name occurs twice.
  for (auto& attribute : m_attributes) {
    if (attribute.first == name) {
      attribute.second = value;
      return;
    }
  }
  m_attributes.emplace_back(name, value);
}

const std::wstring* FBxXmlElement::GetAttribute(const std::wstring& name) const {
  for (const auto& attribute : m_attributes)
    if (attribute.first == name) return &attribute.second;
  return nullptr;
}

FBxXmlElement& FBxXmlElement::AppendChild(FBxXmlElement child) {
  m_children.push_back(std::move(child));
  return m_children.back();
}

std::wstring FBxXmlElement::EscapeAttributeValue(const std::wstring& value) {
  std::wstring out;
  out.reserve(value.size());
  // No increment here: Next moves i on by one unit, or by two for a pair.
  for (size_t i = 0; i < value.size();) {
    const char32_t c = Next(value, i);
    switch (c) {
      case U'&': out += L"&amp;"; break;
      case U'<': out += L"&lt;"; break;
      case U'>': out += L"&gt;"; break;
      case U'"': out += L"&quot;"; break;
      // Tab and line ends go out as references because an XML parser turns the literal characters
      // in an attribute value into spaces.
      case 0x9: out += L"&#9;"; break;
      case 0xA: out += L"&#10;"; break;
      case 0xD: out += L"&#13;"; break;
      default: Put(out, XmlChar(c) ? c : kReplacement);
    }
  }
  return out;
}

std::wstring FBxXmlElement::xml() const {
  std::wstring out;
  Write(out);
  return out;
}

void FBxXmlElement::Write(std::wstring& out) const {
  out += L'<';
  out += m_name;
  for (const auto& [name, value] : m_attributes) {
    out += L' ';
    out += name;
    out += L"=\"";
    out += EscapeAttributeValue(value);
    out += L'"';
  }
  if (m_children.empty()) {
    out += L"/>";
    return;
  }
  out += L'>';
  for (const FBxXmlElement& child : m_children) child.Write(out);
  out += L"</";
  out += m_name;
  out += L'>';
}
