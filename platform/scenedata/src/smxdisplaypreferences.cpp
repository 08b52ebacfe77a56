#include "smxdisplaypreferences.h"

#include <cstdio>
#include <string>

#include "qzcontrol.h"

namespace {

std::vector<std::wstring>& ValidFonts() {
  static std::vector<std::wstring>* fonts =
      new std::vector<std::wstring>{L"Arial", L"Segoe UI", L"Tahoma", L"Verdana"};  // lives as long as the process
  return *fonts;
}

}  // namespace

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

void SMxDisplayPreferences::SetTrackSelection(bool on) {
  trackSelection = on;
  QzControl::Log("scenedata", on ? "SetTrackSelection 1" : "SetTrackSelection 0");
}

void SMxDisplayPreferences::GetValidApplicationFonts(std::set<std::wstring>& fonts) const {
  // The set then holds the fonts valid now: one no longer valid does not stay from an earlier call.
  fonts = std::set<std::wstring>(ValidFonts().begin(), ValidFonts().end());
}

void SMxDisplayPreferences::SetValidApplicationFonts(const std::vector<std::wstring>& fonts) { ValidFonts() = fonts; }
