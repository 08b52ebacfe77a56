// The assembly's evaluation request. A transient one evaluates for a look only (what it changes
// is thrown away), so what it deletes is no deletion a client hears of.
#pragma once

#include <string>

#include "fwxchangerequest.h"

class RQxAssmEvaluationRequest : public FWxChangeRequest {
 public:
  explicit RQxAssmEvaluationRequest(bool transient) : FWxChangeRequest(0), m_transient(transient) {}

  bool IsTransient() const { return m_transient; }
  std::wstring GetRequestIdentityString() const override { return L"AssmEvaluation"; }

 private:
  bool m_transient;
};
