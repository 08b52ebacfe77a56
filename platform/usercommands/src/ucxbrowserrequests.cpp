/*
 * Renames browser entries, and the user folders behind them, through three change requests. A
 * request keeps a reference and the new name, and resolves the reference against the document in
 * ValidateInputs and again in _Execute, since the target may vanish between the two. The rename
 * itself is handed as a callback to UCxRenameEntryStep, which wraps it in FWxEntryRename::Run when
 * there is an entry to run it for. The design node request also uses UCxEntriesShowing to find the
 * entries that must follow the folder's name.
 */
#include "ucxbrowserrequests.h"

#include <utility>

#include "brxdocmanager.h"
#include "brxentry.h"
#include "brxfolderentry.h"
#include "fbxmodel.h"
#include "fwxentryrename.h"
#include "fwxscenedoc.h"
#include "ucxrefusal.h"

namespace {
// A renamed entry is saved with the document: the change dirties it.
constexpr RSeDBCommandClassificationStates kBrowserChange = 0x1;
CRuntimeClass g_classRename = {"UCxRenameBrowserEntryReq", sizeof(UCxRenameBrowserEntryReq), 0xFFFF, nullptr,
                               &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classRenameEntry = {"UCxRenameEntryRequest", sizeof(UCxRenameEntryRequest), 0xFFFF, nullptr,
                                    &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classRenameDesignNode = {"UCxRenameDesignNodeRequest", sizeof(UCxRenameDesignNodeRequest), 0xFFFF,
                                         nullptr, &FWxChangeRequest::GetThisClass, nullptr};

// Null stands for each way the node can be unusable: no document, an unset reference, a target
// that is not a user folder, or a folder that lives in another document's database.
const RDxUserFolder* DesignNodeOf(const RSeFatTransactedRefBase& node, const FWxSceneDoc* document) {
  if (!document || !node.IRef()) return nullptr;
  const RDxUserFolder* folder = RDxUserFolder::Cast(node.GetTarget());
  return folder && folder->Database() == document->GetRSeDb() ? folder : nullptr;
}
}  // namespace

UTxResult UCxRenameEntryStep(FWxSceneDoc* document, BRxEntry* entry, const std::wstring& name,
                             const std::function<UTxResult()>& rename) {
  // A model folder that no entry shows has nothing for FWxEntryRename to work on, so the rename
  // runs bare.
  if (!entry) return rename();
  return FWxEntryRename::Run(document, entry, name, rename);
}

// Matches by object identity, not by name. Erased entries are passed over, and a missing document,
// manager or object gives an empty list, which means there is nothing to update.
std::vector<BRxEntry*> UCxEntriesShowing(const FWxSceneDoc* document, const RSeObject* object) {
  std::vector<BRxEntry*> entries;
  BRxDocManager* manager = document ? document->GetBRxDocManager() : nullptr;
  if (!manager || !object) return entries;
  for (BRxEntry* entry : manager->Entries())
    if (!entry->IsErased() && entry->ModelRef().IRef() && entry->ModelRef().GetTarget() == object)
      entries.push_back(entry);
  return entries;
}

UCxRenameBrowserEntryReq::UCxRenameBrowserEntryReq(const BRxEntry* entry, std::wstring name)
    : FWxChangeRequest(kBrowserChange), m_entry(entry), m_name(std::move(name)) {}

CRuntimeClass* UCxRenameBrowserEntryReq::GetThisClass() { return &g_classRename; }
CRuntimeClass* UCxRenameBrowserEntryReq::GetRuntimeClass() const { return GetThisClass(); }

// The reference, not a pointer: the entry may have gone since the request was made.
BRxEntry* UCxRenameBrowserEntryReq::Target(FWxSceneDoc* document) const {
  if (!document || !m_entry.IRef() || !m_entry.HasTarget()) return nullptr;
  auto* entry = dynamic_cast<BRxEntry*>(m_entry.GetTarget());
  return entry && entry->Database() == document->GetRSeDb() ? entry : nullptr;
}

UTxResult UCxRenameBrowserEntryReq::ValidateInputs(FWxSceneDoc* document) {
  UTxResult refused = UCxRefusedByFault("UCxRenameBrowserEntryReq");
  if (refused.IsFailure()) return refused;
  return Target(document) ? UTxResult::Success() : UTxResult(E_INVALIDARG);
}

UTxResult UCxRenameBrowserEntryReq::_Execute(FWxSceneDoc* document) {
  BRxEntry* entry = Target(document);
  if (!entry) return UTxResult(E_INVALIDARG);
  const UTxResult result = UCxRenameEntryStep(document, entry, m_name, [&] { return entry->Rename(m_name); });
  // Keeps an abort apart from other failures. Only a run that reaches the rename updates the flag;
  // the early return above leaves its former value.
  m_refused = result.Status() == static_cast<int32_t>(E_ABORT);
  return result;
}

// Rename of a renameable entry.

UCxRenameEntryRequest::UCxRenameEntryRequest(IBRxRenameableEntry* entry, std::wstring name)
    : FWxChangeRequest(kBrowserChange), m_entry(entry ? entry->GetRenameableEntry() : nullptr), m_name(std::move(name)) {}

CRuntimeClass* UCxRenameEntryRequest::GetThisClass() { return &g_classRenameEntry; }
CRuntimeClass* UCxRenameEntryRequest::GetRuntimeClass() const { return GetThisClass(); }

// The database check needs the BRxEntry and the rename needs the interface, so the target is cast
// twice; an entry that does not implement IBRxRenameableEntry yields null.
IBRxRenameableEntry* UCxRenameEntryRequest::Target(FWxSceneDoc* document) const {
  if (!document || !m_entry.IRef() || !m_entry.HasTarget()) return nullptr;
  auto* entry = dynamic_cast<BRxEntry*>(m_entry.GetTarget());
  if (!entry || entry->Database() != document->GetRSeDb()) return nullptr;
  return dynamic_cast<IBRxRenameableEntry*>(entry);
}

UTxResult UCxRenameEntryRequest::ValidateInputs(FWxSceneDoc* document) {
  UTxResult refused = UCxRefusedByFault("UCxRenameEntryRequest");
  if (refused.IsFailure()) return refused;
  return Target(document) && !m_name.empty() ? UTxResult::Success() : UTxResult(E_INVALIDARG);
}

UTxResult UCxRenameEntryRequest::_Execute(FWxSceneDoc* document) {
  IBRxRenameableEntry* entry = Target(document);
  if (!entry || m_name.empty()) return UTxResult(E_INVALIDARG);
  // The step gets the underlying entry while the callback renames through the interface, so the
  // type's own RenameEntry decides how the name is applied.
  return UCxRenameEntryStep(document, entry->GetRenameableEntry(), m_name, [&] { return entry->RenameEntry(m_name); });
}

// Rename of a design node.

UCxRenameDesignNodeRequest::UCxRenameDesignNodeRequest(const RDxNode* node, std::wstring name)
    : FWxChangeRequest(kBrowserChange),
      m_node(node ? dynamic_cast<const RSeObject*>(node->ModelObject()) : nullptr),
      m_name(std::move(name)) {}

CRuntimeClass* UCxRenameDesignNodeRequest::GetThisClass() { return &g_classRenameDesignNode; }
CRuntimeClass* UCxRenameDesignNodeRequest::GetRuntimeClass() const { return GetThisClass(); }

UTxResult UCxRenameDesignNodeRequest::ValidateInputs(FWxSceneDoc* document) {
  UTxResult refused = UCxRefusedByFault("UCxRenameDesignNodeRequest");
  if (refused.IsFailure()) return refused;
  return DesignNodeOf(m_node, document) && !m_name.empty() ? UTxResult::Success() : UTxResult(E_INVALIDARG);
}

// The model folder and the entries that show it take the name together.
UTxResult UCxRenameDesignNodeRequest::_Execute(FWxSceneDoc* document) {
  const RDxUserFolder* folder = DesignNodeOf(m_node, document);
  if (!folder || m_name.empty()) return UTxResult(E_INVALIDARG);
  // Collected before anything is renamed. The first entry stands for the group in the step; with
  // no entries, null makes the step call the rename directly.
  std::vector<BRxEntry*> entries = UCxEntriesShowing(document, folder);
  return UCxRenameEntryStep(document, entries.empty() ? nullptr : entries.front(), m_name, [&] {
    UTxResult result = const_cast<RDxUserFolder*>(folder)->Rename(m_name);
    // The first failure stops the chain: if the second of three entries fails, the third keeps its
    // old name and the second's result is returned.
    for (BRxEntry* entry : entries)
      if (result.IsSuccess()) result = entry->Rename(m_name);
    return result;
  });
}
