// The application's printer defaults, read from the default printer through the spooler only.
#include "afxwin.h"

#include <winspool.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A movable zero-filled block holding the bytes; null when it cannot be made.
HGLOBAL BlockOf(const void* bytes, SIZE_T size) {
  HGLOBAL block = GlobalAlloc(GHND, size);
  if (!block) return nullptr;
  void* target = GlobalLock(block);
  if (!target) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(target, bytes, size);
  GlobalUnlock(block);
  return block;
}

// The names block: the header in the first four characters (its 8 bytes on Windows), then driver,
// device and port names, offsets in characters.
HGLOBAL NamesOf(const std::wstring& driver, const std::wstring& device, const std::wstring& port) {
  static_assert(sizeof(DEVNAMES) <= 4 * sizeof(WCHAR));
  std::vector<WCHAR> text(4, 0);
  DEVNAMES names{};
  // Each offset is the text length so far. Driver "drv", device "Lab" and port "LPT1" start at 4,
  // 8 and 12, and the block has 17 characters.
  names.wDriverOffset = static_cast<WORD>(text.size());
  text.insert(text.end(), driver.begin(), driver.end());
  text.push_back(0);
  names.wDeviceOffset = static_cast<WORD>(text.size());
  text.insert(text.end(), device.begin(), device.end());
  text.push_back(0);
  names.wOutputOffset = static_cast<WORD>(text.size());
  text.insert(text.end(), port.begin(), port.end());
  text.push_back(0);
  // Copied last, since the offsets are known only once the text is laid out.
  std::memcpy(text.data(), &names, sizeof(names));
  return BlockOf(text.data(), text.size() * sizeof(WCHAR));
}

}  // namespace

BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLGW* pPrintDlg) {
  if (!pPrintDlg) return FALSE;
  // While a DEVMODE block is held the spooler is not asked again, so a changed default printer
  // goes unnoticed until the blocks are replaced.
  if (!m_hDevMode) {
    DWORD length = 0;
    GetDefaultPrinterW(nullptr, &length);
    if (length == 0) return FALSE;
    std::wstring name(length, L'\0');
    if (!GetDefaultPrinterW(name.data(), &length)) return FALSE;
    // The length counts the terminator: "Lab" reports 4 and is cut to 3.
    name.resize(length - 1);
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) return FALSE;
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed ? needed : 1);
    const LONG modeSize = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
    std::vector<BYTE> mode(modeSize > 0 ? static_cast<size_t>(modeSize) : 0);
    // The sizes are tested before the calls that fill the buffers. The result is kept in a
    // variable so that the printer is closed on success and failure alike.
    const bool read = needed && GetPrinterW(printer, 2, info.data(), needed, &needed) && modeSize > 0 &&
                      DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<PDEVMODEW>(mode.data()),
                                          nullptr, DM_OUT_BUFFER) == IDOK;
    ClosePrinter(printer);
    if (!read) return FALSE;
    // The driver and port strings lie inside info, which must therefore outlive the call to
    // NamesOf.
    const auto* details = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    HGLOBAL devMode = BlockOf(mode.data(), mode.size());
    HGLOBAL devNames = devMode ? NamesOf(details->pDriverName ? details->pDriverName : L"", name,
                                         details->pPortName ? details->pPortName : L"")
                               : nullptr;
    // Covers both blocks, as devNames is also null when devMode could not be made. The
    // application's fields are still untouched here.
    if (!devNames) {
      GlobalFree(devMode);
      return FALSE;
    }
    SelectPrinter(devNames, devMode, TRUE);
  }
  // These are the application's own handles, not copies; a caller that frees them leaves
  // m_hDevMode and m_hDevNames dangling.
  pPrintDlg->hDevMode = m_hDevMode;
  pPrintDlg->hDevNames = m_hDevNames;
  return TRUE;
}

void CWinApp::SelectPrinter(HGLOBAL hDevNames, HGLOBAL hDevMode, BOOL bFreeOld) {
  if (bFreeOld) {
    // A block passed in again is the one to keep, so it is not freed.
    if (m_hDevNames && m_hDevNames != hDevNames) GlobalFree(m_hDevNames);
    if (m_hDevMode && m_hDevMode != hDevMode) GlobalFree(m_hDevMode);
  }
  m_hDevNames = hDevNames;
  m_hDevMode = hDevMode;
}
