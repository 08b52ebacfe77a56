// Loading a library on the first use of one of its functions, with the delay-load notification
// hooks of the Windows runtime: the same notification codes, the same DelayLoadInfo record and the
// same order of notifications, on both targets.
//
// A module keeps one QzDelayLoad::Hooks (its notification hook and its failure hook) and one
// QzDelayLoad::Import per library it loads on demand; each function it calls through an Import has
// its own slot (a QzDelayLoad::Function), resolved on the first call and answered from then on.
// Failures are results, never faults: HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) or (ERROR_PROC_NOT_FOUND).
#pragma once

#include <windows.h>

#if defined(_WIN32)
#include <delayimp.h>
#else
typedef DWORD RVA;

typedef struct ImgDelayDescr {
  DWORD grAttrs;
  RVA rvaDLLName;
  RVA rvaHmod;
  RVA rvaIAT;
  RVA rvaINT;
  RVA rvaBoundIAT;
  RVA rvaUnloadIAT;
  DWORD dwTimeStamp;
} ImgDelayDescr, *PImgDelayDescr;
typedef const ImgDelayDescr* PCImgDelayDescr;

enum {
  dliStartProcessing,
  dliNoteStartProcessing = dliStartProcessing,
  dliNotePreLoadLibrary,
  dliNotePreGetProcAddress,
  dliFailLoadLib,
  dliFailGetProc,
  dliNoteEndProcessing,
};

typedef struct DelayLoadProc {
  BOOL fImportByName;
  union {
    LPCSTR szProcName;
    DWORD dwOrdinal;
  };
} DelayLoadProc;

typedef struct DelayLoadInfo {
  DWORD cb;
  PCImgDelayDescr pidd;
  FARPROC* ppfn;
  LPCSTR szDll;
  DelayLoadProc dlp;
  HMODULE hmodCur;
  FARPROC pfnCur;
  DWORD dwLastError;
} DelayLoadInfo, *PDelayLoadInfo;

typedef FARPROC(WINAPI* PfnDliHook)(unsigned dliNotify, PDelayLoadInfo pdli);
#endif

namespace QzDelayLoad {

// A module's two hook pointers; either may be null.
struct Hooks {
  PfnDliHook notify;
  PfnDliHook failure;
};

// One library that a module loads on demand. There is no image descriptor, so pidd is null.
class Import {
 public:
  // dllName: the name or path given to LoadLibraryW (UTF-8). Both pointers must outlive the Import.
  Import(const char* dllName, const Hooks* hooks) : m_dllName(dllName), m_hooks(hooks) {}
  Import(const Import&) = delete;
  Import& operator=(const Import&) = delete;

  // Resolves procName into *slot unless the slot is already filled.
  HRESULT Resolve(const char* procName, FARPROC* slot);

  const char* DllName() const { return m_dllName; }
  // The loaded library, null until the first successful load.
  HMODULE Module() const { return m_module; }
  // Forgets the library (after whoever loaded it freed it); slots resolved before are stale then.
  void Reset() { m_module = nullptr; }

 private:
  const char* m_dllName;
  const Hooks* m_hooks;
  HMODULE m_module = nullptr;
};

template <class Signature>
class Function;

template <class R, class... Args>
class Function<R(Args...)> {
 public:
  using Pointer = R (*)(Args...);

  Function(Import& import, const char* procName) : m_import(import), m_procName(procName) {}

  HRESULT Get(Pointer* fn) {
    if (!fn) return E_POINTER;
    *fn = nullptr;
    HRESULT hr = m_import.Resolve(m_procName, &m_slot);
    // Through void (*)(): the generic function pointer type, so the cast says what it means.
    if (SUCCEEDED(hr)) *fn = reinterpret_cast<Pointer>(reinterpret_cast<void (*)()>(m_slot));
    return hr;
  }

 private:
  Import& m_import;
  const char* m_procName;
  FARPROC m_slot = nullptr;
};

// The notification's name, for logs ("dliNotePreLoadLibrary"); "?" for an unknown code.
const char* NotificationName(unsigned dliNotify);

}  // namespace QzDelayLoad
