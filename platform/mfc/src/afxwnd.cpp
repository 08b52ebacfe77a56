/*
 * Keeps one window behind each CWnd's m_hWnd: a real one on Windows, elsewhere a heap-allocated
 * WindowRecord whose address is cast to HWND. CreateWindowRecord sets the handle, the other calls
 * work on what it refers to, and DestroyWindow clears it. A null handle means no window, and the
 * calls then do nothing or answer empty values.
 */
#include "afxwnd.h"

#include <cstdio>
#include <string>

#include "qzcontrol.h"

namespace {

std::string Hex(unsigned long value) {
  // A 32-bit value needs at most 11 characters: the prefix, eight digits and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "0x%lX", value);
  return text;
}

void LogWindow(const std::string& entry) { QzControl::Log("mfc.windows", entry); }

#if defined(_WIN32)

const wchar_t kFrameClass[] = L"QzHiddenFrame";

bool RegisterFrameClass() {
  static const bool registered = [] {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = kFrameClass;
    // An existing class of this name serves as well. It is registered under the same instance
    // handle that CreateWindowExW gets below, by which the class is found.
    return RegisterClassW(&cls) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

#else

// A window of a process without a display: what was asked of it, never shown.
struct WindowRecord {
  DWORD style = 0;
  DWORD exStyle = 0;
  std::wstring className;
  std::wstring title;
  RECT rect{0, 0, 0, 0};
  UINT lastFlags = 0;
};

// Valid only for handles made by CreateWindowRecord and not yet destroyed; the cast checks
// nothing.
WindowRecord* RecordOf(HWND window) { return reinterpret_cast<WindowRecord*>(window); }

#endif

}  // namespace

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

// Overrides of DestroyWindow in derived classes do not run from here, as the derived part is
// already gone.
CWnd::~CWnd() {
  if (m_hWnd) CWnd::DestroyWindow();
}

BOOL CWnd::CreateWindowRecord(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                              const RECT& rect, CWnd* pParentWnd) {
  // A second window would overwrite the handle of the first, which could then never be destroyed.
  if (m_hWnd) return FALSE;
  if (QzControl::ShouldFail("CWnd::Create")) {
    LogWindow("Create failed");
    return FALSE;
  }
  // The left edge alone decides; top, right and bottom are then ignored. For rectDefault the
  // subtraction would overflow, since 0 minus CW_USEDEFAULT does not fit. An ordinary {10, 20,
  // 110, 70} gives a size of 100 by 50.
  const bool systemPlaces = rect.left == CW_USEDEFAULT;
  const int x = systemPlaces ? CW_USEDEFAULT : rect.left;
  const int y = systemPlaces ? CW_USEDEFAULT : rect.top;
  const int cx = systemPlaces ? CW_USEDEFAULT : rect.right - rect.left;
  const int cy = systemPlaces ? CW_USEDEFAULT : rect.bottom - rect.top;
#if defined(_WIN32)
  if (!lpszClassName) {
    if (!RegisterFrameClass()) return FALSE;
    lpszClassName = kFrameClass;
  }
  m_hWnd = CreateWindowExW(dwExStyle, lpszClassName, lpszWindowName ? lpszWindowName : L"", dwStyle, x, y, cx, cy,
                           pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!m_hWnd) return FALSE;
#else
  auto* record = new WindowRecord;
  record->style = dwStyle;
  record->exStyle = dwExStyle;
  record->className = lpszClassName ? lpszClassName : L"QzHiddenFrame";
  record->title = lpszWindowName ? lpszWindowName : L"";
  // The system's default place for a top-level window of a headless process: the origin, no size.
  record->rect = RECT{systemPlaces ? 0 : x, systemPlaces ? 0 : y, systemPlaces ? 0 : x + cx, systemPlaces ? 0 : y + cy};
  (void)pParentWnd;
  m_hWnd = reinterpret_cast<HWND>(record);
  QzControl::CountUp("mfc.windows");
#endif
  LogWindow("Create style=" + Hex(dwStyle) + " exstyle=" + Hex(dwExStyle));
  return TRUE;
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  if (!m_hWnd) return FALSE;
  LogWindow("SetWindowPos " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(cx) + "x" +
            std::to_string(cy) + " flags=" + Hex(nFlags));
#if defined(_WIN32)
  return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
#else
  (void)pWndInsertAfter;
  WindowRecord* record = RecordOf(m_hWnd);
  RECT& r = record->rect;
  // Moving keeps the size: {10, 20, 110, 70} moved to 0,0 becomes {0, 0, 100, 50}.
  if (!(nFlags & SWP_NOMOVE)) {
    const LONG width = r.right - r.left, height = r.bottom - r.top;
    r = RECT{x, y, x + width, y + height};
  }
  // Follows the move because the new right and bottom are counted from the new left and top.
  if (!(nFlags & SWP_NOSIZE)) {
    r.right = r.left + cx;
    r.bottom = r.top + cy;
  }
  record->lastFlags = nFlags;
  return TRUE;
#endif
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  HWND window = m_hWnd;
  // Cleared before the window goes, so a repeated call, or the destructor later, finds nothing to
  // destroy.
  m_hWnd = nullptr;
  LogWindow("DestroyWindow");
#if defined(_WIN32)
  return ::DestroyWindow(window);
#else
  delete RecordOf(window);
  QzControl::CountDown("mfc.windows");
  return TRUE;
#endif
}

DWORD CWnd::GetStyle() const {
  if (!m_hWnd) return 0;
#if defined(_WIN32)
  return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE));
#else
  // The style as requested at creation, so WS_VISIBLE may be set here although IsWindowVisible
  // answers FALSE.
  return RecordOf(m_hWnd)->style;
#endif
}

DWORD CWnd::GetExStyle() const {
  if (!m_hWnd) return 0;
#if defined(_WIN32)
  return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE));
#else
  return RecordOf(m_hWnd)->exStyle;
#endif
}

void CWnd::GetWindowRect(RECT* rect) const {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  if (!m_hWnd) return;
#if defined(_WIN32)
  ::GetWindowRect(m_hWnd, rect);
#else
  *rect = RecordOf(m_hWnd)->rect;
#endif
}

BOOL CWnd::IsWindowVisible() const {
  if (!m_hWnd) return FALSE;
#if defined(_WIN32)
  return ::IsWindowVisible(m_hWnd);
#else
  return FALSE;  // nothing is ever shown without a display
#endif
}

// A frame that still has its window answers FALSE and keeps that window unchanged.
BOOL CFrameWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCWSTR, DWORD dwExStyle, CCreateContext*) {
  return CreateWindowRecord(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd);
}
