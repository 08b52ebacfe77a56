/*
 * Returns a reference's target, unless an armed fault point throws first, with E_FAIL if it gives
 * no code.
 */
#include "rseref.h"

#include "qzcontrol.h"
#include "utxexception.h"

RSeObject* RSeFatTransactedRefBase::Resolve() const {
  int32_t code = 0;
  if (QzControl::ShouldFail("RSeRef::Resolve", &code))
    throw UTxException(code ? static_cast<HRESULT>(code) : E_FAIL, "RSeRef::Resolve fault point");
  return GetTarget();
}
