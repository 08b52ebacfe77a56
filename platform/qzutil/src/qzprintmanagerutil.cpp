/*
 * Finds paper sizes in a fixed table and writes a chosen one into a DEVMODE as a user-defined
 * paper. A1-based position in the table serves as the code that links the lookup to the write. It
 * also recognises A2 from its measured sides and allocates a printer's default DEVMODE, which goes
 * back through FreeDEVMODE.
 */
#include "qzprintmanagerutil.h"

#include <winspool.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace QzPrintManagerUtil {

namespace {

struct PaperSize {
  LONG value;   // the interface's value
  short width;  // tenths of a millimetre
  short length;
};

// Codes are positions in this table, from 1.
constexpr PaperSize kSizes[] = {
    {14339, 4200, 5940},   // A2
    {14357, 8410, 11890},  // A0
    {14358, 5940, 8410},   // A1
    {14359, 2290, 3050},   // Arch A
    {14360, 3050, 4570},   // Arch B
    {14361, 4570, 6100},   // Arch C
    {14362, 6100, 9140},   // Arch D
    {14363, 9140, 12190},  // Arch E
    {14364, 7110, 10160},  // F
    {14366, 740, 1050},    // A7
    {14367, 1250, 1760},   // B6
};

constexpr short kA2 = 66;

}  // namespace

// Value 14357 gives 2, the second row; an unlisted value gives 0, which is outside the range
// SetPaperSize accepts.
int CQzUnsupportedPaperSize::FindPaperCode(LONG value) {
  for (size_t i = 0; i < std::size(kSizes); ++i)
    if (kSizes[i].value == value) return static_cast<int>(i + 1);
  return 0;
}

short CQzUnsupportedPaperSize::FindPaperSize(double lengthCm, double widthCm) {
  // Centimetres become the table's tenths of a millimetre: 59.4 gives 5940.
  const double length = lengthCm * 100.0;
  const double width = widthCm * 100.0;
  const PaperSize& a2 = kSizes[0];
  // The products are floating point, so sides match when they differ by less than a tenth of a
  // millimetre.
  const auto matches = [](double a, double b) { return std::fabs(a - b) < 1.0; };
  if ((matches(length, a2.length) && matches(width, a2.width)) || (matches(length, a2.width) && matches(width, a2.length)))
    return kA2;
  return DMPAPER_USER;
}

HRESULT CQzUnsupportedPaperSize::SetPaperSize(DEVMODEW* mode) const {
  if (!mode || m_code < 1 || m_code > static_cast<int>(std::size(kSizes))) return E_INVALIDARG;
  const PaperSize& size = kSizes[m_code - 1];
  mode->dmPaperSize = DMPAPER_USER;
  mode->dmPaperLength = size.length;
  mode->dmPaperWidth = size.width;
  // Printer drivers heed only the members flagged in dmFields, so the flags must go with the three
  // values.
  mode->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
  return S_OK;
}

HRESULT GenerateNewDEVMODE(const wchar_t* deviceName, DEVMODEW** mode) {
  if (!mode) return E_INVALIDARG;
  *mode = nullptr;
  if (!deviceName || !*deviceName) return E_FAIL;
  // The printer calls take a non-const name, hence the copy.
  std::wstring name(deviceName);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return E_FAIL;
  // With no buffer and mode 0 the call returns the bytes needed, including the driver's private
  // data, or a negative value on failure.
  const LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
  HRESULT hr = E_FAIL;
  if (size >= static_cast<LONG>(offsetof(DEVMODEW, dmFormName))) {
    // At least a whole DEVMODEW is allocated and zeroed, even when the driver reports a shorter
    // structure.
    auto* bytes = new (std::nothrow) BYTE[static_cast<size_t>(size) < sizeof(DEVMODEW) ? sizeof(DEVMODEW) : size]();
    if (!bytes) {
      hr = E_OUTOFMEMORY;
    } else if (DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(bytes), nullptr,
                                   DM_OUT_BUFFER) == IDOK) {
      *mode = reinterpret_cast<DEVMODEW*>(bytes);
      hr = S_OK;
    } else {
      delete[] bytes;
    }
  }
  ClosePrinter(printer);
  return hr;
}

// The block was allocated as a BYTE array, so it must be deleted as one; null is accepted.
void FreeDEVMODE(DEVMODEW* mode) { delete[] reinterpret_cast<BYTE*>(mode); }

}  // namespace QzPrintManagerUtil
