// A framework request that runs outside any transaction (SVxApp::ProcessNoTxnRequest).
#pragma once

#include <utxresult.h>

#include <string>

class FWxSceneDoc;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class SVxNoTxnRequest {
 public:
  virtual ~SVxNoTxnRequest() = default;
  // What the log names the request by.
  virtual std::string Name() const = 0;
  virtual UTxResult _Execute(FWxSceneDoc* document) = 0;
};

#pragma GCC diagnostic pop
