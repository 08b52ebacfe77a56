/*
 * Keeps the process-wide transcript switch, which starts on, and extracts a requested interface
 * from a variant that holds an object pointer.
 */
#include "qzmisc.h"

#include "qzcontrol.h"
#include "qzutil.h"

namespace {
// Main thread only, as every entry of the layer.
bool g_transcriptAPI = true;
}  // namespace

bool QzMisc::TranscriptAPI() { return g_transcriptAPI; }

void QzMisc::TranscriptAPI(bool transcript) {
  g_transcriptAPI = transcript;
  QzControl::Log("qzutil", transcript ? "TranscriptAPI true" : "TranscriptAPI false");
}

HRESULT QzMisc::GetInterfaceFromVariant(const VARIANT& value, REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  const VARIANT* v = QzUtil::DereferenceVariant(value);
  if (!v) return E_INVALIDARG;
  IUnknown* object = nullptr;
  switch (v->vt) {
    case VT_DISPATCH:
      object = v->pdispVal;
      break;
    case VT_UNKNOWN:
      object = v->punkVal;
      break;
    case VT_BYREF | VT_DISPATCH:
      // A by-reference variant holds the address of a pointer, so both levels are checked for
      // null.
      object = v->ppdispVal ? *v->ppdispVal : nullptr;
      break;
    case VT_BYREF | VT_UNKNOWN:
      object = v->ppunkVal ? *v->ppunkVal : nullptr;
      break;
    default:
      return DISP_E_TYPEMISMATCH;
  }
  // An object variant holding null gives E_INVALIDARG, while a variant of another kind has already
  // returned DISP_E_TYPEMISMATCH.
  if (!object) return E_INVALIDARG;
  HRESULT hr = object->QueryInterface(iid, out);
  if (FAILED(hr)) *out = nullptr;
  return hr;
}
