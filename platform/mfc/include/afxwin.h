// The few MFC pieces the library relies on: thread and module state, the module-state switch
// scope, and the CWinApp base of a module object.
//
// Each module (the host executable, each library) has its own module state; a thread state says
// which one is current on that thread. AfxGetStaticModuleState comes from the static part of this
// library (qz_mfc_static), which every module links for itself, so each gets its own state.
#pragma once

#include <windows.h>
#include <commdlg.h>
#include <afxgdi.h>
#include <afxwnd.h>

#if defined(_WIN32)
#define AFX_MODULE_LOCAL
#else
#define AFX_MODULE_LOCAL __attribute__((visibility("hidden")))
#endif

class CWinApp;

class AFX_MODULE_STATE {
 public:
  explicit AFX_MODULE_STATE(BOOL bDLL, HINSTANCE hInstance = nullptr);
  AFX_MODULE_STATE(const AFX_MODULE_STATE&) = delete;
  AFX_MODULE_STATE& operator=(const AFX_MODULE_STATE&) = delete;

  CWinApp* m_pCurrentWinApp = nullptr;
  HINSTANCE m_hCurrentInstanceHandle;
  LPCTSTR m_lpszCurrentAppName = nullptr;
  BOOL m_bDLL;
};

class CWinThread;

class _AFX_THREAD_STATE {
 public:
  // Null until something switches state on this thread; readers then use the application's.
  AFX_MODULE_STATE* m_pModuleState = nullptr;
  // The thread object of a thread that has one; else AfxGetThread gives the module's application.
  CWinThread* m_pCurrentWinThread = nullptr;
};

// The calling thread's state (one per thread, created on first use).
_AFX_THREAD_STATE* AfxGetThreadState();
// The host application's module state (one per process).
AFX_MODULE_STATE* AfxGetAppModuleState();
// The module state current on this thread.
AFX_MODULE_STATE* AfxGetModuleState();
// Makes a module state current on this thread; returns the one it replaces.
AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* pNewState);
// The calling module's own state; its instance handle is the module's own.
AFX_MODULE_LOCAL AFX_MODULE_STATE* AfxGetStaticModuleState();

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
// The calling thread's thread object: its own when it has one, else the current module's
// application (the main thread's); null when neither exists.
CWinThread* AfxGetThread();

// Switches the thread to a module state for a scope and restores the previous one on every way out.
class AFX_MAINTAIN_STATE2 {
 public:
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* pModuleState);
  ~AFX_MAINTAIN_STATE2();
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

 private:
  _AFX_THREAD_STATE* m_pThreadState;
  AFX_MODULE_STATE* m_pPrevModuleState;
};

#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p)

// A thread of the MFC subset: only its main window.
class CWinThread {
 public:
  CWinThread() = default;
  virtual ~CWinThread() = default;
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  virtual CWnd* GetMainWnd() { return m_pMainWnd; }

  CWnd* m_pMainWnd = nullptr;
};

// Base of a module object. It registers itself as the application of a module state (the one
// given, else the thread's current one) and leaves it when destroyed.
class CWinApp : public CWinThread {
 public:
  explicit CWinApp(LPCTSTR lpszAppName = nullptr, AFX_MODULE_STATE* pModuleState = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance();
  // Returns the exit code; the base has nothing to clean up and returns 0.
  virtual int ExitInstance();

  // The printer defaults shared by everything that prints through this application (afxprint.cpp):
  // made on first request from the default printer through the spooler, then the blocks held.
  // FALSE without a default printer (or when a block cannot be made), with pPrintDlg's two
  // handles left as they were.
  BOOL GetPrinterDeviceDefaults(PRINTDLGW* pPrintDlg);
  // Takes over the two movable blocks as the defaults; bFreeOld frees the ones held before.
  void SelectPrinter(HGLOBAL hDevNames, HGLOBAL hDevMode, BOOL bFreeOld = TRUE);

  LPCTSTR m_pszAppName;
  // The defaults' DEVMODE and DEVNAMES blocks; freed by the destructor.
  HGLOBAL m_hDevMode = nullptr;
  HGLOBAL m_hDevNames = nullptr;

 protected:
  AFX_MODULE_STATE* m_pModuleState;
};
