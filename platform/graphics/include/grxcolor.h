// The graphics library's colour value: red, green and blue from 0.0 to 1.0, then the opacity.
// Selection sets, asset values and the display options share it.
#pragma once

struct GRxColor {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 1.0f;
  // The framework's comparison: channel by channel, exactly.
  bool operator==(const GRxColor&) const = default;
};
