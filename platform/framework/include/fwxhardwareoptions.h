// The hardware options request: five optional integers. A run applies the driver type, the
// feature level and the optimization level that are set to the graphics driver's live settings
// and keeps the two further settings (readable below); it saves nothing. Logged to
// "framework.preferences" with the fields it carried.
#pragma once

#include <cstdint>
#include <optional>

#include "fwxchangerequest.h"

class FWxHardwareOptionsRequest : public FWxNoTxnRequest {
 public:
  // Fault point "FWxHardwareOptionsRequest.Create".
  static FWxHardwareOptionsRequest* Create();
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

  std::optional<int32_t> driverType;
  std::optional<int32_t> featureLevel;
  std::optional<int32_t> optimizationLevel;
  std::optional<int32_t> furtherSetting1;
  std::optional<int32_t> furtherSetting2;

  // The further settings the last run that carried them left (0 before any).
  static int32_t FurtherSetting1();
  static int32_t FurtherSetting2();

 private:
  FWxHardwareOptionsRequest() : FWxNoTxnRequest(2) {}
};
