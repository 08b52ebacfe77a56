#include "qzvbadocumenthelper.h"

void CQzVBADocumentHelper::RegisterDocumentFunctionEvaluator() {
  // No stand-in document has a function manager yet: nothing to register with.
}

HRESULT CQzVBADocumentHelper::RunAutoMacro(const wchar_t*, bool*) {
  // Auto macros are off unless the host enables them, and no project exists to run them from.
  return S_OK;
}
