// The framework's application-events lock: held (nesting) while the framework must not deliver
// the application's held-back events, such as during its own document bookkeeping.
#pragma once

class FWxAppEventsLock {
 public:
  FWxAppEventsLock() { ++Depth(); }
  ~FWxAppEventsLock() { --Depth(); }
  FWxAppEventsLock(const FWxAppEventsLock&) = delete;
  FWxAppEventsLock& operator=(const FWxAppEventsLock&) = delete;

  static bool IsLocked() { return Depth() > 0; }

 private:
  static int& Depth() {
    static int depth = 0;  // main thread only
    return depth;
  }
};
