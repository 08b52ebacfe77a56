/*
 * Loads libraries through one module list shared by the process, so that a single call can free
 * them together, and hands out the preference store.
 */
#include "svxutil.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fwxpreferences.h"
#include "qzcontrol.h"
#include "utxloadedmodules.h"
#include "qztext.h"

namespace {

UTxLoadedModules& LoadedModules() {
  // Never destroyed: module exit processing frees through it.
  static UTxLoadedModules* loaded = new UTxLoadedModules("framework.libraries");
  return *loaded;
}

}  // namespace

HMODULE SVxUtil::AfxLoadLibrary(LPCWSTR path) { return LoadedModules().Load(path); }

void SVxUtil::AfxFreeLibraries() { LoadedModules().FreeAll(); }

FWxPreferences* SVxUtil::GetPreferences() {
  FWxPreferences& preferences = FWxPreferences::Store();
  // Callers must be ready for null, which an armed fault point gives.
  if (QzControl::ShouldFail("SVxUtil::GetPreferences")) return nullptr;
  return &preferences;
}
