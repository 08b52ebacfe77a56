// The graphics driver's settings of the process, and the start of the 2D-format kit.
//
// Levels live in the process from start to exit: the feature level starts at 1, the graphics
// system's support level at 0. Each change is logged to "graphics" ("SetFeatureLevel <n>",
// "SetMurlSupport <n>").
#pragma once

class GRxDriverSettings {
 public:
  static int GetFeatureLevel();
  static void SetFeatureLevel(int level);
  static int GetMurlSupport();
  static void SetMurlSupport(int level);
};

// Starts the 2D-format kit; false when it does not start. Every call is a start of its own
// (counted: QzControl::CallCount("InitializeGzdRealKit")) and the fault point of that name (an
// armed call fails). Logged to "graphics" as "InitializeGzdRealKit" or "InitializeGzdRealKit failed".
bool InitializeGzdRealKit();
