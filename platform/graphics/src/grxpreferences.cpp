#include "grxpreferences.h"

#include "qzcontrol.h"

GRxDisplayPreferences* GRxPreferences::GetDisplayPreferences() {
  static GRxDisplayPreferences* block = new GRxDisplayPreferences;  // lives as long as the process
  if (QzControl::ShouldFail("GRxPreferences::GetDisplayPreferences")) return nullptr;
  return block;
}
