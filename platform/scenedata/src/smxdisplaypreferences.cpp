#include "smxdisplaypreferences.h"

#include <cstdio>
#include <string>

#include "qzcontrol.h"

SMxDisplayPreferences& SMxDisplayPreferences::Block() {
  static SMxDisplayPreferences* block = new SMxDisplayPreferences;  // lives as long as the process
  return *block;
}

SMxDisplayPreferences* SMxDisplayPreferences::GetDisplayPreferences() {
  if (QzControl::ShouldFail("SMxDisplayPreferences::GetDisplayPreferences")) return nullptr;
  return &Block();
}

void SMxDisplayPreferences::SetActiveDisplayStyle(uint32_t style, bool on) {
  if (on)
    activeDisplayStyles |= style;
  else
    activeDisplayStyles &= ~style;
  if (QzControl::Logging()) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "SetActiveDisplayStyle 0x%X %d", style, on ? 1 : 0);
    QzControl::Log("scenedata", entry);
  }
}
