// Held while the framework closes every open document at once (the document manager's close-all):
// ClosingAllOpenDbs is true for its life (nesting).
#pragma once

class UFRxMultiDocCloserAllDbs {
 public:
  UFRxMultiDocCloserAllDbs() { ++Depth(); }
  ~UFRxMultiDocCloserAllDbs() { --Depth(); }
  UFRxMultiDocCloserAllDbs(const UFRxMultiDocCloserAllDbs&) = delete;
  UFRxMultiDocCloserAllDbs& operator=(const UFRxMultiDocCloserAllDbs&) = delete;

  static bool ClosingAllOpenDbs() { return Depth() > 0; }

 private:
  static int& Depth() {
    static int depth = 0;  // main thread only
    return depth;
  }
};
