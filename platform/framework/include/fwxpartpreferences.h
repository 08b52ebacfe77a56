// The part area of the preference store: the part-modeling flags and the two choices of the part
// options. Each persisted value is declared once: X(type, field, default, registry value).
#pragma once

#include <cstdint>

// partChoice2 is 0 to 3 and partChoice3 0 to 2; a value loaded outside them stays as it was
// stored (the part options' getters refuse it). The part options' ninth flag is partOption8.
#define FWX_PART_PREFERENCES(X)                      \
  X(bool, partOption1, true, L"Option1")             \
  X(bool, partOption2, false, L"Option2")            \
  X(bool, partOption3, true, L"Option3")             \
  X(bool, partOption4, false, L"Option4")            \
  X(bool, partOption5, false, L"Option5")            \
  X(uint32_t, partChoice2, 0u, L"Choice2")           \
  X(uint32_t, partChoice3, 0u, L"Choice3")           \
  X(bool, partOption6, false, L"Option6")            \
  X(bool, partOption7, true, L"Option7")             \
  X(bool, partOption8, false, L"Option8")            \
  X(bool, partOption10, false, L"Option10")

class FWxPartPreferences {
 public:
#define FWX_PART_FIELD(type, field, initial, name) type field = initial;
  FWX_PART_PREFERENCES(FWX_PART_FIELD)
#undef FWX_PART_FIELD
};
