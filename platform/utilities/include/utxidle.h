// The idle point of the framework's main loop: handlers register when made and leave when
// destroyed; RunIdle calls each registered handler's OnIdle over a snapshot taken first (a handler
// made or destroyed meanwhile is not called). The interactive host runs it when its message queue
// is empty; headless, tests and examples call it.
#pragma once

class UTxIdle {
 public:
  UTxIdle();
  virtual ~UTxIdle();
  UTxIdle(const UTxIdle&) = delete;
  UTxIdle& operator=(const UTxIdle&) = delete;

  // The answer is the handler's own (whether it wants more idle time); RunIdle does not use it.
  virtual bool OnIdle() = 0;

  static void RunIdle();
};
