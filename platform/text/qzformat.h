// The small text formatter of the identifiers and keys the browser makes ("{}:{}"): each "{}" of
// the pattern takes the next argument, in order. A "{}" without an argument stays as it is; other
// braces are plain text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace QzFormat {

std::wstring Format(std::wstring_view pattern, std::initializer_list<std::wstring_view> arguments);

}  // namespace QzFormat
