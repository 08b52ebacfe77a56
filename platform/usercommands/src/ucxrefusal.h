// What the requests of this library share.
#pragma once

#include <string>

#include "qzcontrol.h"
#include "utxresult.h"

// The refusal of a request's ValidateInputs: its fault point "<class>.ValidateInputs" armed.
inline UTxResult UCxRefusedByFault(const char* className) {
  int32_t code = 0;
  if (QzControl::ShouldFail(std::string(className) + ".ValidateInputs", &code)) return UTxResult(code ? code : E_FAIL);
  return UTxResult::Success();
}
