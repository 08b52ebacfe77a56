#include "qzformat.h"

namespace QzFormat {

std::wstring Format(std::wstring_view pattern, std::initializer_list<std::wstring_view> arguments) {
  std::wstring out;
  out.reserve(pattern.size());
  auto next = arguments.begin();
  for (size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] == L'{' && at + 1 < pattern.size() && pattern[at + 1] == L'}' && next != arguments.end()) {
      out.append(*next++);
      ++at;
      continue;
    }
    out.push_back(pattern[at]);
  }
  return out;
}

}  // namespace QzFormat
