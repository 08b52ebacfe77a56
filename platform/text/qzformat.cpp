/*
 * Fills a pattern in one pass from left to right: plain characters are copied, and each
 * placeholder lets the next Argument append itself. Inserted text is not scanned again, so braces
 * inside an argument stay plain text.
 */
#include "qzformat.h"

#include <cstdint>

namespace QzFormat {

void Argument::AppendTo(std::wstring& out) const {
  if (m_isPointer)
    out += PointerText(m_pointer);
  else
    out.append(m_text);
}

std::wstring PointerText(const void* pointer) {
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  auto value = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer));
  wchar_t digits[2 * sizeof(value)];
  size_t count = 0;
  // Runs at least once, so zero still gives a digit. Digits arrive lowest first and are read
  // backwards below.
  do {
    digits[count++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value);
  std::wstring text = L"0x";
  while (count) text.push_back(digits[--count]);
  return text;
}

std::wstring Format(std::wstring_view pattern, std::initializer_list<Argument> arguments) {
  static constexpr std::wstring_view kPlain = L"{}";
  static constexpr std::wstring_view kPointer = L"{:p}";
  std::wstring out;
  out.reserve(pattern.size());
  auto next = arguments.begin();
  for (size_t at = 0; at < pattern.size(); ++at) {
    const std::wstring_view rest = pattern.substr(at);
    const size_t length = rest.starts_with(kPlain) ? kPlain.size() : rest.starts_with(kPointer) ? kPointer.size() : 0;
    if (length && next != arguments.end()) {
      (next++)->AppendTo(out);
      // The loop's own ++at takes the last step.
      at += length - 1;
      continue;
    }
    out.push_back(pattern[at]);
  }
  return out;
}

}  // namespace QzFormat
