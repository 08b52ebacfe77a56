// Message-only windows and the thread message queue.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>
#include <vector>

namespace {

// One call of the window procedure as Record saw it. The lParam is not kept, so a test cannot
// check it here.
struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
};
// Filled by Record in call order and shared by the tests in this file. SetUp empties it, so index
// 0 is the first message of the current test's window.
std::vector<Seen> g_seen;

// Answers 42 for WM_APP and 0 otherwise, so a DispatchMessageW result of 42 can only have come
// from here. The 0 for WM_CREATE lets the window creation go on.
LRESULT CALLBACK Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  g_seen.push_back({hwnd, message, wParam});
  return message == WM_APP ? 42 : 0;
}

// The -1 is given for WM_CREATE alone, which makes CreateWindowExW fail although its class is
// registered.
LRESULT CALLBACK RefuseCreate(HWND, UINT message, WPARAM, LPARAM) { return message == WM_CREATE ? -1 : 0; }

class MessageQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before CreateWindowExW, which calls Record with WM_CREATE before it returns.
    g_seen.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Record;
    wc.lpszClassName = L"QzTestReceiver";
    ASSERT_NE(0, RegisterClassW(&wc));
    // The lower-case name is deliberate: class names match without regard to case. HWND_MESSAGE as
    // parent makes the window message-only.
    hwnd_ = CreateWindowExW(0, L"qztestreceiver", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, hwnd_);
  }
  void TearDown() override {
    // A test may have destroyed the window already. It has to be gone before its class can be
    // unregistered.
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    UnregisterClassW(L"QzTestReceiver", nullptr);
    MSG m;
    // The queue belongs to the thread and outlives the window, so leftovers would turn up in the
    // next test.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  HWND hwnd_ = nullptr;
};

TEST_F(MessageQueue, PostedMessagesComeOutInOrderThroughTheFilterAndReachTheProcedure) {
  ASSERT_EQ(1u, g_seen.size());
  EXPECT_EQ(static_cast<UINT>(WM_CREATE), g_seen[0].message);
  ASSERT_TRUE(PostMessageW(hwnd_, WM_APP, 1, 0));
  ASSERT_TRUE(PostMessageW(hwnd_, WM_USER, 2, 0));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 3, 0));
  MSG m{};
  // A range filter skips what lies outside it; PM_NOREMOVE leaves the message waiting.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
  // The WM_APP message with wParam 1 was posted earlier, so reading 2 shows that the filter passed
  // over it.
  EXPECT_EQ(2u, m.wParam);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(1u, m.wParam);
  // WM_APP is no keystroke, so there is nothing to translate.
  EXPECT_FALSE(TranslateMessage(&m));
  EXPECT_EQ(42, DispatchMessageW(&m));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(2u, m.wParam);
  EXPECT_EQ(0, DispatchMessageW(&m));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(nullptr, m.hwnd);
  EXPECT_EQ(0, DispatchMessageW(&m));  // a thread message has no procedure
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // WM_CREATE, WM_APP and WM_USER make three: neither the peeks nor the thread message called
  // Record.
  ASSERT_EQ(3u, g_seen.size());
  EXPECT_EQ(static_cast<UINT>(WM_APP), g_seen[1].message);
  EXPECT_EQ(static_cast<UINT>(WM_USER), g_seen[2].message);
}

TEST_F(MessageQueue, DestroyingAWindowDropsItsMessages) {
  ASSERT_TRUE(PostMessageW(hwnd_, WM_APP, 1, 0));
  ASSERT_TRUE(DestroyWindow(hwnd_));
  // DestroyWindow calls the procedure itself, so WM_DESTROY is recorded without a message loop.
  EXPECT_EQ(static_cast<UINT>(WM_DESTROY), g_seen.back().message);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageW(hwnd_, WM_APP, 1, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
}

TEST_F(MessageQueue, EachThreadHasItsOwnQueue) {
  std::thread other([&] {
    // The window belongs to the test's thread: its messages wait there, not here.
    EXPECT_TRUE(PostMessageW(hwnd_, WM_APP, 7, 0));
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_NE(0u, GetCurrentThreadId());
  });
  // Joining first guarantees that the post has happened before this thread looks into its queue.
  other.join();
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(7u, m.wParam);
}

TEST(WindowClasses, Refusals) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RefuseCreate;
  wc.lpszClassName = L"QzTestRefuser";
  ASSERT_NE(0, RegisterClassW(&wc));
  EXPECT_EQ(0, RegisterClassW(&wc));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS), GetLastError());
  // WM_CREATE answering -1 gives no window.
  EXPECT_EQ(nullptr, CreateWindowExW(0, L"QzTestRefuser", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
  EXPECT_TRUE(UnregisterClassW(L"QzTestRefuser", nullptr));
  EXPECT_EQ(nullptr, CreateWindowExW(0, L"QzTestRefuser", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS), GetLastError());
  wc.lpfnWndProc = nullptr;
  EXPECT_EQ(0, RegisterClassW(&wc));
  EXPECT_FALSE(PostThreadMessageW(0, WM_APP, 0, 0));
  MSG* none = nullptr;
  EXPECT_FALSE(PeekMessageW(none, nullptr, 0, 0, PM_REMOVE));
}

// A class may be named by the atom RegisterClassW gave; an atom no class has is refused, not read.
TEST(WindowClasses, NamedByAtom) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Record;
  wc.lpszClassName = L"QzTestByAtom";
  const ATOM atom = RegisterClassW(&wc);
  ASSERT_NE(0, atom);
  // The atom travels in the pointer's low 16 bits with the rest zero, which is how the API tells
  // it from a string address.
  const auto byAtom = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom));
  HWND hwnd = CreateWindowExW(0, byAtom, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  EXPECT_NE(nullptr, hwnd);
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_TRUE(UnregisterClassW(byAtom, nullptr));
  EXPECT_EQ(nullptr, CreateWindowExW(0, byAtom, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS), GetLastError());
  EXPECT_FALSE(UnregisterClassW(byAtom, nullptr));
  // An atom can name an existing class but cannot serve as the name of a new one.
  wc.lpszClassName = byAtom;
  EXPECT_EQ(0, RegisterClassW(&wc));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

}  // namespace
