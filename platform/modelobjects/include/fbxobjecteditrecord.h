// One record of an edit: a name and a value, which producers hand to the modeling event families
// with the change. The value is text, a Boolean, a signed or unsigned integer, a point or a
// vector; each reads as the others as far as that makes sense (text in the invariant locale).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "bvgegeometry.h"

class FBxObjectEditRecord {
 public:
  using Value = std::variant<std::wstring, bool, int64_t, uint64_t, BvGePoint3d, BvGeVector3d>;

  FBxObjectEditRecord(std::wstring name, Value value) : m_name(std::move(name)), m_value(std::move(value)) {}

  const std::wstring& Name() const { return m_name; }
  const Value& GetValue() const { return m_value; }

  // Text: a Boolean as "True" or "False", numbers in decimal, a point or vector as "x, y, z"
  // (shortest round-trip form, '.' as the decimal point).
  std::wstring AsString() const;
  // A number is true unless 0; text "True"/"False" (any case) or a number; a point or vector is
  // true unless all zero.
  bool AsBool() const;
  // A Boolean is 1 or 0; unsigned values beyond the range and text that is no whole number give
  // 0; a point or vector gives 0.
  int64_t AsInteger() const;
  uint64_t AsUnsigned() const;
  // A point and a vector read as each other; anything else is the origin (or zero).
  BvGePoint3d AsPoint() const;
  BvGeVector3d AsVector() const;

 private:
  std::wstring m_name;
  Value m_value;
};
