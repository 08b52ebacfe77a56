// A GUID value of the utilities library: 16 bytes, nil by default, totally ordered.
#pragma once

#include <windows.h>

#include <compare>
#include <cstring>
#include <string_view>

class UTxGUID {
 public:
  UTxGUID() : m_guid{} {}
  UTxGUID(const GUID& guid) : m_guid(guid) {}
  // The name-based id of a text (RFC 4122 version 5 over our own namespace and the text's UTF-16LE
  // bytes): one text gives one id on every target. It names things; it protects nothing.
  explicit UTxGUID(std::wstring_view text);

  const GUID& Guid() const { return m_guid; }
  operator const GUID&() const { return m_guid; }

  bool IsNil() const { return *this == UTxGUID(); }
  static UTxGUID Nil() { return UTxGUID(); }

  // Byte order, the same as QzGuidLess.
  friend std::strong_ordering operator<=>(const UTxGUID& a, const UTxGUID& b) {
    int c = std::memcmp(&a.m_guid, &b.m_guid, sizeof(GUID));
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
  }
  friend bool operator==(const UTxGUID& a, const UTxGUID& b) { return std::memcmp(&a.m_guid, &b.m_guid, sizeof(GUID)) == 0; }

 private:
  GUID m_guid;
};

static_assert(sizeof(UTxGUID) == 16);
