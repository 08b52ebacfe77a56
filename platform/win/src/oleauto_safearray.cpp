// SAFEARRAY with the Windows descriptor layout.
//
// Dimensions: the caller's bounds and index vectors list dimensions left to right (dimension 1
// first: rgsabound[0] of SafeArrayCreate, rgIndices[0], nDim 1). The descriptor stores its bounds in
// reverse, so psa->rgsabound[0] is the last (rightmost) dimension, the one SafeArrayRedim changes.
// Memory order is column-major: the leftmost index varies fastest.
//
// The 16 bytes before the descriptor hold, as on Windows, the element VARTYPE in their last 4 bytes
// (FADF_HAVEVARTYPE) or, for arrays of interfaces, the interface id (FADF_HAVEIID).
//
// A caller may build its own descriptor (on its stack, in a structure, over static data) and mark it
// FADF_AUTO, FADF_STATIC or FADF_EMBEDDED: neither that descriptor nor its data is ever freed here,
// only the elements it owns. FADF_FIXEDSIZE arrays are never resized.
#include <qzcontrol.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oleauto_internal.h"

namespace {

constexpr size_t kPrefix = 16;
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull;  // Windows sizes arrays in 32 bits
constexpr ULONG kMaxLocks = 0xFFFF;

std::atomic<int64_t>& LiveArrays() {
  static std::atomic<int64_t>& counter = QzControl::Counter("win.safearray");
  return counter;
}

ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: return sizeof(void*);
    case VT_DECIMAL: return sizeof(DECIMAL);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

constexpr USHORT kNotOurs = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;

// The upper bound lLbound + cElements - 1 must be a LONG too (an empty array's is lLbound - 1).
bool BoundFits(const SAFEARRAYBOUND& b) {
  const int64_t upper = static_cast<int64_t>(b.lLbound) + b.cElements - 1;
  return upper >= INT32_MIN && upper <= INT32_MAX;
}

size_t DescriptorSize(UINT cDims) { return sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND); }
char* BlockOf(SAFEARRAY* psa) { return reinterpret_cast<char*>(psa) - kPrefix; }

// Product of the element counts of descriptor dimensions [from, cDims), or false when it is too big.
bool CountCells(const SAFEARRAY* psa, UINT from, uint64_t* count) {
  uint64_t n = 1;
  for (UINT i = from; i < psa->cDims; ++i) {
    n *= psa->rgsabound[i].cElements;
    if (n > kMaxDataBytes) return false;
  }
  *count = n;
  return true;
}

uint64_t CellCount(const SAFEARRAY* psa) {
  uint64_t n = 0;
  return CountCells(psa, 0, &n) ? n : 0;
}

bool CellOffset(const SAFEARRAY* psa, const LONG* rgIndices, uint64_t* cell) {
  uint64_t offset = 0, stride = 1;
  for (UINT i = 0; i < psa->cDims; ++i) {
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - i];
    const int64_t k = static_cast<int64_t>(rgIndices[i]) - b.lLbound;
    if (k < 0 || k >= static_cast<int64_t>(b.cElements)) return false;
    offset += static_cast<uint64_t>(k) * stride;
    stride *= b.cElements;
  }
  *cell = offset;
  return true;
}

char* CellAddress(SAFEARRAY* psa, uint64_t cell) { return static_cast<char*>(psa->pvData) + cell * psa->cbElements; }

// Frees what cells [from, to) own and zeroes them.
void ClearCells(SAFEARRAY* psa, uint64_t from, uint64_t to) {
  if (!psa->pvData || from >= to) return;
  for (uint64_t i = from; i < to; ++i) {
    char* p = CellAddress(psa, i);
    if (psa->fFeatures & FADF_BSTR) {
      SysFreeString(*reinterpret_cast<BSTR*>(p));
    } else if (psa->fFeatures & FADF_VARIANT) {
      VariantClear(reinterpret_cast<VARIANT*>(p));
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
      if (IUnknown* unk = *reinterpret_cast<IUnknown**>(p)) unk->Release();
    }
  }
  std::memset(CellAddress(psa, from), 0, (to - from) * psa->cbElements);
}

// Copies one cell's value from src into the zeroed cell dst with the ownership rules of the type.
HRESULT CopyCell(const SAFEARRAY* psa, char* dst, const char* src) {
  if (psa->fFeatures & FADF_BSTR) {
    bool ok;
    *reinterpret_cast<BSTR*>(dst) = QzOle::CopyBstr(*reinterpret_cast<const BSTR*>(src), &ok);
    return ok ? S_OK : E_OUTOFMEMORY;
  }
  if (psa->fFeatures & FADF_VARIANT) {
    const VARIANT* v = reinterpret_cast<const VARIANT*>(src);
    if (!QzOle::IsValidVariantType(v->vt)) return DISP_E_BADVARTYPE;
    return QzOle::CopyValue(reinterpret_cast<VARIANT*>(dst), v);
  }
  std::memcpy(dst, src, psa->cbElements);
  if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    if (IUnknown* unk = *reinterpret_cast<IUnknown* const*>(src)) unk->AddRef();
  }
  return S_OK;
}

