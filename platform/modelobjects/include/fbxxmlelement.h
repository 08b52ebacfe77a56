// An XML element built in memory and written out as text: a name, attributes in the order they
// were first set, and child elements.
//
// xml() writes no declaration and no indentation; attribute values go in double quotes with "&",
// "<", ">" and '"' as entities and tab, LF and CR as character references (so that attribute-value
// normalisation keeps them); characters XML 1.0 cannot hold (the other controls below U+0020,
// U+FFFE, U+FFFF, lone surrogates, values above U+10FFFF) become U+FFFD. Names are the caller's
// and are written as they are.
#pragma once

#include <string>
#include <utility>
#include <vector>

class FBxXmlElement {
 public:
  explicit FBxXmlElement(std::wstring name) : m_name(std::move(name)) {}

  const std::wstring& Name() const { return m_name; }

  // Sets the value; an attribute set again keeps its place.
  void SetAttribute(const std::wstring& name, const std::wstring& value);
  // Null when the element has no such attribute.
  const std::wstring* GetAttribute(const std::wstring& name) const;
  const std::vector<std::pair<std::wstring, std::wstring>>& Attributes() const { return m_attributes; }

  // Appends a copy of child; returns the stored child.
  FBxXmlElement& AppendChild(FBxXmlElement child);
  const std::vector<FBxXmlElement>& Children() const { return m_children; }

  std::wstring xml() const;

  // The value text as xml() writes it inside the quotes.
  static std::wstring EscapeAttributeValue(const std::wstring& value);

 private:
  void Write(std::wstring& out) const;

  std::wstring m_name;
  std::vector<std::pair<std::wstring, std::wstring>> m_attributes;
  std::vector<FBxXmlElement> m_children;
};
