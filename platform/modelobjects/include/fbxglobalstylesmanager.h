// The process's cache of global styles. Unload drops the cache (the active project, which the styles
// come from, changed); the next use loads it again.
#pragma once

class FBxGlobalStylesManager {
 public:
  // Drops the cache. Counted, and logged to "styles" as "Unload".
  static void Unload();
  // Loads the cache when it is not loaded (logged to "styles" as "Load"); true when it was loaded now.
  static bool EnsureLoaded();

  static bool IsLoaded();
  static int UnloadCount();
  static int LoadCount();
};
