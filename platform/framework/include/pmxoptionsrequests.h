// The application-services option requests: sketch, part and assembly options. Each carries one
// optional member per value of its record, in the order its sender declares them; running one
// writes the members that are set into their areas (sketch, part, assembly, file and the display
// area's two sketch values) and logs "<class> member=value ..." to "framework.preferences".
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

// The part options: carriedSketchFlag and the three part choice flags (bits 0 to 2 of the sketch
// area's part choice word) go to the sketch area, the rest to the part area.
#define PMX_PART_OPTIONS_REQUEST(X)                                                                    \
  X(bool, carriedSketchFlag) X(bool, partChoiceA) X(bool, partChoiceB) X(bool, partChoiceC)            \
  X(bool, partOption1) X(bool, partOption2) X(bool, partOption7) X(uint32_t, partChoice2)              \
  X(uint32_t, partChoice3) X(bool, partOption3) X(bool, partOption6) X(bool, partOption4)              \
  X(bool, partOption5) X(bool, partOption8) X(bool, partOption10)

class PMxPartOptionsRequest : public FWxNoTxnRequest {
 public:
  // Fault point "PMxPartOptionsRequest.Create".
  static PMxPartOptionsRequest* Create();
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

#define PMX_REQUEST_MEMBER(type, member) std::optional<type> member;
  PMX_PART_OPTIONS_REQUEST(PMX_REQUEST_MEMBER)
#undef PMX_REQUEST_MEMBER

 private:
  PMxPartOptionsRequest() : FWxNoTxnRequest(2) {}
};

// The assembly options, flags 1 to 16 as the assembly options name them: flag1 is bit 0 of the
// assembly area's flag word, flag9 the file area's assemblyOption3, flag4 and flag5 the pair
// option1Off and option1On.
#define AMX_OPTIONS_REQUEST(X)                                                                          \
  X(bool, flag1) X(bool, flag2) X(bool, flag3) X(bool, flag4) X(bool, flag5) X(bool, flag6)             \
  X(bool, flag7) X(bool, flag8) X(bool, flag9) X(bool, flag10) X(bool, flag11) X(bool, flag12)          \
  X(bool, flag13) X(uint32_t, choice) X(bool, flag14) X(bool, showCompNamesAfterConstrName)             \
  X(bool, enableAssemblyLite) X(uint32_t, assemblyLiteMinimumDocCount) X(bool, flag15) X(bool, flag16)

class AMxOptionsRequest : public FWxNoTxnRequest {
 public:
  // Fault point "AMxOptionsRequest.Create". The argument is kept and logged as "(0)" or "(1)".
  static AMxOptionsRequest* Create(bool argument);
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();
  bool Argument() const { return m_argument; }

#define AMX_REQUEST_MEMBER(type, member) std::optional<type> member;
  AMX_OPTIONS_REQUEST(AMX_REQUEST_MEMBER)
#undef AMX_REQUEST_MEMBER

 private:
  explicit AMxOptionsRequest(bool argument) : FWxNoTxnRequest(2), m_argument(argument) {}
  bool m_argument;
};
