// Windows of the MFC subset: CWnd with the calls a headless host makes, and the frame window that
// a process without a user interface keeps as its hidden main window.
//
// On Windows these are real windows (never shown). On Linux a window is a record of the process:
// style, extended style, title, position, size and the flags of the last SetWindowPos; it is never
// visible. Each step is logged to the "mfc.windows" channel; live windows count in "mfc.windows".
#pragma once

#include <windows.h>

#include <string>

class CCreateContext;

struct CRect : public RECT {
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
};

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  virtual BOOL DestroyWindow();

  // What the window is now; 0 / an empty rectangle / FALSE without a window.
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  void GetWindowRect(RECT* rect) const;
  BOOL IsWindowVisible() const;

  HWND m_hWnd = nullptr;

 protected:
  BOOL CreateWindowRecord(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                          const RECT& rect, CWnd* pParentWnd);
};

class CFrameWnd : public CWnd {
 public:
  // The position the system chooses (CW_USEDEFAULT in both corners).
  static const CRect rectDefault;

  // A null class name takes the frame's own window class. The menu resource and context are not
  // used by a frame without a user interface.
  virtual BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle = 0xCF0000,
                      const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCWSTR lpszMenuName = nullptr,
                      DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);
};

// Flags of SetWindowPos used here.
#ifndef SWP_NOSIZE
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_NOOWNERZORDER 0x0200
#endif
#ifndef WS_VISIBLE
#define WS_VISIBLE 0x10000000L
#endif
#ifndef CW_USEDEFAULT
#define CW_USEDEFAULT ((int)0x80000000)
#endif
