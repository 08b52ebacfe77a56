/*
 * Applies a set of optional hardware settings in one request. _Execute reads the driver's current
 * values, lets Apply overwrite those whose request field is set, and hands just these back to
 * GRxDriverSettings. The two further settings are not passed to the driver settings: they live in
 * this file's globals, start at 0 and last as long as the process.
 */
#include "fwxhardwareoptions.h"

#include <new>
#include <string>

#include "fwxrequestfields.h"
#include "grxdriversettings.h"
#include "qzcontrol.h"

namespace {
CRuntimeClass g_classHardware = {"FWxHardwareOptionsRequest", sizeof(FWxHardwareOptionsRequest), 0xFFFF, nullptr,
                                 &FWxNoTxnRequest::GetThisClass, nullptr};
int32_t g_further1 = 0;
int32_t g_further2 = 0;
}  // namespace

FWxHardwareOptionsRequest* FWxHardwareOptionsRequest::Create() {
  if (QzControl::ShouldFail("FWxHardwareOptionsRequest.Create")) return nullptr;
  // A failed allocation gives null, as the simulated failure above does, so callers need one check
  // for both.
  return new (std::nothrow) FWxHardwareOptionsRequest;
}
CRuntimeClass* FWxHardwareOptionsRequest::GetThisClass() { return &g_classHardware; }
CRuntimeClass* FWxHardwareOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }

int32_t FWxHardwareOptionsRequest::FurtherSetting1() { return g_further1; }
int32_t FWxHardwareOptionsRequest::FurtherSetting2() { return g_further2; }

UTxResult FWxHardwareOptionsRequest::_Execute(FWxSceneDoc*) {
  using FWxRequestFields::Apply;
  // Apply writes into a variable, while the driver settings are reached through getters and
  // setters, hence these local copies.
  int32_t type = GRxDriverSettings::GetHardwareDriverType();
  int32_t feature = GRxDriverSettings::GetFeatureLevel();
  int32_t optimization = GRxDriverSettings::GetUserOptimizationLevel();
  std::string entry = "FWxHardwareOptionsRequest";
  Apply(driverType, type, "driverType", entry);
  Apply(featureLevel, feature, "featureLevel", entry);
  Apply(optimizationLevel, optimization, "optimizationLevel", entry);
  Apply(furtherSetting1, g_further1, "furtherSetting1", entry);
  Apply(furtherSetting2, g_further2, "furtherSetting2", entry);
  // An unset field skips its setter, so the driver is not given back a value that nobody asked to
  // change.
  if (driverType) GRxDriverSettings::SetHardwareDriverType(type);
  if (featureLevel) GRxDriverSettings::SetFeatureLevel(feature);
  if (optimizationLevel) GRxDriverSettings::SetUserOptimizationLevel(optimization);
  QzControl::Log("framework.preferences", entry);
  return UTxResult::Success();
}
