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
constexpr uint32_t kChoice1Bit = 1u << 25;
constexpr uint32_t kOption12Bit = 1u << 29;

CRuntimeClass g_classSketch = {"PMxSketchOptionsRequest", sizeof(PMxSketchOptionsRequest), 0xFFFF, nullptr,
                               &FWxNoTxnRequest::GetThisClass, nullptr};

void SetBit(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// The fraction of a percent that reads back as that percent (the fraction times 100 as a float,
// truncated): 53 / 100 as a float times 100 is 52.99..., so such a fraction takes the next float up.
float OpacityFraction(int32_t percent) {
  float fraction = static_cast<float>(percent) / 100.0f;
  if (static_cast<int32_t>(fraction * 100.0f) < percent) fraction = std::nextafter(fraction, 2.0f);
  return fraction;
}

}  // namespace

PMxSketchOptionsRequest* PMxSketchOptionsRequest::Create() {
  if (QzControl::ShouldFail("PMxSketchOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) PMxSketchOptionsRequest;
}
CRuntimeClass* PMxSketchOptionsRequest::GetThisClass() { return &g_classSketch; }
CRuntimeClass* PMxSketchOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }

UTxResult PMxSketchOptionsRequest::_Execute(FWxSceneDoc*) {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  if (!preferences) {
    QzControl::Log(kChannel, "PMxSketchOptionsRequest refused: no store");
    return UTxResult(static_cast<int32_t>(FWxPreferenceErrors::kNoStore));
  }
  FWxSketchPreferences& sketch = preferences->GetSketchPreferences();
  SMxDisplayPreferences& display = preferences->GetDisplayPreferences();
  std::string entry = "PMxSketchOptionsRequest";
#define PMX_LOG(type, member) \
  if (member) entry += std::string(" " #member "=") + FWxRequestFields::Text(*member);
  PMX_SKETCH_OPTIONS_REQUEST(PMX_LOG)
#undef PMX_LOG
  if (sketchChoice1) SetBit(sketch.flagWord, kChoice1Bit, *sketchChoice1);
  if (sketchOption12) SetBit(sketch.flagWord, kOption12Bit, *sketchOption12);
  if (sketchChoice2) sketch.choice2Byte = *sketchChoice2 ? 1 : 0;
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
  if (sketchOpacity) sketch.sketchOpacity = OpacityFraction(*sketchOpacity);
  if (screenSpaceScale) display.sketchScreenSpaceScale = *screenSpaceScale;
  if (coincidentDotVisible) display.coincidentDotVis = *coincidentDotVisible;
  QzControl::Log(kChannel, entry);
  return UTxResult::Success();
}
