// The requests that make browser folders: the user-command library's folder of a tree
// (UCxBRxFolderRequest) and the part-modeling library's feature user folders of a part
// (PMxCreateUserFolderRequest, PMxAddToUserFolderRequest). Each makes its folder as one change of
// its document (run by FWxSceneDoc::ProcessChangeRequest), so one undo takes it away again and
// puts moved entries back; a failed run is aborted with its transaction.
//
// Each keeps its entries and folders as references; ValidateInputs refuses what is gone or of
// another document's database (E_INVALIDARG) and passes the fault point "<class>.ValidateInputs".
// Each run is logged to "requests" ("UCxBRxFolderRequest <name>", "PMxCreateUserFolderRequest
// <name> rep=<part representation>", "PMxAddToUserFolderRequest <name> nodes=<count>").
#pragma once

#include <string>
#include <vector>

#include "brxabspath.h"
#include "fwxchangerequest.h"
#include "rseref.h"

class BRxEntry;
class RDxNodeSet;
class RDxUserFolder;

class UCxBRxFolderRequest : public FWxChangeRequest {
 public:
  // A new user folder (UCxUserFolderFixedEntry) under the parent path's last entry, right after the
  // given entry (right before it with before); first when the entry is null or no child there.
  UCxBRxFolderRequest(const BRxAbsPath& parent, const BRxEntry* after, bool before, std::wstring name, bool select);
  // A new user folder around the entries: it takes the place of the first of them that is a child
  // of the parent (last when none is), and each entry leaves all its parents to become, in order,
  // a child of the folder. No entries: refused when it runs (E_INVALIDARG).
  UCxBRxFolderRequest(const BRxAbsPath& parent, std::vector<RSeFatTransactedRefBase> entries, std::wstring name,
                      bool select);
  std::wstring GetRequestIdentityString() const override { return L"New Folder"; }
  CRuntimeClass* GetRuntimeClass() const override;
  static CRuntimeClass* GetThisClass();
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;

  // The new folder's path (the parent path and the folder), once the request has run and while the
  // folder exists; an empty path otherwise.
  BRxAbsPath GetNewFolderPath() const;
  // Whether the user interface is to select the new folder (as made).
  bool SelectsNewFolder() const { return m_select; }

 private:
  RSeFatTransactedRefBase m_arrangement;
  std::vector<RSeFatTransactedRefBase> m_parent;
  RSeFatTransactedRefBase m_after;
  bool m_before = false;
  bool m_around = false;
  std::vector<RSeFatTransactedRefBase> m_entries;
  std::wstring m_name;
  bool m_select;
  RSeFatTransactedRefBase m_made;
};

// A new feature user folder of the part: a model folder (RDxUserFolder) and its entry
// (PMxUserFolderEntry), the last child of the given folder's entry, or with none of the path
// translator's top entry. The request records the part representation it was made in.
class PMxCreateUserFolderRequest : public FWxChangeRequest {
 public:
  PMxCreateUserFolderRequest(std::wstring name, const RDxUserFolder* parent);
  std::wstring GetRequestIdentityString() const override { return L"New User Folder"; }
  CRuntimeClass* GetRuntimeClass() const override;
  static CRuntimeClass* GetThisClass();
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  // The new model folder once the request has run (null before).
  const RSeFatTransactedRefBase& GetUserFolder() const { return m_made; }
  LONG PartRepID() const { return m_partRepId; }

 private:
  std::wstring m_name;
  RSeFatTransactedRefBase m_parent;
  LONG m_partRepId;
  RSeFatTransactedRefBase m_made;
};

// A new feature user folder around model nodes of the part: its entry takes the place of the first
// node's entry, and the entries showing the nodes (the first live one of each) move into it in the
// set's order. A set that is empty, or holds a node no entry of the document shows, is refused.
class PMxAddToUserFolderRequest : public FWxChangeRequest {
 public:
  PMxAddToUserFolderRequest(const RDxNodeSet& nodes, std::wstring name);
  std::wstring GetRequestIdentityString() const override { return L"New User Folder"; }
  CRuntimeClass* GetRuntimeClass() const override;
  static CRuntimeClass* GetThisClass();
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  const RSeFatTransactedRefBase& GetUserFolder() const { return m_made; }

 private:
  std::vector<RSeFatTransactedRefBase> m_nodes;
  std::wstring m_name;
  RSeFatTransactedRefBase m_made;
};
