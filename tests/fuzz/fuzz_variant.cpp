// VariantChangeType(Ex) from VT_BSTR to every scalar type and back, and VarBstrCmp: every
// conversion answers, and what it makes is a valid VARIANT of the type asked for.
#include <windows.h>
#include <oleauto.h>

#include <cstdlib>

#include "qzfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QzFuzz::Input in(data, size);
  const uint8_t flags = in.Byte();
  const LCID lcid = (in.Byte() & 1) ? 0x0409 : 0x0407;
  const std::wstring a = in.Text(128);
  const std::wstring b = in.Text(128);
  BSTR left = SysAllocStringLen(a.data(), static_cast<UINT>(a.size()));
  BSTR right = SysAllocStringLen(b.data(), static_cast<UINT>(b.size()));
  static const VARTYPE kTypes[] = {VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2, VT_UI4, VT_UI8, VT_INT, VT_UINT,
                                   VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_DECIMAL, VT_ERROR, VT_BSTR};
  static const USHORT kFlags[] = {0, VARIANT_NOVALUEPROP, VARIANT_ALPHABOOL, VARIANT_NOUSEROVERRIDE, VARIANT_LOCALBOOL};
  for (VARTYPE vt : kTypes) {
    VARIANT source;
    source.vt = VT_BSTR;
    source.bstrVal = left;
    VARIANT converted;
    VariantInit(&converted);
    const USHORT f = kFlags[flags % (sizeof kFlags / sizeof kFlags[0])];
    HRESULT hr = (flags & 0x80) ? VariantChangeType(&converted, &source, f, vt)
                                : VariantChangeTypeEx(&converted, &source, lcid, f, vt);
    if (SUCCEEDED(hr)) {
      if (converted.vt != vt) std::abort();
      // And back to text, and to the type again from that text.
      VARIANT text;
      VariantInit(&text);
      if (SUCCEEDED(VariantChangeTypeEx(&text, &converted, lcid, 0, VT_BSTR))) {
        if (text.vt != VT_BSTR) std::abort();
        VARIANT again;
        VariantInit(&again);
        VariantChangeTypeEx(&again, &text, lcid, 0, vt);
        VariantClear(&again);
      }
      VariantClear(&text);
    } else if (converted.vt != VT_EMPTY) {
      std::abort();  // a failed conversion hands back nothing
    }
    VariantClear(&converted);
    // In place, as callers do.
    VARIANT inPlace;
    inPlace.vt = VT_BSTR;
    inPlace.bstrVal = SysAllocStringLen(left, SysStringLen(left));
    VariantChangeType(&inPlace, &inPlace, 0, vt);
    VariantClear(&inPlace);
  }
  for (ULONG cmpFlags : {0UL, 1UL, 0x1000UL}) {
    const HRESULT one = VarBstrCmp(left, right, lcid, cmpFlags);
    const HRESULT other = VarBstrCmp(right, left, lcid, cmpFlags);
    if (one < VARCMP_LT || one > VARCMP_NULL) std::abort();
    // The order is antisymmetric.
    if ((one == VARCMP_LT) != (other == VARCMP_GT) || (one == VARCMP_EQ) != (other == VARCMP_EQ)) std::abort();
  }
  SysFreeString(left);
  SysFreeString(right);
  return 0;
}
