/*
 * Copies the sketch constraint options from the preferences into an options object and back, one
 * field at a time. The two methods mirror each other, so a field added to one has to be added to
 * the other.
 */
#include "fwxsketchpreferences.h"

#include "fwxpreferences.h"
#include "svxutil.h"

void FWxSketchConstraintOptions::InitFromPerferences() {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  // Without preferences the options keep the values they already hold.
  if (!preferences) return;
  const FWxSketchPreferences& s = preferences->GetSketchPreferences();
  boolA = s.constraintBoolA, boolB = s.constraintBoolB, boolC = s.constraintBoolC, set1 = s.constraintSet1;
  boolD = s.constraintBoolD, boolE = s.constraintBoolE, boolF = s.constraintBoolF, boolG = s.constraintBoolG;
  boolH = s.constraintBoolH, boolI = s.constraintBoolI, set2 = s.constraintSet2, boolJ = s.constraintBoolJ;
}

// Changes only the constraint fields; the rest of the given preferences stays as it is.
void FWxSketchConstraintOptions::ApplyTo(FWxSketchPreferences& s) const {
  s.constraintBoolA = boolA, s.constraintBoolB = boolB, s.constraintBoolC = boolC, s.constraintSet1 = set1;
  s.constraintBoolD = boolD, s.constraintBoolE = boolE, s.constraintBoolF = boolF, s.constraintBoolG = boolG;
  s.constraintBoolH = boolH, s.constraintBoolI = boolI, s.constraintSet2 = set2, s.constraintBoolJ = boolJ;
}
