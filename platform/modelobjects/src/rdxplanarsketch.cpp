#include "rdxplanarsketch.h"

#include "qzcontrol.h"

namespace {
bool g_solveNoOp = false;
}  // namespace

bool RDxPlanarSketch::IsSolveNoOp() { return g_solveNoOp; }

void RDxPlanarSketch::MakeSolveNoOp(bool noOp) {
  // A test that changed the switch leaves the next one a process as it starts.
  static const bool reset = (QzControl::AddStateReset([] { g_solveNoOp = false; }), true);
  (void)reset;
  g_solveNoOp = noOp;
  QzControl::Log("modelobjects", noOp ? "MakeSolveNoOp 1" : "MakeSolveNoOp 0");
}
