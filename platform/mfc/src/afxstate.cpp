#include "afxwin.h"

AFX_MODULE_STATE::AFX_MODULE_STATE(BOOL bDLL, HINSTANCE hInstance) : m_hCurrentInstanceHandle(hInstance), m_bDLL(bDLL) {}

namespace {
// Every API entry asks for it. Constant-initialised, so no per-access initialisation check; on
// Linux in the static TLS block (16 bytes), which spares the general lookup of a shared library.
#if defined(__linux__)
[[gnu::tls_model("initial-exec")]]
#endif
thread_local _AFX_THREAD_STATE t_threadState;
}  // namespace

_AFX_THREAD_STATE* AfxGetThreadState() { return &t_threadState; }

AFX_MODULE_STATE* AfxGetAppModuleState() {
  // Never destroyed: libraries read it from their own static destructors.
  static AFX_MODULE_STATE* state = new AFX_MODULE_STATE(FALSE);
  return state;
}

AFX_MODULE_STATE* AfxGetModuleState() {
  AFX_MODULE_STATE* current = AfxGetThreadState()->m_pModuleState;
  return current ? current : AfxGetAppModuleState();
}

AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* pNewState) {
  _AFX_THREAD_STATE* thread = AfxGetThreadState();
  AFX_MODULE_STATE* previous = thread->m_pModuleState;
  thread->m_pModuleState = pNewState;
  return previous;
}

CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

CWinThread* AfxGetThread() {
  if (CWinThread* own = AfxGetThreadState()->m_pCurrentWinThread) return own;
  return AfxGetApp();
}

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* pModuleState)
    : m_pThreadState(AfxGetThreadState()), m_pPrevModuleState(m_pThreadState->m_pModuleState) {
  m_pThreadState->m_pModuleState = pModuleState;
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { m_pThreadState->m_pModuleState = m_pPrevModuleState; }
