/*
 * Runs the stored request on the document and merges the call's HRESULT and separate status into
 * one UTxResult.
 */
#include "fwxprocesschangerequestinfo.h"

#include "fwxscenedoc.h"

UTxResult FWxProcessChangeRequestInfo::ProcessChangeRequest() {
  if (IsEmpty()) return UTxResult(E_UNEXPECTED);
  ULONG status = 0;
  const HRESULT hr = m_document->ProcessChangeRequest(*m_request.Get(), true, false, false, false, &status);
  if (FAILED(hr)) return UTxResult(hr);
  // A successful HRESULT still fails here when status is nonzero.
  return status == 0 ? UTxResult::Success() : UTxResult(E_FAIL);
}
