// The request routines' shared entry for the framework's own callers (the document's
// ProcessChangeRequest and the transcript replay).
#pragma once

#include <windows.h>

#include "utxresult.h"

class FWxChangeRequest;
class FWxSceneDoc;

namespace FWxRequestRoutines {
// The document routine; *status (when given) 0 when committed, 1 when aborted or refused.
UTxResult RunDocumentRequest(FWxSceneDoc& document, FWxChangeRequest& request, ULONG* status);
}  // namespace FWxRequestRoutines
