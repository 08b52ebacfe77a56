/*
 * Copies a byte vector into a new zero-based SAFEARRAY of VT_UI1 that the caller must destroy; an
 * empty vector gives an empty array, and a failure leaves null.
 */
#include "qzsafearray.h"

#include <oleauto.h>

#include <cstring>
#include <limits>

#include "qzcontrol.h"

HRESULT QzSafeArray::SafeArrayFromUCharVec(const std::vector<unsigned char>& bytes, SAFEARRAY** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (QzControl::ShouldFail("QzSafeArray::SafeArrayFromUCharVec")) return E_OUTOFMEMORY;
  // Array bounds are LONG, so a larger count could not be indexed.
  if (bytes.size() > std::numeric_limits<LONG>::max()) return E_OUTOFMEMORY;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) return E_OUTOFMEMORY;
  if (!bytes.empty()) {
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
      SafeArrayDestroy(array);
      return E_OUTOFMEMORY;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
  }
  *out = array;
  return S_OK;
}
