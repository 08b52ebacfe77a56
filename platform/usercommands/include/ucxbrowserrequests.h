// The browser's requests of the user-command library: renaming an entry (an add-in's, a renameable
// entry such as a user folder, a design node of the model) as one change of its document, so that
// one undo gives the name before back. Every rename is announced as the framework does it
// (FWxEntryRename): an observer may cancel or refuse it, and the request then fails with E_ABORT.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fwxchangerequest.h"
#include "rseref.h"

class BRxEntry;
class IBRxRenameableEntry;
class RDxNode;

// The one step through which every rename request renames: rename() changes the entry of the
// document to name (the entry may be null for a design node no entry shows, which is renamed
// unannounced), inside the rename's events (FWxEntryRename::Run).
UTxResult UCxRenameEntryStep(FWxSceneDoc* document, BRxEntry* entry, const std::wstring& name,
                             const std::function<UTxResult()>& rename);
// The live entries of the document's browser that show the object, in the manager's order.
std::vector<BRxEntry*> UCxEntriesShowing(const FWxSceneDoc* document, const RSeObject* object);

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

// Renames an entry that takes a name (IBRxRenameableEntry). An empty name is refused when it runs
// (E_INVALIDARG), as is an entry gone or of another document.
class UCxRenameEntryRequest : public FWxChangeRequest {
 public:
  UCxRenameEntryRequest(IBRxRenameableEntry* entry, std::wstring name);
  std::wstring GetRequestIdentityString() const override { return L"Rename"; }
  CRuntimeClass* GetRuntimeClass() const override;
  static CRuntimeClass* GetThisClass();
  // Fault point "UCxRenameEntryRequest.ValidateInputs".
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;

 private:
  IBRxRenameableEntry* Target(FWxSceneDoc* document) const;

  RSeFatTransactedRefBase m_entry;
  std::wstring m_name;
};

// Renames a design node of the model (a user folder): the model object's name and every entry of
// the document that shows it, as one change. The node's model object must be a user folder of the
// document's database; an empty name is refused (E_INVALIDARG).
class UCxRenameDesignNodeRequest : public FWxChangeRequest {
 public:
  UCxRenameDesignNodeRequest(const RDxNode* node, std::wstring name);
  std::wstring GetRequestIdentityString() const override { return L"Rename"; }
  CRuntimeClass* GetRuntimeClass() const override;
  static CRuntimeClass* GetThisClass();
  // Fault point "UCxRenameDesignNodeRequest.ValidateInputs".
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;

 private:
  RSeFatTransactedRefBase m_node;
  std::wstring m_name;
};
