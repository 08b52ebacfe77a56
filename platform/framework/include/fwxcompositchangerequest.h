// A document request made of other requests: its run executes each in the order added, inside the
// one transaction of the document routine, so one undo takes all of them back.
#pragma once

#include <vector>

#include "fwxchangerequest.h"

class FWxCompositChangeRequest : public FWxChangeRequest {
 public:
  explicit FWxCompositChangeRequest(RSeDBCommandClassificationStates classification);
  ~FWxCompositChangeRequest() override;

  // Keeps its own reference to the request; null is ignored.
  void AddRequest(FWxChangeRequest* request);
  bool IsEmpty() const { return m_requests.empty(); }
  size_t RequestCount() const { return m_requests.size(); }

  CRuntimeClass* GetRuntimeClass() const override;
  std::wstring GetRequestIdentityString() const override;
  // Each request's ValidateInputs, then _PreExecute, _Execute and _PostExecute, in order; the
  // first failure ends the run (the routine aborts the transaction).
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

 private:
  std::vector<FWxChangeRequest*> m_requests;  // one reference each
};
