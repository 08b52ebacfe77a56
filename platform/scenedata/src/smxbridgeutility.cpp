/*
 * Two feature switches read from QzControl settings, each on only for the text "1".
 */
#include "smxbridgeutility.h"

#include "qzcontrol.h"

bool SMxBridgeUtility::CheckSupportDX12() { return QzControl::Setting("SMxBridgeUtility.SupportDX12", "0") == "1"; }

bool SMxBridgeUtility::IsHydraSupported() {
  return QzControl::Setting("SMxBridgeUtility.HydraSupported", "0") == "1";
}
