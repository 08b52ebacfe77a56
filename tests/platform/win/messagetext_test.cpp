/*
 * Checks how FormatMessageW turns Win32 codes and HRESULTs into system text, and how LocalAlloc
 * and LocalFree manage fixed blocks. Most lookups go through Text, which folds success and failure
 * into one string, so tables of cases can compare either outcome. The allocating form of
 * FormatMessageW joins the two subjects, because its result has to be released with LocalFree. Its
 * test reads the live count of "win.local" before and after, and expects one more block while the
 * text is held and none left over afterwards.
 */
#include <gtest/gtest.h>
#include <qzcontrol.h>
#include <windows.h>

#include <string>

namespace {

// Inserts are ignored because no arguments are passed: a %1 in a message must stay as text and not
// be looked up.
constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// The text into a caller's buffer, or "error <n>" when FormatMessageW fails.
std::wstring Text(DWORD id, DWORD language = 0) {
  wchar_t buffer[256];
  // The count returned leaves out the terminating NUL, so 0 can stand for failure.
  const DWORD n = FormatMessageW(kSystem, nullptr, id, language, buffer, 256, nullptr);
  // GetLastError has to be read at once, before another API call can replace the code.
  if (!n) return L"error " + std::to_wstring(GetLastError());
  // Equal lengths show that the buffer is terminated right after the text and holds no earlier
  // NUL.
  EXPECT_EQ(n, std::wcslen(buffer));
  return std::wstring(buffer, n);
}

TEST(FormatMessage, SystemTexts) {
  const struct {
    DWORD id;
    const wchar_t* text;
  } cases[] = {
      {ERROR_SUCCESS, L"The operation completed successfully.\r\n"},
      {static_cast<DWORD>(E_FAIL), L"Unspecified error\r\n"},
      {static_cast<DWORD>(E_NOTIMPL), L"Not implemented\r\n"},
      {static_cast<DWORD>(E_POINTER), L"Invalid pointer\r\n"},
      {static_cast<DWORD>(E_NOINTERFACE), L"No such interface supported\r\n"},
      {static_cast<DWORD>(E_UNEXPECTED), L"Catastrophic failure\r\n"},
      {static_cast<DWORD>(DISP_E_TYPEMISMATCH), L"Type mismatch.\r\n"},
      {static_cast<DWORD>(DISP_E_UNKNOWNNAME), L"Unknown name.\r\n"},
      {static_cast<DWORD>(DISP_E_MEMBERNOTFOUND), L"Member not found.\r\n"},
      {static_cast<DWORD>(DISP_E_BADPARAMCOUNT), L"Invalid number of parameters.\r\n"},
      {static_cast<DWORD>(DISP_E_PARAMNOTFOUND), L"Parameter not found.\r\n"},
      {static_cast<DWORD>(DISP_E_OVERFLOW), L"Out of present range.\r\n"},
      // An HRESULT of the Win32 facility reads its Win32 code's text.
      {ERROR_INVALID_PARAMETER, L"The parameter is incorrect.\r\n"},
      {static_cast<DWORD>(E_INVALIDARG), L"The parameter is incorrect.\r\n"},
      {static_cast<DWORD>(E_ACCESSDENIED), L"Access is denied.\r\n"},
      {static_cast<DWORD>(E_OUTOFMEMORY), L"Not enough memory resources are available to complete this operation.\r\n"},
      {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n"},
      {static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)), L"The file or directory is corrupted and unreadable.\r\n"},
      // Text that a lone surrogate and an unreadable registry key answer with.
      {static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)),
       L"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
      {static_cast<DWORD>(REGDB_E_READREGDB), L"Could not read key from registry\r\n"},
  };
  for (const auto& c : cases) {
    // Names the failing id, as the loop's expectation is the same line for the whole table.
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Text(c.id), c.text);
  }
  // Asking for language 0x0409 by number finds the text too, as language 0 does in the table
  // above.
  EXPECT_EQ(Text(ERROR_ACCESS_DENIED, 0x0409), L"Access is denied.\r\n");
}

