// FormatMessageW over the system's message table: the English text of the Win32 codes and HRESULTs
// this library returns. An HRESULT of the Win32 facility reads the text of its Win32 code.
#include <windows.h>

#include <cstring>
#include <cwchar>

namespace {

// Answers message lookups from two constant tables, one for Win32 codes and one for HRESULTs.
// FormatMessageW checks the flags and the language, has SystemText pick the text, then copies it
// with its terminator into the caller's buffer or a newly allocated block. Failures return 0, and
// those found here set the last error through Fail. There is no mutable state, so calls need no
// order or lock.
struct Message {
  DWORD id;
  const wchar_t* text;
};

// Each text ends with CR LF, as the system's own do.
const Message kWin32[] = {
    {ERROR_SUCCESS, L"The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, L"Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified.\r\n"},
    {ERROR_ACCESS_DENIED, L"Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, L"The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, L"Not enough memory resources are available to process this command.\r\n"},
    {ERROR_BAD_FORMAT, L"An attempt was made to load a program with an incorrect format.\r\n"},
    {ERROR_INVALID_DATA, L"The data is invalid.\r\n"},
    {ERROR_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation.\r\n"},
    {ERROR_NOT_READY, L"The device is not ready.\r\n"},
    {ERROR_WRITE_FAULT, L"The system cannot write to the specified device.\r\n"},
    {ERROR_READ_FAULT, L"The system cannot read from the specified device.\r\n"},
    {ERROR_NOT_SUPPORTED, L"The request is not supported.\r\n"},
    {ERROR_FILE_EXISTS, L"The file exists.\r\n"},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, L"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_MOD_NOT_FOUND, L"The specified module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, L"The specified procedure could not be found.\r\n"},
    {ERROR_BAD_PATHNAME, L"The specified path is invalid.\r\n"},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists.\r\n"},
    {ERROR_NOT_FOUND, L"Element not found.\r\n"},
    {ERROR_FILE_CORRUPT, L"The file or directory is corrupted and unreadable.\r\n"},
    {ERROR_UNSUPPORTED_TYPE, L"Data of this type is not supported.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION, L"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
};

// HRESULT constants are signed and these are negative, so without the cast the braces would reject
// them as narrowing to DWORD. SystemText searches this table with the full code, before any
// reduction to a Win32 code.
const Message kHresults[] = {
    {static_cast<DWORD>(E_NOTIMPL), L"Not implemented\r\n"},
    {static_cast<DWORD>(E_NOINTERFACE), L"No such interface supported\r\n"},
    {static_cast<DWORD>(E_POINTER), L"Invalid pointer\r\n"},
    {static_cast<DWORD>(E_ABORT), L"Operation aborted\r\n"},
    {static_cast<DWORD>(E_FAIL), L"Unspecified error\r\n"},
    {static_cast<DWORD>(E_UNEXPECTED), L"Catastrophic failure\r\n"},
    {static_cast<DWORD>(RPC_E_CHANGED_MODE), L"Cannot change thread mode after it is set.\r\n"},
    {static_cast<DWORD>(DISP_E_UNKNOWNINTERFACE), L"Unknown interface.\r\n"},
    {static_cast<DWORD>(DISP_E_MEMBERNOTFOUND), L"Member not found.\r\n"},
    {static_cast<DWORD>(DISP_E_PARAMNOTFOUND), L"Parameter not found.\r\n"},
    {static_cast<DWORD>(DISP_E_TYPEMISMATCH), L"Type mismatch.\r\n"},
    {static_cast<DWORD>(DISP_E_UNKNOWNNAME), L"Unknown name.\r\n"},
    {static_cast<DWORD>(DISP_E_NONAMEDARGS), L"No named arguments.\r\n"},
    {static_cast<DWORD>(DISP_E_BADVARTYPE), L"Bad variable type.\r\n"},
    {static_cast<DWORD>(DISP_E_EXCEPTION), L"Exception occurred.\r\n"},
    {static_cast<DWORD>(DISP_E_OVERFLOW), L"Out of present range.\r\n"},
    {static_cast<DWORD>(DISP_E_BADINDEX), L"Invalid index.\r\n"},
    {static_cast<DWORD>(DISP_E_ARRAYISLOCKED), L"Memory is locked.\r\n"},
    {static_cast<DWORD>(DISP_E_BADPARAMCOUNT), L"Invalid number of parameters.\r\n"},
    {static_cast<DWORD>(DISP_E_PARAMNOTOPTIONAL), L"Parameter not optional.\r\n"},
    {static_cast<DWORD>(TYPE_E_LIBNOTREGISTERED), L"Library not registered.\r\n"},
    {static_cast<DWORD>(TYPE_E_ELEMENTNOTFOUND), L"Element not found.\r\n"},
    {static_cast<DWORD>(CLASS_E_NOAGGREGATION), L"Class does not support aggregation (or class object is remote)\r\n"},
    {static_cast<DWORD>(CLASS_E_CLASSNOTAVAILABLE), L"ClassFactory cannot supply requested class\r\n"},
    {static_cast<DWORD>(REGDB_E_READREGDB), L"Could not read key from registry\r\n"},
    {static_cast<DWORD>(REGDB_E_CLASSNOTREG), L"Class not registered\r\n"},
    {static_cast<DWORD>(CO_E_NOTINITIALIZED), L"CoInitialize has not been called.\r\n"},
    {static_cast<DWORD>(CO_E_CLASSSTRING), L"Invalid class string\r\n"},
};

// The array length is deduced from the argument, so a table can grow without a count to update.
// The search is linear and the first match wins; null means the code is not listed.
template <size_t N>
const wchar_t* Find(const Message (&table)[N], DWORD id) {
  for (const Message& m : table)
    if (m.id == id) return m.text;
  return nullptr;
}

const wchar_t* SystemText(DWORD id) {
  if (const wchar_t* text = Find(kHresults, id)) return text;
  // A failure HRESULT of the Win32 facility keeps its Win32 code in the low 16 bits: 0x80070005
  // has the upper half 0x8007, so it becomes 5 and reads "Access is denied." Other codes go on
  // unchanged, which lets plain Win32 codes match directly.
  if ((id & 0xFFFF0000u) == (0x80000000u | (FACILITY_WIN32 << 16))) id &= 0xFFFFu;
  return Find(kWin32, id);
}

// The neutral and English languages: the only ones the table holds.
bool KnownLanguage(DWORD language) {
  // The low 10 bits of a language identifier are the primary language and the bits above them the
  // sublanguage. 0x0409 and 0x0809 both give 0x09 and are accepted, while 0x0407 gives 0x07 and is
  // refused.
  const DWORD primary = language & 0x3FFu;
  return language <= 0xFFFFu && (primary == 0x00 || primary == 0x09);
}

// Returns 0 so that callers can fail in one statement. Zero cannot be mistaken for a length,
// because even the shortest text has its CR LF.
DWORD Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

// The source pointer and the insert arguments are unnamed because neither is used: texts come only
// from the tables, and none of them contains a % insert sequence.
extern "C" DWORD FormatMessageW(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                                DWORD nSize, va_list*) {
  // Only plain system lookups are served. Text from a string and any line width setting are
  // refused rather than ignored, and at this point the caller's pointer has not been touched.
  if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwFlags & FORMAT_MESSAGE_FROM_STRING) ||
      (dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) || !lpBuffer)
    return Fail(ERROR_INVALID_PARAMETER);
  // With an allocated buffer, lpBuffer is really the address of the caller's pointer, null on failure.
  auto** out = reinterpret_cast<LPWSTR*>(lpBuffer);
  // Cleared before the language and the code are checked, so each later failure leaves the caller
  // with null. Without the allocate flag lpBuffer is an ordinary text buffer and must not be
  // written through out.
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) *out = nullptr;
  if (!KnownLanguage(dwLanguageId)) return Fail(ERROR_RESOURCE_LANG_NOT_FOUND);
  const wchar_t* text = SystemText(dwMessageId);
  if (!text) return Fail(ERROR_MR_MID_NOT_FOUND);
  const size_t length = std::wcslen(text);
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // nSize is the least size to allocate.
    const size_t chars = length + 1 > nSize ? length + 1 : nSize;
    // The block passes to the caller, who releases it with LocalFree. Sizes are counted in
    // characters and turned into bytes here: a 19-character text with nSize 0 gets 20 characters,
    // with nSize 64 it gets 64.
    auto* block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, chars * sizeof(wchar_t)));
    if (!block) return 0;
    std::memcpy(block, text, (length + 1) * sizeof(wchar_t));
    *out = block;
  } else {
    // nSize must leave room for the terminator: "Incorrect function." with its CR LF is 21
    // characters, so 22 is the least that works. A smaller buffer is left unwritten, not filled
    // with truncated text.
    if (length + 1 > nSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(lpBuffer, text, (length + 1) * sizeof(wchar_t));
  }
  // The count leaves out the terminator but includes the CR LF.
  return static_cast<DWORD>(length);
}
