/*
 * Two requests that write sketch settings straight into the application's preferences: a set of
 * constraint options and the relax mode. They derive from the no-transaction request and ignore
 * the document they are given. Each is made through its Create, looks up the store when it runs,
 * and logs what it wrote to the preferences channel.
 */
#include "scxconstraintrequests.h"

#include <new>
#include <string>

#include "fwxoptionsrequests.h"
#include "fwxpreferences.h"
#include "fwxsketchpreferences.h"
#include "qzcontrol.h"
#include "svxutil.h"

namespace {

constexpr const char* kChannel = "framework.preferences";

CRuntimeClass g_classConstraints = {"SCxConstraintOptionsReq", sizeof(SCxConstraintOptionsReq), 0xFFFF, nullptr,
                                    &FWxNoTxnRequest::GetThisClass, nullptr};
CRuntimeClass g_classRelax = {"SCxRelaxModeReq", sizeof(SCxRelaxModeReq), 0xFFFF, nullptr,
                              &FWxNoTxnRequest::GetThisClass, nullptr};

// Logs the refusal itself, so a caller that gets null has just to return kNoStore.
FWxPreferences* RunStore(const char* name) {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  if (!preferences) QzControl::Log(kChannel, std::string(name) + " refused: no store");
  return preferences;
}

// The buffer is ample: "0x", at most eight digits and the terminator take 11 characters. 255 gives
// "0xFF".
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace

SCxConstraintOptionsReq* SCxConstraintOptionsReq::Create() {
  // The fault point gives null just as a failed allocation does, so callers must check the result
  // either way.
  if (QzControl::ShouldFail("SCxConstraintOptionsReq.Create")) return nullptr;
  return new (std::nothrow) SCxConstraintOptionsReq;
}
CRuntimeClass* SCxConstraintOptionsReq::GetThisClass() { return &g_classConstraints; }
CRuntimeClass* SCxConstraintOptionsReq::GetRuntimeClass() const { return GetThisClass(); }
UTxResult SCxConstraintOptionsReq::_Execute(FWxSceneDoc*) {
  FWxPreferences* preferences = RunStore("SCxConstraintOptionsReq");
  if (!preferences) return UTxResult(static_cast<int32_t>(FWxPreferenceErrors::kNoStore));
  std::string entry = "SCxConstraintOptionsReq";
  // Without options nothing is applied, yet the request still succeeds and logs its bare name.
  if (m_options) {
    m_options->ApplyTo(preferences->GetSketchPreferences());
    const FWxSketchConstraintOptions& o = *m_options;
    // Each flag prints as 0 or 1 in the order A to J, so boolA and boolC alone give "1010000000".
    entry += " booleans=" + std::to_string(o.boolA) + std::to_string(o.boolB) + std::to_string(o.boolC) +
             std::to_string(o.boolD) + std::to_string(o.boolE) + std::to_string(o.boolF) + std::to_string(o.boolG) +
             std::to_string(o.boolH) + std::to_string(o.boolI) + std::to_string(o.boolJ) + " set1=" + Hex(o.set1) +
             " set2=" + Hex(o.set2);
  }
  QzControl::Log(kChannel, entry);
  return UTxResult::Success();
}

SCxRelaxModeReq* SCxRelaxModeReq::Create(bool relax) {
  if (QzControl::ShouldFail("SCxRelaxModeReq.Create")) return nullptr;
  return new (std::nothrow) SCxRelaxModeReq(relax);
}
CRuntimeClass* SCxRelaxModeReq::GetThisClass() { return &g_classRelax; }
CRuntimeClass* SCxRelaxModeReq::GetRuntimeClass() const { return GetThisClass(); }
UTxResult SCxRelaxModeReq::_Execute(FWxSceneDoc*) {
  FWxPreferences* preferences = RunStore("SCxRelaxModeReq");
  if (!preferences) return UTxResult(static_cast<int32_t>(FWxPreferenceErrors::kNoStore));
  preferences->GetSketchPreferences().relaxMode = m_relax;
  QzControl::Log(kChannel, std::string("SCxRelaxModeReq relax=") + (m_relax ? "1" : "0"));
  return UTxResult::Success();
}
