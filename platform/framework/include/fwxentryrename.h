// Renaming a browser entry the way the framework announces it: document event 13 before (flag B
// set first; an observer that clears it cancels the rename), the entry's event 6 before (a cleared
// permission refuses it), the rename itself, then the entry's event 5 and document event 13 after.
// A cancelled or refused rename changes nothing and answers E_ABORT; its event 13 after carries
// flag A (the change did not go ahead). The rename requests of the user-command library and the
// document's browser service call it inside their document request.
#pragma once

#include <functional>
#include <string>

#include "utxresult.h"

class BRxEntry;
class FWxSceneDoc;

class FWxEntryRename {
 public:
  // document: the scene document whose database holds the entry (null: E_INVALIDARG, as is a null
  // entry); rename() makes the change (the entry's own Rename, or a request's wider one) and its
  // failure is answered as it came.
  static UTxResult Run(FWxSceneDoc* document, BRxEntry* entry, const std::wstring& name,
                       const std::function<UTxResult()>& rename);
};
