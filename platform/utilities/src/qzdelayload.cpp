/*
 * Resolves one imported function on first use and stores its address in the caller's slot, letting
 * a notify hook and a failure hook step in along the way. One DelayLoadInfo record travels through
 * the whole sequence and is updated as the module and the function become known, so a hook sees
 * the state reached so far. The module found stays in the Import, so a later lookup through it
 * skips the load stage.
 */
#include "qzdelayload.h"

#include <string>

#include "qztext.h"

namespace QzDelayLoad {

// The order of the Windows delay-load helper: start, pre-load (a hook may supply the module),
// load, failure hook, pre-GetProcAddress (a hook may supply the function), lookup, failure hook,
// end. A hook answering at the start bypasses everything else.
HRESULT Import::Resolve(const char* procName, FARPROC* slot) {
  if (!slot || !procName) return E_POINTER;
  // A filled slot is already resolved, so neither hook hears of it again.
  if (*slot) return S_OK;

  PfnDliHook notify = m_hooks ? m_hooks->notify : nullptr;
  PfnDliHook failure = m_hooks ? m_hooks->failure : nullptr;

  DelayLoadInfo dli = {};
  dli.cb = sizeof dli;
  dli.pidd = nullptr;
  dli.ppfn = slot;
  dli.szDll = m_dllName;
  dli.dlp.fImportByName = TRUE;
  dli.dlp.szProcName = procName;
  dli.hmodCur = m_module;

  FARPROC pfn = notify ? notify(dliStartProcessing, &dli) : nullptr;
  if (!pfn) {
    if (!m_module) {
      HMODULE module = notify ? reinterpret_cast<HMODULE>(notify(dliNotePreLoadLibrary, &dli)) : nullptr;
      if (!module) {
        std::wstring name = QzText::FromUtf8(m_dllName ? m_dllName : "");
        module = LoadLibraryW(name.c_str());
      }
      if (!module) {
        // Only the failure hook sees the system's own code, with 0 replaced so that the record
        // names a cause; the caller gets ERROR_MOD_NOT_FOUND in either case.
        dli.dwLastError = GetLastError();
        if (!dli.dwLastError) dli.dwLastError = ERROR_MOD_NOT_FOUND;
        if (failure) module = reinterpret_cast<HMODULE>(failure(dliFailLoadLib, &dli));
        if (!module) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
      }
      m_module = module;
      dli.hmodCur = module;
    }
    pfn = notify ? notify(dliNotePreGetProcAddress, &dli) : nullptr;
    if (!pfn) pfn = GetProcAddress(m_module, procName);
    if (!pfn) {
      dli.dwLastError = GetLastError();
      if (!dli.dwLastError) dli.dwLastError = ERROR_PROC_NOT_FOUND;
      if (failure) pfn = failure(dliFailGetProc, &dli);
      if (!pfn) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
  }
  *slot = pfn;
  // m_module can still be null here, when the start hook supplied the function and the load stage
  // was skipped.
  dli.pfnCur = pfn;
  if (notify) notify(dliNoteEndProcessing, &dli);
  return S_OK;
}

const char* NotificationName(unsigned dliNotify) {
  switch (dliNotify) {
    case dliStartProcessing: return "dliStartProcessing";
    case dliNotePreLoadLibrary: return "dliNotePreLoadLibrary";
    case dliNotePreGetProcAddress: return "dliNotePreGetProcAddress";
    case dliFailLoadLib: return "dliFailLoadLib";
    case dliFailGetProc: return "dliFailGetProc";
    case dliNoteEndProcessing: return "dliNoteEndProcessing";
    default: return "?";
  }
}

}  // namespace QzDelayLoad
