// The application-services option requests: sketch options (and, later, part and assembly
// options). Each carries one optional member per value of its record, in the order its sender
// declares them; running one writes the members that are set into the sketch area (and the
// display area's two sketch values) and logs "<class> member=value ..." to "framework.preferences".
// Refused while the store is absent.
#pragma once

#include <cstdint>
#include <optional>

#include "fwxchangerequest.h"

// X(type, member). The first two carry the store's own sense: sketchChoice1 is flag-word bit 25,
// sketchChoice2 is true for a non-zero choice byte; sketchOption12 is flag-word bit 29;
// sketchOpacity is a percent (stored as a fraction).
#define PMX_SKETCH_OPTIONS_REQUEST(X)                                                                   \
  X(bool, sketchChoice1) X(bool, sketchChoice2) X(bool, sketchOption7) X(bool, sketchOption1)           \
  X(bool, sketchOption5) X(bool, sketchOption6) X(bool, sketchOption3) X(bool, sketchOption4)           \
  X(bool, sketchOption8) X(bool, sketchOption16) X(bool, sketchOption2) X(bool, sketchOption14)         \
  X(bool, sketchOption15) X(bool, sketchOption13) X(bool, sketchOption11) X(bool, sketchOption9)        \
  X(bool, sketchOption10) X(bool, sketchOption12) X(bool, hudOption4) X(bool, hudOption5)               \
  X(bool, hudOption2) X(bool, hudOption6) X(bool, hudOption3) X(bool, hudOption1)                       \
  X(double, screenSpaceScale) X(bool, coincidentDotVisible) X(uint32_t, sketchChoice3)                  \
  X(uint32_t, sketchPercent) X(int32_t, sketchOpacity)

class PMxSketchOptionsRequest : public FWxNoTxnRequest {
 public:
  // Fault point "PMxSketchOptionsRequest.Create".
  static PMxSketchOptionsRequest* Create();
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

#define PMX_REQUEST_MEMBER(type, member) std::optional<type> member;
  PMX_SKETCH_OPTIONS_REQUEST(PMX_REQUEST_MEMBER)
#undef PMX_REQUEST_MEMBER

 private:
  PMxSketchOptionsRequest() : FWxNoTxnRequest(2) {}
};
