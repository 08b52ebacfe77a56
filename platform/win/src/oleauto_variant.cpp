// VARIANT lifetime: VariantInit, VariantClear, VariantCopy, VariantCopyInd.
//
// Valid VARIANT types are the automation types: EMPTY, NULL, the integers, R4, R8, CY, DATE, BSTR,
// DISPATCH, ERROR, BOOL, UNKNOWN and DECIMAL; each of these (but EMPTY and NULL) and VARIANT by
// reference; arrays of them and of VARIANT, also by reference. VT_RECORD is not supported here
// (no IRecordInfo in this subset) and is refused like any other invalid type.
#include <cstring>

#include "oleauto_internal.h"

namespace QzOle {

namespace {

bool IsScalarOrStringType(VARTYPE base) {
  switch (base) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_DECIMAL:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsValidArrayElementType(VARTYPE vt) { return IsScalarOrStringType(vt) || vt == VT_VARIANT; }

bool IsValidVariantType(VARTYPE vt) {
  if (vt & ~(VT_BYREF | VT_ARRAY | VT_TYPEMASK)) return false;
  const VARTYPE base = vt & VT_TYPEMASK;
  if (vt & VT_ARRAY) return IsValidArrayElementType(base);
  if (vt & VT_BYREF) return IsScalarOrStringType(base) || base == VT_VARIANT;
  return IsScalarOrStringType(base) || base == VT_EMPTY || base == VT_NULL;
}

// Size of the value a VT_BYREF pointer of this base type points to (scalars only).
size_t ScalarSize(VARTYPE base) {
  switch (base) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    default: return 0;
  }
}

// *out (not initialised) receives a copy of in (valid type): strings and arrays deep, interfaces
// referenced, by-reference values as the same reference.
HRESULT CopyValue(VARIANT* out, const VARIANT* in) {
  VARIANT v = *in;
  if (!(in->vt & VT_BYREF)) {
    if (in->vt & VT_ARRAY) {
      v.parray = nullptr;
      if (in->parray) {
        const HRESULT hr = SafeArrayCopy(in->parray, &v.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (in->vt == VT_BSTR) {
      bool ok;
      v.bstrVal = CopyBstr(in->bstrVal, &ok);
      if (!ok) return E_OUTOFMEMORY;
    } else if ((in->vt == VT_DISPATCH || in->vt == VT_UNKNOWN) && in->punkVal) {
      in->punkVal->AddRef();
    }
  }
  *out = v;
  return S_OK;
}

// *out (not initialised) receives the value that the VT_BYREF variant in refers to.
HRESULT CopyReferenced(VARIANT* out, const VARIANT* in) {
  const VARTYPE base = in->vt & ~VT_BYREF;
  if (!in->byref) return E_INVALIDARG;
  if (base == VT_VARIANT) {
    const VARIANT* inner = in->pvarVal;
    if (inner->vt == (VT_VARIANT | VT_BYREF)) return E_INVALIDARG;
    if (!IsValidVariantType(inner->vt)) return DISP_E_BADVARTYPE;
    return (inner->vt & VT_BYREF) ? CopyReferenced(out, inner) : CopyValue(out, inner);
  }
  VARIANT v;
  std::memset(&v, 0, sizeof v);
  if (base & VT_ARRAY) {
    if (*in->pparray) {
      const HRESULT hr = SafeArrayCopy(*in->pparray, &v.parray);
      if (FAILED(hr)) return hr;
    }
  } else if (base == VT_DECIMAL) {
    v.decVal = *in->pdecVal;
  } else if (base == VT_BSTR) {
    bool ok;
    v.bstrVal = CopyBstr(*in->pbstrVal, &ok);
    if (!ok) return E_OUTOFMEMORY;
  } else if (base == VT_DISPATCH || base == VT_UNKNOWN) {
    v.punkVal = *in->ppunkVal;
    if (v.punkVal) v.punkVal->AddRef();
  } else {
    std::memcpy(&v.llVal, in->byref, ScalarSize(base));
  }
  v.vt = base;
  *out = v;
  return S_OK;
}

}  // namespace QzOle

extern "C" {

void VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  const VARTYPE vt = pvarg->vt;
  if (!QzOle::IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      const HRESULT hr = SafeArrayDestroy(pvarg->parray);
      if (FAILED(hr)) return hr;  // a locked array stays where it is
    } else if (vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) && pvarg->punkVal) {
      pvarg->punkVal->Release();
    }
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (!QzOle::IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc) return S_OK;
  VARIANT copy;
  HRESULT hr = QzOle::CopyValue(&copy, pvargSrc);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!QzOle::IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  VARIANT copy;
  HRESULT hr = QzOle::CopyReferenced(&copy, pvargSrc);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvarDest);  // in place: clearing a reference frees nothing
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvarDest = copy;
  return S_OK;
}

}  // extern "C"