void* AllocData(uint64_t bytes) { return std::calloc(1, bytes ? bytes : 1); }

}  // namespace

extern "C" {

// Fault points of their own names: "SafeArrayCreate" (null; SafeArrayCreateVector too),
// "SafeArrayAccessData" and "SafeArrayRedim" (the armed code, E_UNEXPECTED / E_OUTOFMEMORY for 0),
// each taken after the argument checks.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  static const std::string kPoint = "SafeArrayCreate";
  if (!rgsabound || cDims == 0 || cDims > 0xFFFF || !QzOle::IsValidArrayElementType(vt)) return nullptr;
  if (QzControl::ShouldFail(kPoint)) return nullptr;
  const ULONG elemSize = ElementSize(vt);
  uint64_t cells = 1;
  for (UINT i = 0; i < cDims; ++i) {
    if (!BoundFits(rgsabound[i])) return nullptr;
    cells *= rgsabound[i].cElements;
    if (cells > kMaxDataBytes) return nullptr;
  }
  if (cells * elemSize > kMaxDataBytes) return nullptr;

  char* block = static_cast<char*>(std::calloc(1, kPrefix + DescriptorSize(cDims)));
  if (!block) return nullptr;
  SAFEARRAY* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
  psa->pvData = AllocData(cells * elemSize);
  if (!psa->pvData) {
    std::free(block);
    return nullptr;
  }
  psa->cDims = static_cast<USHORT>(cDims);
  psa->cbElements = elemSize;
  for (UINT i = 0; i < cDims; ++i) psa->rgsabound[cDims - 1 - i] = rgsabound[i];
  switch (vt) {
    case VT_UNKNOWN:
      psa->fFeatures = FADF_HAVEIID | FADF_UNKNOWN;
      std::memcpy(block, &IID_IUnknown, sizeof(IID));
      break;
    case VT_DISPATCH:
      psa->fFeatures = FADF_HAVEIID | FADF_DISPATCH;
      std::memcpy(block, &IID_IDispatch, sizeof(IID));
      break;
    default: {
      psa->fFeatures = FADF_HAVEVARTYPE | (vt == VT_BSTR ? FADF_BSTR : 0) | (vt == VT_VARIANT ? FADF_VARIANT : 0);
      const DWORD stored = vt;
      std::memcpy(block + kPrefix - sizeof(DWORD), &stored, sizeof(DWORD));
    }
  }
  ++LiveArrays();
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

// The elements are released; the data block is freed unless the caller marked it as its own.
HRESULT SafeArrayDestroyData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  ClearCells(psa, 0, CellCount(psa));
  if (!(psa->fFeatures & kNotOurs)) {
    std::free(psa->pvData);
    psa->pvData = nullptr;
  }
  return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  const HRESULT hr = SafeArrayDestroyData(psa);
  if (FAILED(hr)) return hr;
  if (psa->fFeatures & kNotOurs) return S_OK;
  std::free(BlockOf(psa));
  --LiveArrays();
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(static_cast<int64_t>(b.lLbound) + b.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  std::atomic_ref<ULONG> locks(psa->cLocks);
  ULONG n = locks.load();
  do {
    if (n >= kMaxLocks) return E_UNEXPECTED;
  } while (!locks.compare_exchange_weak(n, n + 1));
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  std::atomic_ref<ULONG> locks(psa->cLocks);
  ULONG n = locks.load();
  do {
    if (n == 0) return E_UNEXPECTED;
  } while (!locks.compare_exchange_weak(n, n - 1));
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  static const std::string kPoint = "SafeArrayAccessData";
  if (!psa || !ppvData) return E_INVALIDARG;
  int32_t code = 0;
  if (QzControl::ShouldFail(kPoint, &code)) return code ? code : E_UNEXPECTED;
  const HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
  if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
  uint64_t cell;
  if (!CellOffset(psa, rgIndices, &cell)) return DISP_E_BADINDEX;
  *ppvData = CellAddress(psa, cell);
  return S_OK;
}

// pv is an out parameter: a BSTR or VARIANT is written as a new copy that the caller owns, an
// interface AddRef'd. Whatever pv held before is not freed.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices || !pv) return E_INVALIDARG;
  uint64_t cell;
  if (!CellOffset(psa, rgIndices, &cell)) return DISP_E_BADINDEX;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  alignas(16) char out[sizeof(VARIANT)] = {};
  hr = psa->cbElements <= sizeof out ? CopyCell(psa, out, CellAddress(psa, cell)) : E_UNEXPECTED;
  if (SUCCEEDED(hr)) std::memcpy(pv, out, psa->cbElements);
  SafeArrayUnlock(psa);
  return hr;
}

