// The browser's requests of the user-command library: renaming an entry as one change of its
// document, so that one undo gives the name before back. The rename is announced as the framework
// does it (FWxEntryRename): an observer may cancel or refuse it, and the request then fails with
// E_ABORT, which Refused() tells its caller.
#pragma once

#include <string>

#include "fwxchangerequest.h"
#include "rseref.h"

class BRxEntry;

class UCxRenameBrowserEntryReq : public FWxChangeRequest {
 public:
  UCxRenameBrowserEntryReq(const BRxEntry* entry, std::wstring name);
  std::wstring GetRequestIdentityString() const override { return L"Rename"; }
  CRuntimeClass* GetRuntimeClass() const override;
  static CRuntimeClass* GetThisClass();
  // The entry must still be there and belong to the document's database (E_INVALIDARG); fault
  // point "UCxRenameBrowserEntryReq.ValidateInputs".
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  // Whether the last run was cancelled or refused by an observer of the rename's events.
  bool Refused() const { return m_refused; }

 private:
  BRxEntry* Target(FWxSceneDoc* document) const;

  RSeFatTransactedRefBase m_entry;
  std::wstring m_name;
  bool m_refused = false;
};
