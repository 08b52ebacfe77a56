// The graphics library's preference store and its display-preference block.
#pragma once

// The graphics display preferences. The layer only needs to know the block is there.
class GRxDisplayPreferences {
 public:
  GRxDisplayPreferences() = default;
  GRxDisplayPreferences(const GRxDisplayPreferences&) = delete;
  GRxDisplayPreferences& operator=(const GRxDisplayPreferences&) = delete;
};

class GRxPreferences {
 public:
  // The process's block (never freed); null while the fault point
  // "GRxPreferences::GetDisplayPreferences" is armed.
  static GRxDisplayPreferences* GetDisplayPreferences();
};
