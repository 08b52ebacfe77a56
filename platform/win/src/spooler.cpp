// The print spooler over the stand-in registry's printer list (winspool.h). A printer name is only
// looked up in the list; job files are named by the spooler, never after client text.
#include <windows.h>
#include <winspool.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qzcontrol.h"
#include "qztext.h"
#include "winsys_internal.h"

namespace {

// Emulates part of the Windows print API on registry values and plain files. OpenPrinterW checks
// the name against the list and hands out a Printer as the handle; the calls that take a handle
// look it up in the shared Handles set before touching it. A print job runs StartDocPrinterW,
// WritePrinter and EndDocPrinter in that order, with the open stream held in the Printer.
// GetPrinterW and DocumentPropertiesW read the printer's settings from the registry on each call,
// so a changed value shows without reopening the printer.
constexpr wchar_t kPrintersKey[] = L"Software\\Talmaris\\StandIn\\Printers";

struct Printer {
  std::wstring name;
  // Non-null between a successful StartDocPrinterW and EndDocPrinter; the job calls test it to
  // tell whether a document is open.
  std::unique_ptr<std::ofstream> job;
  DWORD jobId = 0;
};

// The set is allocated once and not deleted, so handles can still be checked while static objects
// are being destroyed at exit.
std::set<Printer*>& Handles() {
  static auto* handles = new std::set<Printer*>;
  return *handles;
}

// Compares the pointer value alone, so a null or unknown handle yields null without being
// dereferenced.
Printer* Find(HANDLE handle) {
  auto* printer = static_cast<Printer*>(handle);
  return Handles().count(printer) ? printer : nullptr;
}

std::wstring PrinterKey(const std::wstring& name) { return std::wstring(kPrintersKey) + L"\\" + name; }

// A known printer: a subkey of the list; names with a separator are never keys of it.
bool IsKnown(const std::wstring& name) {
  // The length limit leaves room for the terminator in dmDeviceName: with CCHDEVICENAME at 32, a
  // name has at most 31 characters.
  if (name.empty() || name.find(L'\\') != std::wstring::npos || name.size() >= CCHDEVICENAME) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, PrinterKey(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::wstring Text(const std::wstring& key, const wchar_t* value) {
  std::wstring text;
  return QzWin::ReadRegistryString(HKEY_CURRENT_USER, key, value, &text) == ERROR_SUCCESS ? text : std::wstring();
}

// A missing value, or one that is not a REG_DWORD, gives the fallback, as RRF_RT_REG_DWORD makes
// RegGetValueW refuse other types.
DWORD Number(const std::wstring& name, const wchar_t* value, DWORD fallback) {
  DWORD number = 0;
  DWORD size = sizeof(number);
  return RegGetValueW(HKEY_CURRENT_USER, PrinterKey(name).c_str(), value, RRF_RT_REG_DWORD, nullptr, &number, &size) ==
                 ERROR_SUCCESS
             ? number
             : fallback;
}

// The printer's DEVMODE with its driver data: dmSize bytes of the record, then dmDriverExtra bytes.
std::vector<unsigned char> DevModeBytes(const std::wstring& name) {
  DEVMODEW mode{};
  name.copy(mode.dmDeviceName, CCHDEVICENAME - 1);
  mode.dmSpecVersion = 0x0401;
  // The cast to WORD comes before the clamp: a Size of 65536 becomes 0 and is then raised to the
  // minimum.
  mode.dmSize = static_cast<WORD>(Number(name, L"Size", sizeof(DEVMODEW)));
  // A record holds at least its own sizes and fields, at most the whole DEVMODEW.
  mode.dmSize = std::clamp<WORD>(mode.dmSize, offsetof(DEVMODEW, dmOrientation), sizeof(DEVMODEW));
  mode.dmDriverExtra = static_cast<WORD>(Number(name, L"DriverExtra", 0));
  mode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_DEFAULTSOURCE | DM_COLOR;
  mode.dmOrientation = static_cast<short>(Number(name, L"Orientation", DMORIENT_PORTRAIT));
  mode.dmPaperSize = static_cast<short>(Number(name, L"PaperSize", 9));
  mode.dmPaperLength = static_cast<short>(Number(name, L"PaperLength", 2970));
  mode.dmPaperWidth = static_cast<short>(Number(name, L"PaperWidth", 2100));
  mode.dmCopies = static_cast<short>(Number(name, L"Copies", 1));
  mode.dmDefaultSource = static_cast<short>(Number(name, L"DefaultSource", 7));
  mode.dmColor = static_cast<short>(Number(name, L"Color", DMCOLOR_COLOR));
  std::vector<unsigned char> bytes(mode.dmSize + mode.dmDriverExtra);
  // A Size below the full record cuts off its trailing fields, and the driver data starts right at
  // the cut.
  std::memcpy(bytes.data(), &mode, mode.dmSize);
  // With a DriverExtra of 300 the bytes count from 0 to 255, then from 0 to 43.
  for (size_t i = 0; i < mode.dmDriverExtra; ++i) bytes[mode.dmSize + i] = static_cast<unsigned char>(i % 256);
  return bytes;
}

// Rounds up to a multiple of 8: 13 becomes 20 and is masked to 16, while 0 and 16 stay as they
// are.
size_t Align(size_t offset) { return (offset + 7) & ~static_cast<size_t>(7); }

}  // namespace

extern "C" {

BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW) {
  if (!phPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = nullptr;
  int32_t code = 0;
  // An injected failure without a code of its own reports an invalid printer name. The handle is
  // already null here, so a failed open leaves no stale value with the caller.
  if (QzControl::ShouldFail("OpenPrinterW", &code)) {
    SetLastError(code ? static_cast<DWORD>(code) : ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  if (!pPrinterName || !IsKnown(pPrinterName)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  auto* printer = new Printer{pPrinterName, nullptr, 0};
  Handles().insert(printer);
  *phPrinter = printer;
  return TRUE;
}

BOOL ClosePrinter(HANDLE hPrinter) {
  Printer* printer = Find(hPrinter);
  if (!printer) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The handle leaves the set before its memory goes, so Find does not look up a freed Printer. A
  // document still open is closed by the stream's destructor, without an EndDoc log line.
  Handles().erase(printer);
  delete printer;
  return TRUE;
}

// A call with a null or short buffer fails but reports the size in *pcbNeeded; a second call with
// that size gets the data. The buffer holds the record, then the DEVMODE, then the strings, and
// the record's pointers lead into this same buffer.
BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  Printer* printer = Find(hPrinter);
  if (!printer || !pcbNeeded) {
    SetLastError(printer ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  const std::wstring key = PrinterKey(printer->name);
  const std::wstring strings[] = {printer->name, Text(key, L"Port"), Text(key, L"Driver")};
  const bool withDevMode = Number(printer->name, L"NoDevMode", 0) == 0;
  const std::vector<unsigned char> mode = withDevMode ? DevModeBytes(printer->name) : std::vector<unsigned char>();
  // This sum must match how far `next` moves below. Without a DEVMODE its part is 0. The strings
  // go last, as their lengths do not keep the 8-byte alignment.
  size_t needed = Align(sizeof(PRINTER_INFO_2W)) + Align(mode.size());
  for (const std::wstring& text : strings) needed += (text.size() + 1) * sizeof(WCHAR);
  *pcbNeeded = static_cast<DWORD>(needed);
  if (!pPrinter || cbBuf < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memset(pPrinter, 0, needed);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(pPrinter);
  unsigned char* next = pPrinter + Align(sizeof(PRINTER_INFO_2W));
  if (withDevMode) {
    std::memcpy(next, mode.data(), mode.size());
    info->pDevMode = reinterpret_cast<LPDEVMODEW>(next);
    next += Align(mode.size());
  }
  // Same order as `strings`, because the loop pairs the two arrays by index.
  LPWSTR* fields[] = {&info->pPrinterName, &info->pPortName, &info->pDriverName};
  for (size_t i = 0; i < 3; ++i) {
    auto* text = reinterpret_cast<LPWSTR>(next);
    std::memcpy(text, strings[i].c_str(), (strings[i].size() + 1) * sizeof(WCHAR));
    *fields[i] = text;
    next += (strings[i].size() + 1) * sizeof(WCHAR);
  }
  info->Attributes = 0x40;  // local
  return TRUE;
}

LONG DocumentPropertiesW(HWND, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput, PDEVMODEW,
                         DWORD fMode) {
  if (QzControl::ShouldFail("DocumentPropertiesW")) return -1;
  Printer* printer = Find(hPrinter);
  // A valid handle wins over pDeviceName; with neither, the empty name fails IsKnown.
  const std::wstring name = printer ? printer->name : (pDeviceName ? pDeviceName : L"");
  if (!IsKnown(name)) return -1;
  const std::vector<unsigned char> mode = DevModeBytes(name);
  // Mode 0 asks for the size, driver data included. The copy below gets no buffer size, so the
  // caller must provide at least this many bytes.
  if (fMode == 0) return static_cast<LONG>(mode.size());
  if ((fMode & DM_OUT_BUFFER) == 0 || !pDevModeOutput) return -1;
  std::memcpy(pDevModeOutput, mode.data(), mode.size());
  return IDOK;
}

BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
  if (!pcchBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring name = Text(kPrintersKey, L"Default");
  // A missing Default reads as empty and fails here, as does one that names a printer not in the
  // list.
  if (!IsKnown(name)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // Counted in characters with the terminator: a name of 5 needs 6.
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!pszBuffer || *pcchBuffer < needed) {
    *pcchBuffer = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(pszBuffer, name.c_str(), needed * sizeof(WCHAR));
  *pcchBuffer = needed;
  return TRUE;
}

DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  static std::atomic<DWORD> nextJob{1};
  Printer* printer = Find(hPrinter);
  if (!printer || Level != 1 || !pDocInfo || printer->job) {
    SetLastError(printer ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  const std::wstring folder = Text(kPrintersKey, L"SpoolFolder");
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // The id is the next number whose file does not exist yet: a job of an earlier process in the
  // same folder is never overwritten.
  DWORD id = 0;
  std::string path;
  // O_EXCL makes the existence check and the creation one step. With job1.prn and job2.prn on
  // disk, a new process tries 1 and 2, gets EEXIST for both and takes 3.
  for (;;) {
    id = nextJob++;
    path = QzWin::NativePath(folder) + "/job" + std::to_string(id) + ".prn";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      break;
    }
    // Errors other than an existing file would repeat for the next number, so they end the search,
    // as does the highest id.
    if (errno != EEXIST || id == 0xFFFFFFFFu) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return 0;
    }
  }
  auto file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!*file) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  const auto* info = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  QzControl::Log("spooler", "StartDoc " + std::to_string(id) + " " + QzText::ToUtf8(printer->name) + " " +
                                QzText::ToUtf8(info->pDocName ? info->pDocName : L""));
  // Set last, so an earlier return leaves the printer without an open document.
  printer->job = std::move(file);
  printer->jobId = id;
  return id;
}

BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  Printer* printer = Find(hPrinter);
  if (pcWritten) *pcWritten = 0;
  if (!printer || !printer->job || (!pBuf && cbBuf)) {
    SetLastError(printer ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  printer->job->write(static_cast<const char*>(pBuf), cbBuf);
  // A failed stream stays failed, so later writes to this job fail too; *pcWritten is still 0
  // here.
  if (!*printer->job) return FALSE;
  if (pcWritten) *pcWritten = cbBuf;
  return TRUE;
}

BOOL EndDocPrinter(HANDLE hPrinter) {
  Printer* printer = Find(hPrinter);
  if (!printer || !printer->job) {
    SetLastError(printer ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  printer->job->close();
  // An empty job lets the same handle start another document. The id stays in place for the log
  // line below.
  printer->job.reset();
  QzControl::Log("spooler", "EndDoc " + std::to_string(printer->jobId));
  return TRUE;
}

}  // extern "C"
