// Holds back the drawing's dimension clean-up while one lives. Scopes nest; the clean-up is
// delayed while the depth is above 0. Main thread only.
#pragma once

class DUxDelayDimCleanup {
 public:
  DUxDelayDimCleanup();
  ~DUxDelayDimCleanup();
  DUxDelayDimCleanup(const DUxDelayDimCleanup&) = delete;
  DUxDelayDimCleanup& operator=(const DUxDelayDimCleanup&) = delete;

  static bool IsDelayed() { return Depth() > 0; }
  static int Depth();
};
