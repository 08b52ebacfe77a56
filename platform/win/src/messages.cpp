// USER: window classes, message-only windows and the per-thread message queues.
#include <windows.h>

#include <atomic>
#include <cwctype>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Emulates USER messaging in process memory. A registered class supplies a window procedure, a
// window copies it and records its creating thread, and a message posted to the window waits in
// that thread's queue until PeekMessageW takes it out and DispatchMessageW hands it to the
// procedure. One non-recursive mutex guards the shared maps, so window procedures are called only
// after it is released; they may call back into these functions.
struct WindowClass {
  WNDPROC proc = nullptr;
  ATOM atom = 0;
};

// The procedure is a copy, so a window still works after its class is unregistered.
struct Window {
  WNDPROC proc = nullptr;
  DWORD thread = 0;
};

struct State {
  std::mutex lock;
  std::map<std::wstring, WindowClass> classes;  // by lower-cased name
  ATOM nextAtom = 0xC000;
  std::map<HWND, Window> windows;
  // Handles are not reused after a window is destroyed: the first is 0x10000, the next 0x10010.
  uintptr_t nextWindow = 0x10000;
  std::map<DWORD, std::deque<MSG>> queues;
};

// Never destroyed: windows may be torn down by static destructors of other modules.
State& S() {
  static State* state = new State;
  return *state;
}

// A class named by its atom (MAKEINTATOM) is looked up by it; the caller holds the lock.
std::wstring Key(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) {
    const ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    for (const auto& [key, windowClass] : S().classes)
      if (atom && windowClass.atom == atom) return key;
    // RegisterClassW refuses empty names, so this key matches no class and an unknown atom ends as
    // "not found".
    return std::wstring();
  }
  std::wstring key(name);
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return key;
}

// The caller holds the lock. Indexing creates a missing queue, which also makes the thread a valid
// target for PostThreadMessageW.
BOOL Post(DWORD thread, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hWnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = 0;
  S().queues[thread].push_back(m);
  return TRUE;
}

}  // namespace

extern "C" {

DWORD GetCurrentThreadId() {
  // Numbering starts at 1 because PostThreadMessageW treats 0 as no thread.
  static std::atomic<DWORD> next{1};
  thread_local DWORD id = next++;
  return id;
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  // IS_INTRESOURCE is also true for a null name, so it must come before the dereference.
  if (!wc || !wc->lpfnWndProc || IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> g(S().lock);
  // Names that differ only in case, such as "Demo" and "DEMO", give the same key; the second
  // registration fails and uses up no atom.
  auto [it, added] = S().classes.try_emplace(Key(wc->lpszClassName));
  if (!added) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  it->second.proc = wc->lpfnWndProc;
  it->second.atom = S().nextAtom++;
  return it->second.atom;
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(S().lock);
  if (S().classes.erase(Key(name)) == 0) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR, DWORD, int, int, int, int, HWND parent, HMENU, HINSTANCE,
                     LPVOID) {
  if (!className || (parent && parent != HWND_MESSAGE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HWND hWnd = nullptr;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> g(S().lock);
    auto it = S().classes.find(Key(className));
    if (it == S().classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    proc = it->second.proc;
    hWnd = reinterpret_cast<HWND>(S().nextWindow);
    S().nextWindow += 0x10;
    // The window is entered before WM_CREATE is sent, so the procedure can already post to its own
    // handle.
    S().windows[hWnd] = Window{proc, GetCurrentThreadId()};
  }
  // A procedure that answers -1 vetoes the window; it then also receives WM_DESTROY through
  // DestroyWindow.
  if (proc(hWnd, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(hWnd);
    return nullptr;
  }
  return hWnd;
}

BOOL IsWindow(HWND hWnd) {
  std::lock_guard<std::mutex> g(S().lock);
  return S().windows.count(hWnd) ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hWnd) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> g(S().lock);
    auto it = S().windows.find(hWnd);
    if (it == S().windows.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    proc = it->second.proc;
  }
  // The window is still in the map here, so IsWindow and PostMessageW accept it during WM_DESTROY.
  proc(hWnd, WM_DESTROY, 0, 0);
  std::lock_guard<std::mutex> g(S().lock);
  // Looked up afresh, since the entry may have gone while the lock was released.
  auto it = S().windows.find(hWnd);
  if (it != S().windows.end()) {
    // Also drops messages posted during WM_DESTROY, so none is left for a dead handle.
    std::erase_if(S().queues[it->second.thread], [&](const MSG& m) { return m.hwnd == hWnd; });
    S().windows.erase(it);
  }
  return TRUE;
}

LRESULT DefWindowProcW(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> g(S().lock);
  // Without a window the message goes to the calling thread's own queue.
  if (!hWnd) return Post(GetCurrentThreadId(), nullptr, msg, wParam, lParam);
  auto it = S().windows.find(hWnd);
  if (it == S().windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return Post(it->second.thread, hWnd, msg, wParam, lParam);
}

BOOL PostThreadMessageW(DWORD thread, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> g(S().lock);
  // Only threads that made a queue (by peeking or posting to themselves) receive.
  if (thread == 0 || (thread != GetCurrentThreadId() && !S().queues.count(thread))) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return Post(thread, nullptr, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  std::lock_guard<std::mutex> g(S().lock);
  Post(GetCurrentThreadId(), nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

BOOL PeekMessageW(LPMSG msg, HWND hWnd, UINT low, UINT high, UINT remove) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(S().lock);
  // Peeking creates the queue even when it finds nothing.
  std::deque<MSG>& queue = S().queues[GetCurrentThreadId()];
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (hWnd && it->hwnd != hWnd) continue;
    // Zero for both bounds means no range filter; otherwise both ends are inclusive.
    if ((low || high) && (it->message < low || it->message > high)) continue;
    *msg = *it;
    // Erasing invalidates the iterator, which is harmless only because the loop returns at once.
    if (remove & PM_REMOVE) queue.erase(it);
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
  // Thread messages, WM_QUIT among them, have no window and are not dispatched.
  if (!msg || !msg->hwnd) return 0;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> g(S().lock);
    auto it = S().windows.find(msg->hwnd);
    if (it == S().windows.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = it->second.proc;
  }
  return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

}  // extern "C"
