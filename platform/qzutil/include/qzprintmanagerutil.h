// Paper sizes that the printer record has no constant for, and fresh printer records.
//
// The interface's paper size values 14339 and 14357 to 14364, 14366 and 14367 have no DEVMODE
// constant: they are written as a user size (DMPAPER_USER, 256) with both lengths from the table
// below (tenths of a millimetre). Reading a user size back, FindPaperSize recognises the one
// size with a constant the interface maps (A2, 66) and gives 256 for the others.
#pragma once

#include <windows.h>

namespace QzPrintManagerUtil {

class CQzUnsupportedPaperSize {
 public:
  // code: one of FindPaperCode's codes; another code makes SetPaperSize fail.
  explicit CQzUnsupportedPaperSize(int code) : m_code(code) {}

  // The table's code of an interface paper size value (1 to 11); 0 for a value not in it.
  static int FindPaperCode(LONG value);
  // The DEVMODE paper size for a paper of that length and width in centimetres: 66 for A2 (to a
  // tenth of a millimetre, either orientation), else DMPAPER_USER.
  static short FindPaperSize(double lengthCm, double widthCm);

  // dmPaperSize 256, dmPaperLength and dmPaperWidth from the table, and their three dmFields
  // bits; E_INVALIDARG for a null record or an unknown code.
  HRESULT SetPaperSize(DEVMODEW* mode) const;

 private:
  int m_code;
};

// The named printer's default record with its driver data, new[]-allocated (free with
// FreeDEVMODE). A null or unknown name or a failing printer E_FAIL; no memory E_OUTOFMEMORY.
HRESULT GenerateNewDEVMODE(const wchar_t* deviceName, DEVMODEW** mode);
void FreeDEVMODE(DEVMODEW* mode);

}  // namespace QzPrintManagerUtil
