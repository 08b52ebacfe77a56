// The browser-folder requests of the user-command and part-modeling libraries: each one change of
// its document (run by FWxSceneDoc::ProcessChangeRequest), so one undo takes it back.
//
// A request keeps its paths as references (the entries may go before it runs); ValidateInputs
// refuses entries that are gone or of another document's database with E_INVALIDARG, and passes
// the fault point "<class>.ValidateInputs".
#pragma once

#include <string>
#include <vector>

#include "brxabspath.h"
#include "fwxchangerequest.h"
#include "rseref.h"

class BRxEntry;
class RDxNode;
class RDxNodeSet;

// A browser path as references to its entries, root first.
using UCxPathRefs = std::vector<RSeFatTransactedRefBase>;
UCxPathRefs UCxPathRefsOf(const BRxAbsPath& path);
// The entries of the references when every one is a live entry of the document's database; empty
// otherwise.
std::vector<BRxEntry*> UCxResolvePath(const UCxPathRefs& path, const FWxSceneDoc* document);

// Takes an entry out of the tree as a change of its database: in each parent its children take its
// place, in order (a child the parent has already stays where it is); then it is erased, so
// references to it no longer resolve. Undo brings it back with its children.
UTxResult UCxRemoveEntryKeepingChildren(BRxEntry* entry);

// Deletes the folders at the ends of the paths (each must be a user folder entry).
class UCxBRxDeleteFolderRequest : public FWxChangeRequest {
 public:
  explicit UCxBRxDeleteFolderRequest(const std::vector<BRxAbsPath>& paths);
  std::wstring GetRequestIdentityString() const override { return L"Delete Folder"; }
  CRuntimeClass* GetRuntimeClass() const override;
  static CRuntimeClass* GetThisClass();
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;

 private:
  std::vector<UCxPathRefs> m_paths;
};

// Changes one property of the folder at the end of the path.
class UCxBRxFolderPropertyReq : public FWxChangeRequest {
 public:
  enum ChangedProperty {
    kFolderProperty1 = 1,
    kFolderProperty2 = 2,
    kFolderProperty3 = 3,
    kFolderProperty4 = 4,
    kDisplayInActiveEditContextOnly = 5,
    kDisplayInTopDocumentOnly = 6,
    kDisplayEverywhere = 7,
  };
  // 1 to 4 on any folder entry, 5 to 7 on a user folder (UCxUserFolderFixedEntry); the others are
  // refused when the request runs (E_INVALIDARG).
  UCxBRxFolderPropertyReq(const BRxAbsPath& path, int changedProperty, bool value);
  std::wstring GetRequestIdentityString() const override { return L"Folder Property"; }
  CRuntimeClass* GetRuntimeClass() const override;
  static CRuntimeClass* GetThisClass();
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  int GetChangedProperty() const { return m_property; }
  bool GetValue() const { return m_value; }

 private:
  UCxPathRefs m_path;
  int m_property;
  bool m_value;
};

// Deletes the part's feature user folders of the set (the set's nodes that are RDxUserFolders):
// each folder's entries go with their children taking their place, then the model folder is erased.
// A set with no user folder is refused (E_INVALIDARG).
class PMxDeleteUserFolderRequest : public FWxChangeRequest {
 public:
  explicit PMxDeleteUserFolderRequest(const RDxNodeSet& nodes);
  explicit PMxDeleteUserFolderRequest(const std::vector<const RDxNode*>& nodes);
  std::wstring GetRequestIdentityString() const override { return L"Delete User Folder"; }
  CRuntimeClass* GetRuntimeClass() const override;
  static CRuntimeClass* GetThisClass();
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;

 private:
  std::vector<RSeFatTransactedRefBase> m_folders;
};
