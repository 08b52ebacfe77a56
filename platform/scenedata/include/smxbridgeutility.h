// What the graphics bridge of the scene data finds the machine supports. Headless, neither is
// there: the settings "SMxBridgeUtility.SupportDX12" and "SMxBridgeUtility.HydraSupported" ("1")
// stand for a machine that has them.
#pragma once

class SMxBridgeUtility {
 public:
  static bool CheckSupportDX12();
  static bool IsHydraSupported();
};
