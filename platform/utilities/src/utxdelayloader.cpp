/*
 * Logs each delay-load notification with the loader's name and, for a loader set to load through
 * the utilities, supplies the module itself at the pre-load step.
 */
#include "utxdelayloader.h"

#include "qzcontrol.h"
#include "qztext.h"
#include "utxutil.h"

UTxDelayLoader::UTxDelayLoader(const char* name, bool loadThroughUtilities)
    : m_name(name ? name : ""), m_loadThroughUtilities(loadThroughUtilities) {}

UTxDelayLoader::~UTxDelayLoader() = default;

FARPROC MervilSharedDelayLoader::DelayLoadHook(unsigned dliNotify, PDelayLoadInfo pdli, UTxDelayLoader* loader) {
  if (!pdli || !loader) return nullptr;
  std::string entry = loader->Name() + " " + QzDelayLoad::NotificationName(dliNotify) + " " + (pdli->szDll ? pdli->szDll : "?");
  if (pdli->dlp.fImportByName && pdli->dlp.szProcName) entry += std::string(" ") + pdli->dlp.szProcName;
  QzControl::Log("delayload", entry);

  if (dliNotify == dliNotePreLoadLibrary && loader->LoadsThroughUtilities() && pdli->szDll) {
    std::wstring name = QzText::FromUtf8(pdli->szDll);
    // The module travels back as a FARPROC, the hook's one return type; null here makes
    // Import::Resolve try its own LoadLibraryW.
    return reinterpret_cast<FARPROC>(UTxUtil::LoadModule(name.c_str()));
  }
  return nullptr;
}
