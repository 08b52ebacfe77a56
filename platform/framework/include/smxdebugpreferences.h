// The graphics system's debug preferences: the level-of-detail values that override the saved ones.
#pragma once

#include <array>

class SMxDebugPreferences {
 public:
  static void SetOverrideSavedLODs(double a, double b, double c, double d);
  static std::array<double, 4> OverrideSavedLODs();
};
