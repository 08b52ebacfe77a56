/*
 * Registers an application object in a module state and, on destruction, withdraws it and frees
 * its printer blocks.
 */
#include "afxwin.h"

CWinApp::CWinApp(LPCTSTR lpszAppName, AFX_MODULE_STATE* pModuleState)
    : m_pszAppName(lpszAppName), m_pModuleState(pModuleState ? pModuleState : AfxGetModuleState()) {
  m_pModuleState->m_pCurrentWinApp = this;
  m_pModuleState->m_lpszCurrentAppName = lpszAppName;
}

CWinApp::~CWinApp() {
  SelectPrinter(nullptr, nullptr, TRUE);
  // A later application may have registered in the same state; its entry must stay.
  if (m_pModuleState->m_pCurrentWinApp == this) {
    m_pModuleState->m_pCurrentWinApp = nullptr;
    m_pModuleState->m_lpszCurrentAppName = nullptr;
  }
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }
