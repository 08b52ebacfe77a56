/*
 * Deletes browser folders, changes their properties and deletes user folders from the model,
 * keeping the entries the folders held. Requests store references taken when they are made, either
 * as whole paths from the tree's top to the entry or as model folders, and turn them back into
 * live objects when they are validated and run. Each _Execute starts with its own ValidateInputs,
 * so a single bad item refuses the request before anything changes. Both deletes go through
 * UCxRemoveEntryKeepingChildren, which moves a folder's children up into its place.
 */
#include "ucxfolderrequests.h"

#include <algorithm>

#include "brxentry.h"
#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "ucxbrowserentries.h"
#include "ucxbrowserrequests.h"
#include "ucxrefusal.h"
#include "rdxnodeset.h"

namespace {
// Folders are saved with the document: the change dirties it.
constexpr RSeDBCommandClassificationStates kBrowserChange = 0x1;
CRuntimeClass g_classDeleteFolder = {"UCxBRxDeleteFolderRequest", sizeof(UCxBRxDeleteFolderRequest), 0xFFFF, nullptr,
                                     &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classFolderProperty = {"UCxBRxFolderPropertyReq", sizeof(UCxBRxFolderPropertyReq), 0xFFFF, nullptr,
                                       &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classDeleteUserFolder = {"PMxDeleteUserFolderRequest", sizeof(PMxDeleteUserFolderRequest), 0xFFFF,
                                         nullptr, &FWxChangeRequest::GetThisClass, nullptr};

bool IsFolderEntry(const BRxEntry* entry) {
  return UCxIsEntryOf<UCxUserFolderFixedEntry>(entry) || UCxIsEntryOf<PMxUserFolderEntry>(entry);
}

const RDxUserFolder* LiveFolderOf(const RSeFatTransactedRefBase& reference, const FWxSceneDoc* document) {
  if (!document || !reference.IRef()) return nullptr;
  const RDxUserFolder* folder = RDxUserFolder::Cast(reference.GetTarget());
  return folder && folder->Database() == document->GetRSeDb() ? folder : nullptr;
}
}  // namespace

// Order is kept, so the last reference is the entry itself and the one before it the parent
// through which it was reached.
UCxPathRefs UCxPathRefsOf(const BRxAbsPath& path) {
  UCxPathRefs refs;
  for (const BRxEntry* entry : path.Entries()) refs.emplace_back(entry);
  return refs;
}

// All or nothing: one reference that is unset, gone or in another database empties the whole
// result. Callers therefore test for an empty list or compare sizes; a path of three with its
// middle entry lost comes back with 0 entries, not 2.
std::vector<BRxEntry*> UCxResolvePath(const UCxPathRefs& path, const FWxSceneDoc* document) {
  std::vector<BRxEntry*> entries;
  if (!document || !document->GetRSeDb()) return entries;
  for (const RSeFatTransactedRefBase& reference : path) {
    auto* entry = reference.IRef() ? dynamic_cast<BRxEntry*>(reference.GetTarget()) : nullptr;
    if (!entry || entry->Database() != document->GetRSeDb()) return {};
    entries.push_back(entry);
  }
  return entries;
}

// The children take the entry's place in each parent: with [A, F, B] and F holding [X, Y],
// removing F leaves [A, X, Y, B]. The first failure is returned with the earlier steps already
// done; nothing is undone here.
UTxResult UCxRemoveEntryKeepingChildren(BRxEntry* entry) {
  if (!entry) return UTxResult(E_INVALIDARG);
  // Read before the entry is emptied below; afterwards there would be nothing to hand to the
  // parents.
  const std::vector<BRxEntry*> children = entry->Children(BRxContext());
  // A copy: each change takes the entry out of one parent's list.
  const std::vector<BRxEntry*> parents = entry->Parents();
  UTxResult result = entry->ChangeChildren({});
  for (BRxEntry* parent : parents) {
    if (result.IsFailure()) return result;
    std::vector<BRxEntry*> list;
    for (BRxEntry* sibling : parent->Children(BRxContext())) {
      if (sibling != entry) {
        if (std::find(list.begin(), list.end(), sibling) == list.end()) list.push_back(sibling);
        continue;
      }
      // A child the parent already has is not added again, so one that sits both inside and beside
      // the folder keeps a single place.
      for (BRxEntry* child : children)
        if (!parent->AlreadyChild(child) && std::find(list.begin(), list.end(), child) == list.end())
          list.push_back(child);
    }
    result = parent->ChangeChildren(list);
  }
  if (result.IsSuccess()) result = entry->Erase();
  return result;
}

// Delete folder.

UCxBRxDeleteFolderRequest::UCxBRxDeleteFolderRequest(const std::vector<BRxAbsPath>& paths)
    : FWxChangeRequest(kBrowserChange) {
  for (const BRxAbsPath& path : paths) m_paths.push_back(UCxPathRefsOf(path));
}

CRuntimeClass* UCxBRxDeleteFolderRequest::GetThisClass() { return &g_classDeleteFolder; }
CRuntimeClass* UCxBRxDeleteFolderRequest::GetRuntimeClass() const { return GetThisClass(); }

UTxResult UCxBRxDeleteFolderRequest::ValidateInputs(FWxSceneDoc* document) {
  UTxResult refused = UCxRefusedByFault("UCxBRxDeleteFolderRequest");
  if (refused.IsFailure()) return refused;
  if (m_paths.empty()) return UTxResult(E_INVALIDARG);
  for (const UCxPathRefs& path : m_paths) {
    // Size 0 means the path no longer resolves, size 1 that it names only the top; the same test
    // refuses both.
    std::vector<BRxEntry*> entries = UCxResolvePath(path, document);
    // The top of a tree is no folder of it.
    if (entries.size() < 2 || !IsFolderEntry(entries.back())) return UTxResult(E_INVALIDARG);
  }
  return UTxResult::Success();
}

UTxResult UCxBRxDeleteFolderRequest::_Execute(FWxSceneDoc* document) {
  UTxResult valid = ValidateInputs(document);
  if (valid.IsFailure()) return valid;
  for (const UCxPathRefs& path : m_paths) {
    std::vector<BRxEntry*> entries = UCxResolvePath(path, document);
    // A folder listed twice went with its first path.
    if (entries.empty()) continue;
    UTxResult result = UCxRemoveEntryKeepingChildren(entries.back());
    if (result.IsFailure()) return result;
  }
  return UTxResult::Success();
}

// Folder property.

UCxBRxFolderPropertyReq::UCxBRxFolderPropertyReq(const BRxAbsPath& path, int changedProperty, bool value)
    : FWxChangeRequest(kBrowserChange), m_path(UCxPathRefsOf(path)), m_property(changedProperty), m_value(value) {}

CRuntimeClass* UCxBRxFolderPropertyReq::GetThisClass() { return &g_classFolderProperty; }
CRuntimeClass* UCxBRxFolderPropertyReq::GetRuntimeClass() const { return GetThisClass(); }

// The allowed range depends on the entry: a UCxUserFolderFixedEntry takes 1 to 7, other
// IBRxFolderEntry types 1 to 4. Property 5 is thus accepted for the first and refused for the
// rest. The fixed type is tested first, so its wider range holds even if it also has the
// interface.
UTxResult UCxBRxFolderPropertyReq::ValidateInputs(FWxSceneDoc* document) {
  UTxResult refused = UCxRefusedByFault("UCxBRxFolderPropertyReq");
  if (refused.IsFailure()) return refused;
  std::vector<BRxEntry*> entries = UCxResolvePath(m_path, document);
  if (entries.empty()) return UTxResult(E_INVALIDARG);
  BRxEntry* entry = entries.back();
  if (UCxIsEntryOf<UCxUserFolderFixedEntry>(entry))
    return m_property >= 1 && m_property <= 7 ? UTxResult::Success() : UTxResult(E_INVALIDARG);
  if (dynamic_cast<IBRxFolderEntry*>(entry))
    return m_property >= 1 && m_property <= 4 ? UTxResult::Success() : UTxResult(E_INVALIDARG);
  return UTxResult(E_INVALIDARG);
}

UTxResult UCxBRxFolderPropertyReq::_Execute(FWxSceneDoc* document) {
  UTxResult valid = ValidateInputs(document);
  if (valid.IsFailure()) return valid;
  BRxEntry* entry = UCxResolvePath(m_path, document).back();
  if (auto* folder = dynamic_cast<UCxUserFolderFixedEntry*>(entry)) return folder->ChangeProperty(m_property, m_value);
  if (auto* folder = dynamic_cast<PMxUserFolderEntry*>(entry)) return folder->ChangeFolderProperty(m_property, m_value);
  return UTxResult(E_INVALIDARG);
}

// Delete user folder.

PMxDeleteUserFolderRequest::PMxDeleteUserFolderRequest(const RDxNodeSet& nodes)
    : PMxDeleteUserFolderRequest(nodes.Nodes()) {}

// Null nodes and nodes whose model object is no user folder are dropped without an error. Of three
// nodes with one folder among them, one is kept; if none is left, ValidateInputs refuses the
// request.
PMxDeleteUserFolderRequest::PMxDeleteUserFolderRequest(const std::vector<const RDxNode*>& nodes)
    : FWxChangeRequest(kBrowserChange) {
  for (const RDxNode* node : nodes)
    if (const RDxUserFolder* folder = node ? RDxUserFolder::Cast(node->ModelObject()) : nullptr)
      m_folders.emplace_back(folder);
}

CRuntimeClass* PMxDeleteUserFolderRequest::GetThisClass() { return &g_classDeleteUserFolder; }
CRuntimeClass* PMxDeleteUserFolderRequest::GetRuntimeClass() const { return GetThisClass(); }

UTxResult PMxDeleteUserFolderRequest::ValidateInputs(FWxSceneDoc* document) {
  UTxResult refused = UCxRefusedByFault("PMxDeleteUserFolderRequest");
  if (refused.IsFailure()) return refused;
  if (m_folders.empty()) return UTxResult(E_INVALIDARG);
  for (const RSeFatTransactedRefBase& folder : m_folders)
    if (!LiveFolderOf(folder, document)) return UTxResult(E_INVALIDARG);
  return UTxResult::Success();
}

UTxResult PMxDeleteUserFolderRequest::_Execute(FWxSceneDoc* document) {
  UTxResult valid = ValidateInputs(document);
  if (valid.IsFailure()) return valid;
  for (const RSeFatTransactedRefBase& reference : m_folders) {
    const RDxUserFolder* folder = LiveFolderOf(reference, document);
    if (!folder) continue;  // listed twice
    // Entries go before their folder: they are found through their reference to it, so it must
    // still exist here. The list is a separate vector, so removing entries does not disturb the
    // loop.
    for (BRxEntry* entry : UCxEntriesShowing(document, folder)) {
      UTxResult result = UCxRemoveEntryKeepingChildren(entry);
      if (result.IsFailure()) return result;
    }
    UTxResult result = const_cast<RDxUserFolder*>(folder)->Erase();
    if (result.IsFailure()) return result;
  }
  return UTxResult::Success();
}
