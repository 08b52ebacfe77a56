/*
 * Carries sketch, part and assembly option changes into the preference store. Each request holds
 * optional members, and only those that are set are written, so a request can change one option
 * and leave the rest alone. An _Execute first gets the store, or returns the no-store error before
 * touching anything, then builds its log text, copies the members and logs once. Some options land
 * in bits of a shared word or in another preference group than the request's name suggests, so the
 * target of each line matters.
 */
#include "pmxoptionsrequests.h"

#include <cmath>
#include <new>
#include <string>

#include "fwxoptionsrequests.h"
#include "fwxpreferences.h"
#include "fwxrequestfields.h"
#include "fwxsketchpreferences.h"
#include "qzcontrol.h"
#include "smxdisplaypreferences.h"
#include "svxutil.h"

namespace {

constexpr const char* kChannel = "framework.preferences";
// Bits 25 and 29 are 0x02000000 and 0x20000000 in the sketch flag word; sketchChoice1 and
// sketchOption12 have no field of their own in this copy step.
constexpr uint32_t kChoice1Bit = 1u << 25;
constexpr uint32_t kOption12Bit = 1u << 29;

CRuntimeClass g_classSketch = {"PMxSketchOptionsRequest", sizeof(PMxSketchOptionsRequest), 0xFFFF, nullptr,
                               &FWxNoTxnRequest::GetThisClass, nullptr};

CRuntimeClass g_classPart = {"PMxPartOptionsRequest", sizeof(PMxPartOptionsRequest), 0xFFFF, nullptr,
                              &FWxNoTxnRequest::GetThisClass, nullptr};
CRuntimeClass g_classAssembly = {"AMxOptionsRequest", sizeof(AMxOptionsRequest), 0xFFFF, nullptr,
                                 &FWxNoTxnRequest::GetThisClass, nullptr};

// Changes the given bit and keeps the others: word 5 with bit 4 turned off becomes 1, and turned
// on again becomes 5.
void SetBit(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// The fraction of a percent that reads back as that percent (the fraction times 100 as a float,
// truncated): 53 / 100 as a float times 100 is 52.99..., so such a fraction takes the next float up.
float OpacityFraction(int32_t percent) {
  float fraction = static_cast<float>(percent) / 100.0f;
  // The 2.0f only gives the direction, upward. 50 becomes exactly 0.5, reads back as 50 and takes
  // no step.
  if (static_cast<int32_t>(fraction * 100.0f) < percent) fraction = std::nextafter(fraction, 2.0f);
  return fraction;
}

// Null means the refusal is already logged under the request's name; the caller only has to return
// NoStore().
FWxPreferences* RunnableStore(const char* name) {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  if (!preferences) QzControl::Log(kChannel, std::string(name) + " refused: no store");
  return preferences;
}

UTxResult NoStore() { return UTxResult(static_cast<int32_t>(FWxPreferenceErrors::kNoStore)); }

// An unset member leaves the field as it was, which is different from a member set to false or
// zero.
template <class T>
void Copy(const std::optional<T>& member, T& field) {
  if (member) field = *member;
}

}  // namespace

// A member that is set, into the run's log entry.
#define PMX_LOG(type, member) \
  if (member) entry += std::string(" " #member "=") + FWxRequestFields::Text(*member);

// Null on a forced failure or when memory runs out, so the result has to be checked before members
// are set.
PMxSketchOptionsRequest* PMxSketchOptionsRequest::Create() {
  if (QzControl::ShouldFail("PMxSketchOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) PMxSketchOptionsRequest;
}
CRuntimeClass* PMxSketchOptionsRequest::GetThisClass() { return &g_classSketch; }
CRuntimeClass* PMxSketchOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }

UTxResult PMxSketchOptionsRequest::_Execute(FWxSceneDoc*) {
  FWxPreferences* preferences = RunnableStore("PMxSketchOptionsRequest");
  if (!preferences) return NoStore();
  FWxSketchPreferences& sketch = preferences->GetSketchPreferences();
  SMxDisplayPreferences& display = preferences->GetDisplayPreferences();
  std::string entry = "PMxSketchOptionsRequest";
  // The list macro applies PMX_LOG to its members, so a new member in the list is logged without a
  // change here. Storing is separate: the member also needs its own line below, or it would be
  // logged and not kept.
  PMX_SKETCH_OPTIONS_REQUEST(PMX_LOG)
  if (sketchChoice1) SetBit(sketch.flagWord, kChoice1Bit, *sketchChoice1);
  if (sketchOption12) SetBit(sketch.flagWord, kOption12Bit, *sketchOption12);
  // Stored as a byte of 1 or 0, not as a bit of flagWord.
  if (sketchChoice2) sketch.choice2Byte = *sketchChoice2 ? 1 : 0;
// Works only for members that have the same name in the request and in the sketch preferences;
// those with another name, type or target are written by hand around it.
#define PMX_COPY(member) \
  if (member) sketch.member = *member;
  PMX_COPY(sketchOption1) PMX_COPY(sketchOption2) PMX_COPY(sketchOption3) PMX_COPY(sketchOption4)
  PMX_COPY(sketchOption5) PMX_COPY(sketchOption6) PMX_COPY(sketchOption7) PMX_COPY(sketchOption8)
  PMX_COPY(sketchOption9) PMX_COPY(sketchOption10) PMX_COPY(sketchOption11) PMX_COPY(sketchOption13)
  PMX_COPY(sketchOption14) PMX_COPY(sketchOption15) PMX_COPY(sketchOption16) PMX_COPY(hudOption1)
  PMX_COPY(hudOption2) PMX_COPY(hudOption3) PMX_COPY(hudOption4) PMX_COPY(hudOption5) PMX_COPY(hudOption6)
  PMX_COPY(sketchPercent)
#undef PMX_COPY
  if (sketchChoice3) sketch.choice3Value = *sketchChoice3;
  // The request has a whole percent and the store a fraction, rounded so that converting back
  // gives the same percent.
  if (sketchOpacity) sketch.sketchOpacity = OpacityFraction(*sketchOpacity);
  // This value and the next go to the display preferences, although they arrive with the sketch
  // request.
  if (screenSpaceScale) display.sketchScreenSpaceScale = *screenSpaceScale;
  if (coincidentDotVisible) display.coincidentDotVis = *coincidentDotVisible;
  QzControl::Log(kChannel, entry);
  return UTxResult::Success();
}

PMxPartOptionsRequest* PMxPartOptionsRequest::Create() {
  if (QzControl::ShouldFail("PMxPartOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) PMxPartOptionsRequest;
}
CRuntimeClass* PMxPartOptionsRequest::GetThisClass() { return &g_classPart; }
CRuntimeClass* PMxPartOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }

// Writes to two groups: the carried flag and choices A to C go to the sketch preferences, the
// remaining members to the part preferences.
UTxResult PMxPartOptionsRequest::_Execute(FWxSceneDoc*) {
  FWxPreferences* preferences = RunnableStore("PMxPartOptionsRequest");
  if (!preferences) return NoStore();
  FWxSketchPreferences& sketch = preferences->GetSketchPreferences();
  FWxPartPreferences& part = preferences->GetPartPreferences();
  std::string entry = "PMxPartOptionsRequest";
  PMX_PART_OPTIONS_REQUEST(PMX_LOG)
  Copy(carriedSketchFlag, sketch.carriedFlag);
  // Choices A, B and C take bits 0, 1 and 2 of one word. With A and C on and B off, starting from
  // 0, the word is 5.
  if (partChoiceA) SetBit(sketch.partChoiceWord, 1u << 0, *partChoiceA);
  if (partChoiceB) SetBit(sketch.partChoiceWord, 1u << 1, *partChoiceB);
  if (partChoiceC) SetBit(sketch.partChoiceWord, 1u << 2, *partChoiceC);
// Defined anew after the #undef above, now with the part preferences as target; the names must
// match there too.
#define PMX_COPY(member) Copy(member, part.member);
  PMX_COPY(partOption1) PMX_COPY(partOption2) PMX_COPY(partOption3) PMX_COPY(partOption4) PMX_COPY(partOption5)
  PMX_COPY(partOption6) PMX_COPY(partOption7) PMX_COPY(partOption8) PMX_COPY(partOption10) PMX_COPY(partChoice2)
  PMX_COPY(partChoice3)
#undef PMX_COPY
  QzControl::Log(kChannel, entry);
  return UTxResult::Success();
}

AMxOptionsRequest* AMxOptionsRequest::Create(bool argument) {
  if (QzControl::ShouldFail("AMxOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) AMxOptionsRequest(argument);
}
CRuntimeClass* AMxOptionsRequest::GetThisClass() { return &g_classAssembly; }
CRuntimeClass* AMxOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }

// The constructor argument has no effect on what is stored here; it only appears in the log as 1
// or 0.
UTxResult AMxOptionsRequest::_Execute(FWxSceneDoc*) {
  FWxPreferences* preferences = RunnableStore("AMxOptionsRequest");
  if (!preferences) return NoStore();
  FWxAssemblyPreferences& a = *preferences->GetAssemblyPreferences();
  std::string entry = std::string("AMxOptionsRequest(") + (m_argument ? "1" : "0") + ")";
  AMX_OPTIONS_REQUEST(PMX_LOG)
  if (flag1) SetBit(a.flagWord, 1u << 0, *flag1);
  // The flag numbers do not follow the option numbers, flag2 being assemblyOption8 and flag3
  // assemblyOption7, so check each pair when adding or moving one.
  Copy(flag2, a.assemblyOption8);
  Copy(flag3, a.assemblyOption7);
  // Off and on are two separate fields. Setting one does not clear the other, so a caller that
  // switches the option has to set both flag4 and flag5.
  Copy(flag4, a.option1Off);
  Copy(flag5, a.option1On);
  Copy(flag6, a.assemblyOption4);
  Copy(flag7, a.assemblyOption9);
  Copy(flag8, a.assemblyOption13);
  // The one flag that goes to the file preferences instead of the assembly group.
  Copy(flag9, preferences->file.assemblyOption3);
  Copy(flag10, a.assemblyOption5);
  Copy(flag11, a.assemblyOption6);
  Copy(flag12, a.assemblyOption10);
  Copy(flag13, a.assemblyOption11);
  Copy(choice, a.assemblyChoice);
  Copy(flag14, a.assemblyOption12);
  Copy(showCompNamesAfterConstrName, a.showCompNamesAfterConstrName);
  Copy(enableAssemblyLite, a.enableAssemblyLite);
  Copy(assemblyLiteMinimumDocCount, a.assemblyLiteMinimumDocCount);
  Copy(flag15, a.assemblyOption14);
  Copy(flag16, a.assemblyOption15);
  QzControl::Log(kChannel, entry);
  return UTxResult::Success();
}
