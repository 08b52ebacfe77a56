/*
 * Keeps one process-wide record of whether the styles count as loaded. Unload clears the flag, and
 * the next EnsureLoaded sets it again and answers true; further calls answer false until another
 * Unload.
 */
#include "fbxglobalstylesmanager.h"

#include "qzcontrol.h"

namespace {
// Main thread only, as the framework's styles are.
struct Styles {
  bool loaded = false;
  int unloads = 0;
  int loads = 0;
};
Styles& TheStyles() {
  static Styles styles;
  return styles;
}
}  // namespace

// Counts and logs even when nothing is loaded, so unloads can exceed loads.
void FBxGlobalStylesManager::Unload() {
  Styles& s = TheStyles();
  s.loaded = false;
  ++s.unloads;
  QzControl::Log("styles", "Unload");
}

bool FBxGlobalStylesManager::EnsureLoaded() {
  Styles& s = TheStyles();
  if (s.loaded) return false;
  s.loaded = true;
  ++s.loads;
  QzControl::Log("styles", "Load");
  return true;
}

bool FBxGlobalStylesManager::IsLoaded() { return TheStyles().loaded; }
int FBxGlobalStylesManager::UnloadCount() { return TheStyles().unloads; }
int FBxGlobalStylesManager::LoadCount() { return TheStyles().loads; }
