// Process-wide API-call state of the automation layer: the in-API-call flag, the two module-state
// function pointers that the library installs when it loads, the active client and the
// floating-point environment scope used around client code.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cfenv>
#include <string>

// The MFC state types are only passed through here; platform/mfc defines them.
class _AFX_THREAD_STATE;
class AFX_MODULE_STATE;

class QzState {
 public:
  using PFN_GetThreadState = _AFX_THREAD_STATE* (*)();
  // (thread state, new module state or null, use the library's own state) -> state held on entry.
  using PFN_SetModuleState = AFX_MODULE_STATE* (*)(_AFX_THREAD_STATE*, AFX_MODULE_STATE*, bool);

  // Installed by the library's module object; null until then (the guard then switches nothing).
  static PFN_GetThreadState pfnGetThreadState;
  static PFN_SetModuleState pfnSetTalmarisModuleState;

  // Sets the flag and returns its previous value, so nested entries restore what they found.
  static bool SetInAPICall(bool inCall);
  static bool IsInAPICall();

  // Id of the add-in whose code is running (GUID_NULL when none).
  static GUID GetActiveClient();

  // Makes a client the active one for the scope's lifetime, then restores the previous one.
  class ActiveClient {
   public:
    explicit ActiveClient(const GUID& client);
    ~ActiveClient();
    ActiveClient(const ActiveClient&) = delete;
    ActiveClient& operator=(const ActiveClient&) = delete;

    // The name recorded for the active client id; empty when the id is nil or has no name.
    static std::wstring GetActiveClientName();
    // Records (or, with an empty name, forgets) a client's name; the add-in manager and tests.
    static void SetActiveClientName(const GUID& client, const std::wstring& name);

    // The add-ins enumerator of the Application, held with one reference; null releases it.
    static void SetAddInsEnumerator(IUnknown* enumerator);
    // The one held, without a reference for the caller; null when none.
    static IUnknown* AddInsEnumerator();

   private:
    GUID m_previous;
  };

  // Saves the whole floating-point environment (x87 control and status words, and MXCSR on
  // x86-64) and puts it back on every way out of the scope: client code may change it freely.
  // Every sink call runs inside one, so on x86-64 Linux it reads the three words and writes the
  // environment back only when one of them changed.
  class FPStateRestorer {
   public:
    FPStateRestorer();
    ~FPStateRestorer();
    FPStateRestorer(const FPStateRestorer&) = delete;
    FPStateRestorer& operator=(const FPStateRestorer&) = delete;

   private:
#if defined(__x86_64__) && defined(__GLIBC__)
    unsigned short m_control;
    unsigned short m_status;
    unsigned int m_mxcsr;
#else
    std::fenv_t m_env;
    bool m_saved;
#endif
  };
};
