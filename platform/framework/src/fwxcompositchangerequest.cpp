/*
 * Runs a list of change requests as one. Adding a request takes a reference that the destructor
 * gives back, and execution follows the order of adding until the first failure, which is returned
 * as the result.
 */
#include "fwxcompositchangerequest.h"

#include "qzcontrol.h"
#include "qztext.h"

namespace {
CRuntimeClass g_classFWxCompositChangeRequest = {"FWxCompositChangeRequest", sizeof(FWxCompositChangeRequest),
                                                 0xFFFF, nullptr, &FWxChangeRequest::GetThisClass, nullptr};
}  // namespace

FWxCompositChangeRequest::FWxCompositChangeRequest(RSeDBCommandClassificationStates classification)
    : FWxChangeRequest(classification) {}

FWxCompositChangeRequest::~FWxCompositChangeRequest() {
  for (FWxChangeRequest* request : m_requests) request->Release();
}

void FWxCompositChangeRequest::AddRequest(FWxChangeRequest* request) {
  // Null is dropped here, so the destructor and _Execute can use the stored pointers unchecked.
  if (!request) return;
  request->AddRef();
  m_requests.push_back(request);
}

CRuntimeClass* FWxCompositChangeRequest::GetThisClass() { return &g_classFWxCompositChangeRequest; }
CRuntimeClass* FWxCompositChangeRequest::GetRuntimeClass() const { return GetThisClass(); }

std::wstring FWxCompositChangeRequest::GetRequestIdentityString() const { return L"Composite"; }

UTxResult FWxCompositChangeRequest::_Execute(FWxSceneDoc* document) {
  QzControl::Log("requests", "Composite " + std::to_string(m_requests.size()));
  for (FWxChangeRequest* request : m_requests) {
    // A request finishes all four steps before the next is validated, so a later one is checked
    // against the document as the earlier ones left it. Requests that have already run are not
    // undone here.
    UTxResult result = request->ValidateInputs(document);
    if (result.IsFailure()) return result;
    result = request->_PreExecute(document);
    if (result.IsFailure()) return result;
    result = request->_Execute(document);
    if (result.IsFailure()) return result;
    result = request->_PostExecute(document);
    if (result.IsFailure()) return result;
  }
  return UTxResult::Success();
}
