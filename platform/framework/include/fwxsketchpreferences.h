// The sketch area of the preference store: the sketch, heads-up display and 3D sketch options, the
// sketch constraint options and the relax mode. Each persisted value is declared once:
// X(type, field, default, registry value).
#pragma once

#include <cstdint>

// flagWord: bit 25 and bit 29 are used. choice2Byte: 0 is the first state. choice3Value: 0, 1 or
// anything else. sketchOpacity: a fraction 0 to 1. partChoiceWord: bits 0 to 2 are the part
// options' three states. The constraint fields are FWxSketchConstraintOptions' twelve, in order.
#define FWX_SKETCH_PREFERENCES(X)                                          \
  X(uint32_t, flagWord, 0u, L"FlagWord")                                   \
  X(uint8_t, choice2Byte, 0, L"Choice2")                                   \
  X(bool, sketchOption1, false, L"Option1")                                \
  X(bool, sketchOption2, true, L"Option2")                                 \
  X(bool, sketchOption3, false, L"Option3")                                \
  X(bool, sketchOption4, true, L"Option4")                                 \
  X(bool, sketchOption5, false, L"Option5")                                \
  X(bool, sketchOption6, true, L"Option6")                                 \
  X(bool, sketchOption7, false, L"Option7")                                \
  X(bool, sketchOption8, true, L"Option8")                                 \
  X(bool, sketchOption9, false, L"Option9")                                \
  X(bool, sketchOption10, true, L"Option10")                               \
  X(bool, sketchOption11, false, L"Option11")                              \
  X(bool, sketchOption13, true, L"Option13")                               \
  X(bool, sketchOption14, false, L"Option14")                              \
  X(bool, sketchOption15, true, L"Option15")                               \
  X(bool, sketchOption16, false, L"Option16")                              \
  X(uint32_t, choice3Value, 0u, L"Choice3")                                \
  X(uint32_t, sketchPercent, 50u, L"Percent")                              \
  X(float, sketchOpacity, 0.5f, L"Opacity")                                \
  X(bool, hudOption1, true, L"HUDOption1")                                 \
  X(bool, hudOption2, false, L"HUDOption2")                                \
  X(bool, hudOption3, true, L"HUDOption3")                                 \
  X(bool, hudOption4, false, L"HUDOption4")                                \
  X(bool, hudOption5, true, L"HUDOption5")                                 \
  X(bool, hudOption6, false, L"HUDOption6")                                \
  X(uint32_t, partChoiceWord, 1u, L"PartChoiceWord")                       \
  X(bool, carriedFlag, false, L"CarriedFlag")                              \
  X(bool, relaxMode, false, L"RelaxMode")                                  \
  X(uint32_t, constraintBoolA, 1u, L"ConstraintA")                         \
  X(uint32_t, constraintBoolB, 0u, L"ConstraintB")                         \
  X(uint32_t, constraintBoolC, 1u, L"ConstraintC")                         \
  X(uint32_t, constraintSet1, 0x4000u, L"ConstraintSet1")                  \
  X(uint32_t, constraintBoolD, 0u, L"ConstraintD")                         \
  X(uint32_t, constraintBoolE, 1u, L"ConstraintE")                         \
  X(uint32_t, constraintBoolF, 0u, L"ConstraintF")                         \
  X(uint32_t, constraintBoolG, 1u, L"ConstraintG")                         \
  X(uint32_t, constraintBoolH, 0u, L"ConstraintH")                         \
  X(uint32_t, constraintBoolI, 1u, L"ConstraintI")                         \
  X(uint32_t, constraintSet2, 0x0001u, L"ConstraintSet2")                  \
  X(uint32_t, constraintBoolJ, 0u, L"ConstraintJ")

class FWxSketchPreferences {
 public:
#define FWX_SKETCH_FIELD(type, field, initial, name) type field = initial;
  FWX_SKETCH_PREFERENCES(FWX_SKETCH_FIELD)
#undef FWX_SKETCH_FIELD
  float SketchOpacity() const { return sketchOpacity; }
  bool GetRelaxMode() const { return relaxMode; }
};

// The framework's sketch constraint options: twelve 32-bit fields (Booleans A to C, bit set 1,
// Booleans D to I, bit set 2, Boolean J), empty when made.
class FWxSketchConstraintOptions {
 public:
  uint32_t boolA = 0, boolB = 0, boolC = 0, set1 = 0, boolD = 0, boolE = 0, boolF = 0, boolG = 0, boolH = 0,
           boolI = 0, set2 = 0, boolJ = 0;
  // The twelve from the sketch area of the store (SVxUtil::GetPreferences); unchanged without one.
  void InitFromPerferences();
  // The twelve into the sketch area.
  void ApplyTo(FWxSketchPreferences& sketch) const;
};
