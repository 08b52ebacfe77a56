// SafeArrayCreate, SafeArrayRedim and SafeArrayPutElement with bounds from the input: each call
// answers; an array that was made keeps bounds that fit in a LONG, and every element written can be read.
#include <windows.h>
#include <oleauto.h>

#include <climits>
#include <cstdlib>

#include "qzfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QzFuzz::Input in(data, size);
  static const VARTYPE kTypes[] = {VT_I4, VT_BSTR, VT_VARIANT, VT_R8, VT_UI1, VT_DISPATCH, VT_I2, VT_BOOL};
  const VARTYPE vt = kTypes[in.Byte() % 8];
  const UINT dims = 1 + in.Byte() % 3;
  SAFEARRAYBOUND bounds[3];
  for (UINT d = 0; d < dims; ++d) {
    // Counts stay small (the data is allocated); the lower bounds take any value.
    bounds[d].cElements = in.U32() % ((d == 0 && (in.Byte() & 1)) ? 65536u : 9u);
    bounds[d].lLbound = static_cast<LONG>(in.U32());
  }
  SAFEARRAY* sa = SafeArrayCreate(vt, dims, bounds);
  if (!sa) return 0;
  auto check = [&] {
    for (UINT d = 1; d <= SafeArrayGetDim(sa); ++d) {
      LONG low = 0;
      LONG high = 0;
      if (FAILED(SafeArrayGetLBound(sa, d, &low)) || FAILED(SafeArrayGetUBound(sa, d, &high))) std::abort();
      const SAFEARRAYBOUND& b = sa->rgsabound[SafeArrayGetDim(sa) - d];
      if (b.cElements && static_cast<long long>(low) + b.cElements - 1 != high) std::abort();
    }
  };
  check();
  for (int step = 0; step < 8 && !in.Empty(); ++step) {
    const uint8_t op = in.Byte();
    if (op % 3 == 0) {
      SAFEARRAYBOUND last = {in.U32() % 17u, static_cast<LONG>(in.U32())};
      SafeArrayRedim(sa, &last);
      check();
    } else {
      LONG index[3];
      // Summed unsigned: near LONG's top the index wraps, and the call must refuse it.
      for (UINT d = 0; d < dims; ++d)
        index[d] = static_cast<LONG>(in.U32() % 9u + static_cast<uint32_t>(sa->rgsabound[dims - 1 - d].lLbound));
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_I4;
      v.lVal = 7;
      BSTR text = SysAllocString(L"seven");
      LONG number = 7;
      double real = 7;
      VARIANT_BOOL yes = VARIANT_TRUE;
      SHORT small = 7;
      BYTE byte = 7;
      void* element = nullptr;
      switch (vt) {
        case VT_BSTR: element = text; break;
        case VT_VARIANT: element = &v; break;
        case VT_R8: element = &real; break;
        case VT_BOOL: element = &yes; break;
        case VT_I2: element = &small; break;
        case VT_UI1: element = &byte; break;
        case VT_DISPATCH: element = nullptr; break;
        default: element = &number; break;
      }
      if (SUCCEEDED(SafeArrayPutElement(sa, index, element))) {
        VARIANT out;
        VariantInit(&out);
        alignas(16) unsigned char got[32] = {};
        void* place = vt == VT_VARIANT ? static_cast<void*>(&out) : static_cast<void*>(got);
        if (FAILED(SafeArrayGetElement(sa, index, place))) std::abort();
        if (vt == VT_VARIANT) VariantClear(&out);
        if (vt == VT_BSTR) SysFreeString(*reinterpret_cast<BSTR*>(got));
      }
      SysFreeString(text);
    }
  }
  if (FAILED(SafeArrayDestroy(sa))) std::abort();
  return 0;
}
