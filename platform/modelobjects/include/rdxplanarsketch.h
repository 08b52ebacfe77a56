// A planar sketch of the model (a model-data object with a flag word), and the sketch solver's
// no-operation switch: one per process, not persisted, changes logged to "modelobjects" as
// "MakeSolveNoOp <0|1>".
#pragma once

#include "fbxmodel.h"

class RDxPlanarSketch : public RDxObject {
 public:
  // The instances of a sketch with this flag start a sketch occurrence path of their own: the
  // blocks they are seen through end there.
  static constexpr ULONG kStartsOccurrencePath = 0x01000000;  // bit 24

  ULONG Flags() const { return m_flags; }

  static bool IsSolveNoOp();
  static void MakeSolveNoOp(bool noOp);

 private:
  friend class FBxModel;
  RDxPlanarSketch(FBxModel* model, ULONG flags, std::wstring name)
      : RDxObject(model, RDxObjectKind::PlanarSketch, std::move(name), 0), m_flags(flags) {}
  ULONG m_flags;
};
