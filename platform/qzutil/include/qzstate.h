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

  // This library's module state for a scope through the two pointers, in pairs:
  // previous = swap(thread, null, true) at Enter, swap(thread, previous, false) at Leave. Nothing
  // switches while either pointer is null or no thread state is given.
  class ApiModuleState {
   public:
    void Enter() {
      const PFN_GetThreadState getThreadState = pfnGetThreadState;
      const PFN_SetModuleState swap = pfnSetTalmarisModuleState;
      if (!getThreadState || !swap) return;
      _AFX_THREAD_STATE* thread = getThreadState();
      if (!thread) return;
      m_previous = swap(thread, nullptr, true);
      m_swap = swap;
      m_thread = thread;
    }
    void Leave() {
      if (m_thread) m_swap(m_thread, m_previous, false);
      m_thread = nullptr;
    }

   private:
    _AFX_THREAD_STATE* m_thread = nullptr;
    PFN_SetModuleState m_swap = nullptr;
    AFX_MODULE_STATE* m_previous = nullptr;
  };

  // Sets the flag and returns its previous value, so nested entries restore what they found.
  // Inline, as the active client's scope: every guarded call and sink call passes here.
  static bool SetInAPICall(bool inCall) {
    const bool previous = s_inApiCall;
    s_inApiCall = inCall;
    return previous;
  }
  static bool IsInAPICall() { return s_inApiCall; }

  // Id of the add-in whose code is running (GUID_NULL when none).
  static GUID GetActiveClient() { return s_activeClient; }

  // Makes a client the active one for the scope's lifetime, then restores the previous one.
  class ActiveClient {
   public:
    explicit ActiveClient(const GUID& client) : m_previous(s_activeClient) { s_activeClient = client; }
    ~ActiveClient() { s_activeClient = m_previous; }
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

  // The words of the floating-point environment that client code may change: the x87 control and
  // status words and MXCSR on x86-64 (read with the instructions themselves, never through
  // fegetenv, which costs a cpuid on some C libraries); the whole environment elsewhere.
  struct FPState {
#if defined(__x86_64__) && defined(__GNUC__)
    unsigned short control;
    unsigned short status;
    unsigned int mxcsr;
    static FPState Current() noexcept {
      FPState state;
      __asm__ __volatile__("fnstcw %0\n\tfnstsw %1\n\tstmxcsr %2"
                           : "=m"(state.control), "=m"(state.status), "=m"(state.mxcsr));
      return state;
    }
    bool operator==(const FPState& other) const noexcept {
      return control == other.control && status == other.status && mxcsr == other.mxcsr;
    }
#else
    std::fenv_t env;
    bool saved;
    static FPState Current() noexcept {
      FPState state;
      state.saved = std::fegetenv(&state.env) == 0;
      return state;
    }
    bool operator==(const FPState&) const noexcept { return false; }
#endif
    // Puts these words back (the rest of the environment stays the current one).
    void Restore() const noexcept;
  };

  // Saves the floating-point environment and puts it back on every way out of the scope: client
  // code may change it freely. Every sink call runs inside one: the words are read (and the
  // environment written back only when one changed). A fire to many sinks reads the words once
  // and hands them to each sink's scope as the state it began with.
  class FPStateRestorer {
   public:
    FPStateRestorer() noexcept : m_saved(FPState::Current()) {}
    explicit FPStateRestorer(const FPState& current) noexcept : m_saved(current) {}
    ~FPStateRestorer() {
      if (!(FPState::Current() == m_saved)) m_saved.Restore();
    }
    FPStateRestorer(const FPStateRestorer&) = delete;
    FPStateRestorer& operator=(const FPStateRestorer&) = delete;

   private:
    FPState m_saved;
  };

 private:
  // Every entry arrives on the application's main thread, so plain process-wide values suffice.
  static bool s_inApiCall;
  static GUID s_activeClient;
};
