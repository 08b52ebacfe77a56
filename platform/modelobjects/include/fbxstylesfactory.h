// The styles factory of the modeling library: here, the material library manager's cache, which
// a change of project leaves stale.
#pragma once

class FBxStylesFactory {
 public:
  // The material libraries are to be read again at their next use. Logged to "modelobjects" as
  // "ResetVelumLibManagerAllLoaded".
  static void ResetVelumLibManagerAllLoaded();
};
