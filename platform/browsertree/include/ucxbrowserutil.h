// The browser-objects library's icon ids of the browser states. Each id is the index of its image in
// the browser's global image list, whose first sixteen entries BRxGlobalManager makes at its start
// in this order.
#pragma once

class UCxBrowserUtil {
 public:
  static int WarningIcon() { return 0; }
  static int ErrorIcon() { return 1; }
  static int ActivePositionalVariationStateIcon() { return 2; }
  static int UnresolvedIcon() { return 3; }
  static int UpdateRequiredIcon() { return 4; }
  static int StretchyIcon() { return 5; }
  static int StretchyWarningIcon() { return 6; }
  static int StretchyErrorIcon() { return 7; }
  static int ContactSetIcon() { return 8; }
  static int SickActivePositionalVariationStateIcon() { return 9; }
  static int IndependentAdaptivityStateIcon() { return 10; }
  static int RefdDocNeedsUpdateIcon() { return 11; }
  static int CyclicIcon() { return 12; }
  static int ExcludeIcon() { return 13; }
  static int ATActiveInVisibleIcon() { return 14; }
  static int GreenCheckIcon() { return 15; }
};
