// The option requests' shared step: a field the request carries goes into the store and into the
// request's log entry as " name=value".
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "grxcolor.h"
#include "qztext.h"

namespace FWxRequestFields {

// Apply picks among these overloads by the field's type, so a new kind of request field needs its
// own Text before it can be logged.
inline std::string Text(bool v) { return v ? "1" : "0"; }
inline std::string Text(uint8_t v) { return std::to_string(v); }
inline std::string Text(uint16_t v) { return std::to_string(v); }
inline std::string Text(uint32_t v) { return std::to_string(v); }
inline std::string Text(int32_t v) { return std::to_string(v); }
inline std::string Text(double v) {
  char text[32];
  // Seventeen significant digits let a double be read back exactly, at the price of entries such
  // as 0.10000000000000001 for 0.1.
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}
inline std::string Text(const std::wstring& v) { return QzText::ToUtf8(v); }
inline std::string Text(const std::vector<std::wstring>& v) {
  std::string text = "(";
  // The separator precedes every element but the first, so "a" and "b" give (a|b) and an empty
  // list gives ().
  for (size_t i = 0; i < v.size(); ++i) text += (i ? "|" : "") + Text(v[i]);
  return text + ")";
}
inline std::string Text(const std::vector<double>& v) {
  std::string text = "(";
  for (size_t i = 0; i < v.size(); ++i) text += (i ? "," : "") + Text(v[i]);
  return text + ")";
}
inline std::string Text(const GRxColor& v) {
  // The casts select the double overload whatever arithmetic type the channels have.
  return "(" + Text(static_cast<double>(v.red)) + "," + Text(static_cast<double>(v.green)) + "," +
         Text(static_cast<double>(v.blue)) + "," + Text(static_cast<double>(v.alpha)) + ")";
}

// An absent value leaves both the field and the entry untouched, so the log shows only what the
// request carried; a present one is logged even when it equals the stored value.
template <class T>
void Apply(const std::optional<T>& value, T& field, const char* name, std::string& entry) {
  if (!value) return;
  field = *value;
  entry += std::string(" ") + name + "=" + Text(*value);
}

}  // namespace FWxRequestFields
