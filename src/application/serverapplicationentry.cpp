/*
 * Clears the caller's pointer and answers E_FAIL, creating no object.
 */
#include "serverapplicationentry.h"

HRESULT CreateServerApplication(TalmarisServerObject** application) {
  if (!application) return E_INVALIDARG;
  *application = nullptr;
  return E_FAIL;
}
