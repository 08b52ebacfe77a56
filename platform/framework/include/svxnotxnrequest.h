// A framework application request the framework itself makes and runs (on the stack), named for
// the log (SVxApp::ProcessNoTxnRequest).
#pragma once

#include <string>

#include "fwxchangerequest.h"

class SVxNoTxnRequest : public FWxNoTxnRequest {
 public:
  // Classification 2: a no-transaction change.
  SVxNoTxnRequest() : FWxNoTxnRequest(2) {}
  // What the log names the request by.
  virtual std::string Name() const = 0;
  std::wstring GetRequestIdentityString() const override;
};
