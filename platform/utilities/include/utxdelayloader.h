// The shared delay-load hook of the product's libraries and the named loader each library keeps.
#pragma once

#include <string>

#include "qzdelayload.h"

// A library's delay loader. When it loads through the utilities, the libraries it brings in are
// loaded by UTxUtil::LoadModule and so freed by UTxUtil::FreeLibraries at the library's exit.
class UTxDelayLoader {
 public:
  UTxDelayLoader(const char* name, bool loadThroughUtilities);
  ~UTxDelayLoader();
  UTxDelayLoader(const UTxDelayLoader&) = delete;
  UTxDelayLoader& operator=(const UTxDelayLoader&) = delete;

  const std::string& Name() const { return m_name; }
  bool LoadsThroughUtilities() const { return m_loadThroughUtilities; }

 private:
  std::string m_name;
  bool m_loadThroughUtilities;
};

class MervilSharedDelayLoader {
 public:
  // Handles one notification for a library's loader. Logs "<loader> <notification> <dll> <proc>"
  // to "delayload". At dliNotePreLoadLibrary a loader that loads through the utilities supplies
  // the module; every other notification gets null (the runtime's default handling).
  static FARPROC DelayLoadHook(unsigned dliNotify, PDelayLoadInfo pdli, UTxDelayLoader* loader);
};
