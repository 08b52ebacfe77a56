// The planar sketch solver's no-operation switch: one per process, not persisted. Changes are
// logged to "modelobjects" as "MakeSolveNoOp <0|1>".
#pragma once

class RDxPlanarSketch {
 public:
  static bool IsSolveNoOp();
  static void MakeSolveNoOp(bool noOp);
};