// As on Windows, pv is the BSTR or interface pointer itself for those element types, and points to
// the value for all others. The array keeps its own copy (or reference).
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices) return E_INVALIDARG;
  const bool byValue = (psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH)) != 0;
  if (!pv && !byValue) return E_INVALIDARG;
  uint64_t cell;
  if (!CellOffset(psa, rgIndices, &cell)) return DISP_E_BADINDEX;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  char* dst = CellAddress(psa, cell);
  if (psa->fFeatures & FADF_BSTR) {
    bool ok;
    BSTR copy = QzOle::CopyBstr(static_cast<BSTR>(pv), &ok);
    if (ok) {
      SysFreeString(*reinterpret_cast<BSTR*>(dst));
      *reinterpret_cast<BSTR*>(dst) = copy;
    } else {
      hr = E_OUTOFMEMORY;
    }
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* fresh = static_cast<IUnknown*>(pv);
    if (fresh) fresh->AddRef();
    IUnknown* old = *reinterpret_cast<IUnknown**>(dst);
    *reinterpret_cast<IUnknown**>(dst) = fresh;
    if (old) old->Release();
  } else if (psa->fFeatures & FADF_VARIANT) {
    hr = VariantCopy(reinterpret_cast<VARIANT*>(dst), static_cast<VARIANT*>(pv));
  } else {
    std::memcpy(dst, pv, psa->cbElements);
  }
  SafeArrayUnlock(psa);
  return hr;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  if (psa->cDims == 0) return E_INVALIDARG;
  uint64_t cells;
  if (!CountCells(psa, 0, &cells) || cells * psa->cbElements > kMaxDataBytes) return E_INVALIDARG;

  const size_t size = kPrefix + DescriptorSize(psa->cDims);
  char* block = static_cast<char*>(std::malloc(size));
  if (!block) return E_OUTOFMEMORY;
  // Only an array that says so carries its vartype or interface id before the descriptor: a
  // caller's own descriptor (on its stack, in a structure) has nothing there to read.
  std::memset(block, 0, kPrefix);
  if (psa->fFeatures & (FADF_HAVEVARTYPE | FADF_HAVEIID)) std::memcpy(block, BlockOf(psa), kPrefix);
  std::memcpy(block + kPrefix, psa, size - kPrefix);
  SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
  copy->cLocks = 0;
  copy->fFeatures &= ~(FADF_AUTO | FADF_STATIC | FADF_EMBEDDED | FADF_FIXEDSIZE);
  copy->pvData = AllocData(cells * psa->cbElements);
  if (!copy->pvData) {
    std::free(block);
    return E_OUTOFMEMORY;
  }
  ++LiveArrays();
  for (uint64_t i = 0; i < cells && psa->pvData; ++i) {
    const HRESULT hr = CopyCell(psa, CellAddress(copy, i), CellAddress(psa, i));
    if (FAILED(hr)) {
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

// Changes the last (rightmost) dimension: its lower bound and element count. Cells cut off are
// freed; new cells are zero (VT_EMPTY for VARIANT arrays). A locked or fixed-size array, or one
// whose data is the caller's, cannot be resized (DISP_E_ARRAYISLOCKED, the "fixed or temporarily
// locked" array of Basic).
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
  static const std::string kPoint = "SafeArrayRedim";
  if (!psa || !psaboundNew || psa->cDims == 0 || !BoundFits(*psaboundNew)) return E_INVALIDARG;
  int32_t code = 0;
  if (QzControl::ShouldFail(kPoint, &code)) return code ? code : E_OUTOFMEMORY;
  if (psa->cLocks || (psa->fFeatures & (kNotOurs | FADF_FIXEDSIZE))) return DISP_E_ARRAYISLOCKED;
  uint64_t inner;
  if (!CountCells(psa, 1, &inner)) return E_INVALIDARG;
  const uint64_t oldCells = inner * psa->rgsabound[0].cElements;
  const uint64_t newCells = inner * psaboundNew->cElements;
  if (newCells > kMaxDataBytes || newCells * psa->cbElements > kMaxDataBytes) return E_OUTOFMEMORY;
  if (newCells < oldCells) ClearCells(psa, newCells, oldCells);
  if (newCells != oldCells) {
    const uint64_t bytes = newCells * psa->cbElements;
    void* data = std::realloc(psa->pvData, bytes ? bytes : 1);
    if (!data) {
      if (newCells > oldCells) return E_OUTOFMEMORY;
      data = psa->pvData;  // shrinking in place failed: the larger block still serves
    }
    psa->pvData = data;
    if (newCells > oldCells) std::memset(CellAddress(psa, oldCells), 0, (newCells - oldCells) * psa->cbElements);
  }
  psa->rgsabound[0] = *psaboundNew;
  return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  if (psa->fFeatures & FADF_RECORD) {
    *pvt = VT_RECORD;
  } else if (psa->fFeatures & FADF_HAVEIID) {
    *pvt = (psa->fFeatures & FADF_DISPATCH) ? VT_DISPATCH : VT_UNKNOWN;
  } else if (psa->fFeatures & FADF_HAVEVARTYPE) {
    DWORD stored;
    std::memcpy(&stored, BlockOf(psa) + kPrefix - sizeof(DWORD), sizeof(DWORD));
    *pvt = static_cast<VARTYPE>(stored);
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

}  // extern "C"
