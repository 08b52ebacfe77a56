// Case-insensitive member names: one folding rule for hashing and comparing (ASCII directly,
// towlower beyond). Not a public header.
#pragma once

#include <windows.h>

#include <cwctype>

namespace QzNames {

inline OLECHAR Fold(OLECHAR c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<OLECHAR>(c + (L'a' - L'A')) : c;
  return static_cast<OLECHAR>(std::towlower(static_cast<wint_t>(c)));
}

// FNV-1a over the folded characters.
inline ULONG Hash(const OLECHAR* s) {
  ULONG h = 2166136261u;
  for (; *s; ++s) h = (h ^ static_cast<ULONG>(Fold(*s))) * 16777619u;
  return h;
}

inline bool Equal(const OLECHAR* a, const OLECHAR* b) {
  for (;; ++a, ++b) {
    if (*a == *b) {
      if (*a == 0) return true;
    } else if (Fold(*a) != Fold(*b)) {
      return false;
    }
  }
}

}  // namespace QzNames
