// USER (Linux build only): the screen's device context, system colours, rectangle fills, image
// copies and icons. There are no windows here: the only window handle GetDC accepts is null,
// the screen, which has a format (32 bits per pixel) but no pixels of its own.
#pragma once

#include <wingdi.h>

// Dialog and message box results.
#define IDOK 1
#define IDCANCEL 2

// System colours.
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT

// Images.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

#define LR_DEFAULTCOLOR 0x00000000
#define LR_COPYDELETEORG 0x00000008
#define LR_DEFAULTSIZE 0x00000040
#define LR_CREATEDIBSECTION 0x00002000

// Icons.
typedef struct _ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003

extern "C" {
// The screen's device context (hWnd null); each call gives a new one that ReleaseDC gives back.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);

// Colours of the process. They start as the usual Windows defaults; SetSysColors changes them for
// this process only (there is no desktop to tell).
DWORD GetSysColor(int nIndex);
BOOL SetSysColors(int cElements, const INT* lpaElements, const COLORREF* lpaRgbValues);

// hbr is a brush, or a system colour index plus one.
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);

// IMAGE_BITMAP only, with the flags above; 0 for cx or cy keeps that dimension (LR_DEFAULTSIZE,
// which sizes icons and cursors, changes nothing for a bitmap). The copy keeps the bits per pixel;
// LR_CREATEDIBSECTION makes it a DIB section. Scaling picks the nearest pixel.
HANDLE CopyImage(HANDLE h, UINT type, int cx, int cy, UINT flags);

HICON CreateIconIndirect(PICONINFO piconinfo);
BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo);
BOOL DestroyIcon(HICON hIcon);
BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                HBRUSH hbrFlickerFreeDraw, UINT diFlags);
}

// Windows and the thread message queue. Windows here are message-only (no screen, no parent but
// HWND_MESSAGE or none): they exist to receive posted messages. Each thread has its own queue; a
// message posted to a window goes to the queue of the thread that made the window.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef uint16_t ATOM;
struct HMENU__ {
  int unused;
};
typedef HMENU__* HMENU;
typedef HICON HCURSOR;

typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *LPWNDCLASSW;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
  DWORD lPrivate;
} MSG, *PMSG, *LPMSG;

#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_QUIT 0x0012
#define WM_USER 0x0400
#define WM_APP 0x8000

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

extern "C" {
// The calling thread's id (never 0).
DWORD GetCurrentThreadId();

// Classes by name (letter case ignored), for the process. ERROR_CLASS_ALREADY_EXISTS for a name
// registered before; a class without a name or procedure is ERROR_INVALID_PARAMETER.
ATOM RegisterClassW(const WNDCLASSW* lpWndClass);
BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
// A message-only window of a registered class; its procedure gets WM_CREATE (a result of -1
// destroys it again and gives null). ERROR_CANNOT_FIND_WND_CLASS for an unknown class.
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
// Sends WM_DESTROY; messages still queued for the window are dropped.
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Posting: to a window (its thread's queue) or, with a null window, to the caller's own queue.
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
// The oldest waiting message of the caller's queue that fits the filter (hWnd null: any; a range
// of 0, 0: any message); PM_REMOVE takes it off. FALSE when none waits.
BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// There is no keyboard: nothing is ever translated (FALSE).
BOOL TranslateMessage(const MSG* lpMsg);
// Calls the procedure of the message's window; a thread message (no window) goes nowhere (0).
LRESULT DispatchMessageW(const MSG* lpMsg);
}

static_assert(sizeof(ICONINFO) == 32 && offsetof(ICONINFO, hbmMask) == 16, "ICONINFO has the x64 layout");