// A code without a text and a language without a table give different errors, 317 and 1815, so a
// caller can tell the two apart.
TEST(FormatMessage, Failures) {
  const struct {
    const char* what;
    DWORD id;
    DWORD language;
    const wchar_t* result;
  } cases[] = {
      {"unknown HRESULT", 0x80041234u, 0, L"error 317"},
      {"unknown Win32 code", 54321, 0, L"error 317"},
      // The facility mapping only covers the Win32 facility.
      {"Win32 code under another facility", 0x80040057u, 0, L"error 317"},
      {"a language the table lacks", ERROR_ACCESS_DENIED, 0x0407, L"error 1815"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Text(c.id, c.language), c.result);
  }

  // "Access is denied." with its line break is 19 characters and needs 20 with the NUL, so 8
  // cannot hold it. The call fails instead of cutting the text short.
  wchar_t small[8] = L"keep";
  EXPECT_EQ(FormatMessageW(kSystem, nullptr, ERROR_ACCESS_DENIED, 0, small, 8, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The id has a text, so the missing buffer is the only reason left to fail.
  EXPECT_EQ(FormatMessageW(kSystem, nullptr, ERROR_ACCESS_DENIED, 0, nullptr, 8, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Only system messages are served: a format string is refused even though "text" would fit into
  // 8 characters.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, L"text", 0, 0, small, 8, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FormatMessage, AllocatedBuffer) {
  // Later counts are compared with this start value, so blocks that were already live do not
  // matter.
  const int64_t live = QzControl::Live("win.local");
  LPWSTR text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer to fill,
  // hence the cast. The size of 0 then sets no minimum for the allocation.
  const DWORD n = FormatMessageW(kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, static_cast<DWORD>(E_INVALIDARG), 0,
                                 reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  // 27 characters of text plus \r\n; the NUL is not counted.
  ASSERT_EQ(n, 29u);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text), L"The parameter is incorrect.\r\n");
  EXPECT_EQ(QzControl::Live("win.local"), live + 1);
  EXPECT_EQ(LocalFree(text), nullptr);
  EXPECT_EQ(QzControl::Live("win.local"), live);

  // No text: nothing is allocated and the pointer is cleared.
  text = reinterpret_cast<LPWSTR>(&text);
  // The pointer was made non-null just above, so finding null afterwards proves that the call
  // wrote it.
  EXPECT_EQ(FormatMessageW(kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 0x80041234u, 0,
                           reinterpret_cast<LPWSTR>(&text), 0, nullptr),
            0u);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(QzControl::Live("win.local"), live);

  // An allocation failure is reported, not a crash.
  QzControl::FailNext("LocalAlloc", 1, 0);
  // E_FAIL has a text, as the table test shows, so only the forced allocation failure can make
  // this call return 0.
  EXPECT_EQ(FormatMessageW(kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, static_cast<DWORD>(E_FAIL), 0,
                           reinterpret_cast<LPWSTR>(&text), 0, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(text, nullptr);
}

TEST(LocalMemory, FixedBlocks) {
  // LPTR asks for a fixed, zeroed block, so the result is a usable address that needs no
  // LocalLock.
  auto* zeroed = static_cast<unsigned char*>(LocalAlloc(LPTR, 16));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(zeroed[i], 0) << i;
  EXPECT_EQ(LocalFree(zeroed), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);

  // A pointer that is no live block comes back with ERROR_INVALID_HANDLE.
  int stack = 0;
  // LocalFree returns null on success and the same pointer on failure, so getting &stack back
  // means that nothing was freed.
  EXPECT_EQ(LocalFree(&stack), &stack);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Movable local blocks are not served.
  EXPECT_EQ(LocalAlloc(0x0002, 16), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
