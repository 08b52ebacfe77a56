// Framework-wide operations.
#pragma once

class FWx {
 public:
  // Runs the work the framework holds back after a redo. Logged to "framework".
  static void DeferredPostRedo();
};
