// The display preferences: the display area of the framework's preference store. One block per
// process, never freed; the store reloads and saves its declared values in place.
#pragma once

#include <cstdint>

// The persisted values of the area, each declared once: X(type, field, default, registry value).
// The store makes the fields, their registry values and their load and save from this list.
#define SMX_DISPLAY_PREFERENCES(X) X(uint32_t, activeDisplayStyles, 0u, L"ActiveDisplayStyles")

class SMxDisplayPreferences {
 public:
  // The process's block; null while the fault point "SMxDisplayPreferences::GetDisplayPreferences"
  // is armed (tests make it absent that way).
  static SMxDisplayPreferences* GetDisplayPreferences();
  // The block itself, for the store that holds it (no fault point).
  static SMxDisplayPreferences& Block();

  // Display styles are bits: a style is on when all of its bits are; 0 is never on.
  bool IsActiveDisplayStyleOn(uint32_t style) const { return style != 0 && (activeDisplayStyles & style) == style; }
  // Logged to "scenedata" as "SetActiveDisplayStyle <style hex> <0|1>".
  void SetActiveDisplayStyle(uint32_t style, bool on);

  void Reset() { *this = SMxDisplayPreferences(); }

#define SMX_DISPLAY_FIELD(type, field, initial, name) type field = initial;
  SMX_DISPLAY_PREFERENCES(SMX_DISPLAY_FIELD)
#undef SMX_DISPLAY_FIELD
};
