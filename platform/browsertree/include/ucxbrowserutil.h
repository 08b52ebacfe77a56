// The browser-objects library's icon ids of the browser states (distinct values held as data).
#pragma once

class UCxBrowserUtil {
 public:
  static int WarningIcon() { return 20101; }
  static int ErrorIcon() { return 20102; }
  static int ActivePositionalVariationStateIcon() { return 20103; }
  static int UnresolvedIcon() { return 20104; }
  static int UpdateRequiredIcon() { return 20105; }
  static int StretchyIcon() { return 20106; }
  static int StretchyWarningIcon() { return 20107; }
  static int StretchyErrorIcon() { return 20108; }
  static int ContactSetIcon() { return 20109; }
  static int SickActivePositionalVariationStateIcon() { return 20110; }
  static int IndependentAdaptivityStateIcon() { return 20111; }
  static int RefdDocNeedsUpdateIcon() { return 20112; }
  static int CyclicIcon() { return 20113; }
  static int ExcludeIcon() { return 20114; }
  static int ATActiveInVisibleIcon() { return 20115; }
  static int GreenCheckIcon() { return 20116; }
};
