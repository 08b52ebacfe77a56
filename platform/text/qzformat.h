// The small text formatter of the identifiers and keys the browser makes ("{}:{}", "{}:{:p}"):
// each "{}" or "{:p}" of the pattern takes the next argument, in order. A text argument goes in as
// it is; a pointer as "0x" and lowercase hexadecimal digits (a null one "0x0"), the same text the
// adjustor names carry. A placeholder without an argument stays as it is; other braces are plain
// text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace QzFormat {

class Argument {
 public:
  Argument(std::wstring_view text) : m_text(text) {}
  Argument(const std::wstring& text) : m_text(text) {}
  Argument(const wchar_t* text) : m_text(text ? std::wstring_view(text) : std::wstring_view()) {}
  Argument(const void* pointer) : m_pointer(pointer), m_isPointer(true) {}

  void AppendTo(std::wstring& out) const;

 private:
  std::wstring_view m_text;
  const void* m_pointer = nullptr;
  bool m_isPointer = false;
};

std::wstring Format(std::wstring_view pattern, std::initializer_list<Argument> arguments);

// The text "{:p}" gives a pointer.
std::wstring PointerText(const void* pointer);

}  // namespace QzFormat
