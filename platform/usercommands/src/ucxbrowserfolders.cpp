// The requests that make browser folders, and two utilities registered with the static-interface
// set while the library is loaded: the browser utility (IFxBrowserUtil) and the drawing's open
// utility (IFxDrawOpen). They live in this file with the requests, so a static build that uses the
// requests links the registrations too.
#include "ucxbrxfolderrequest.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "brxdocmanager.h"
#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "ifxbrowserutil.h"
#include "ifxdrawopen.h"
#include "qzcontrol.h"
#include "qzpartrepid.h"
#include "qztext.h"
#include "rdxnodeset.h"
#include "rseref.h"
#include "smartptr.h"
#include "svxdocutil.h"
#include "ucxbrowserentries.h"
#include "ucxbrowserrequests.h"
#include "ucxfolderrequests.h"
#include "ucxrefusal.h"
#include "ucxreorderutil.h"

namespace {

// Limits the recursion of FindShowing, so a very deep or circular tree ends as "not found".
constexpr size_t kMaxDepth = 256;

// The entries from below entry down to the first one that shows model (depth-first, child order).
bool FindShowing(BRxEntry* entry, const RSeFatTransactedRefBase& model, std::vector<BRxEntry*>& steps,
                 size_t depth) {
  if (depth > kMaxDepth) return false;
  for (BRxEntry* child : entry->Children(BRxContext())) {
    if (!child) continue;
    steps.push_back(child);
    // On a match the steps are kept as they stand, which leaves the whole chain down to the match
    // for the caller. A failed branch takes its own step off again.
    if ((child->ModelRef().IRef() && child->ModelRef() == model) || FindShowing(child, model, steps, depth + 1))
      return true;
    steps.pop_back();
  }
  return false;
}

// Finds the entry that shows a model folder, and the path of its parent, by searching the tree of
// the folder's own document from the top.
class UCxBrowserUtil final : public IFxBrowserUtil {
 public:
  void GetFolderEntry(BRxEntry** entry, const RSeFatTransactedRefBase& folder, BRxAbsPath* parentPath,
                      bool inDefault) override {
    // The entry is cleared before the other checks, so a null entry means not found. The parent
    // path is written on success alone and otherwise keeps its old content.
    if (!entry) return;
    *entry = nullptr;
    if (!folder.IRef() || !folder.HasTarget()) return;
    FWxSceneDoc* scene = SVxDocUtil::DocumentOf(RSe::DatabaseOf(folder.GetTarget()));
    BRxDocManager* manager = scene ? scene->GetBRxDocManager() : nullptr;
    // The default arrangement and the path translator are separate trees, so the returned entry
    // and path belong to the one chosen here.
    BRxArrangement* arrangement =
        manager ? (inDefault ? manager->DefaultArrangement() : manager->GetPathTranslator()) : nullptr;
    BRxEntry* top = arrangement ? arrangement->Top() : nullptr;
    if (!top) return;
    std::vector<BRxEntry*> steps{top};
    // The top entry is tested by itself because FindShowing looks at descendants and not at its
    // starting entry.
    if (!(top->ModelRef().IRef() && top->ModelRef() == folder) && !FindShowing(top, folder, steps, 0)) return;
    *entry = steps.back();
    // Taking off the match leaves the parents: for top, A, F the entry is F and the path is top,
    // A. When the top itself matches, the path has no entries.
    steps.pop_back();
    if (parentPath) *parentPath = BRxAbsPath(arrangement, std::move(steps));
  }
};

// The object is defined ahead of the record that takes its address, so it is already built when
// the record registers it.
UCxBrowserUtil g_browserUtil;
const RSeStaticInterface g_browserUtilRecord(&g_browserUtil);

// The first path of a live entry in its document's browser; empty for none.
BRxAbsPath FirstPathOf(const BRxEntry* entry) {
  std::vector<BRxAbsPath> paths;
  if (entry) entry->BuildPaths(paths);
  return paths.empty() ? BRxAbsPath() : paths.front();
}

// Builds the request that moves one browser entry directly before or after a sibling. It changes
// nothing itself; the outcome is the return code together with the request.
class DrawOpen final : public IFxDrawOpen {
 public:
  LONG MakeReorderRequest(const RSeFatTransactedRefBase& first, const RSeFatTransactedRefBase& target, bool before,
                          SmartPtr<FWxChangeRequest>& request) override {
    // Cleared first, so each early return leaves the request empty. A return of 0 does not prove
    // that one was made: the fault point also gives 0, so the caller must test the request too.
    request.Reset();
    if (QzControl::ShouldFail("IFxDrawOpen::MakeReorderRequest")) return 0;
    auto* moved = first.IRef() ? dynamic_cast<BRxEntry*>(first.GetTarget()) : nullptr;
    auto* anchor = target.IRef() ? dynamic_cast<BRxEntry*>(target.GetTarget()) : nullptr;
    if (!moved || !anchor || moved == anchor) return kNotSiblings;
    BRxAbsPath path = FirstPathOf(moved);
    // A path of one entry is the top, which has no parent and so no siblings.
    if (path.Entries().size() < 2) return kNotSiblings;
    BRxEntry* parent = path.Entries()[path.Entries().size() - 2];
    // Siblings are judged under the parent of the moved entry's first path; an anchor under
    // another parent is refused.
    const std::vector<BRxEntry*>& siblings = parent->Children(BRxContext());
    auto movedAt = std::find(siblings.begin(), siblings.end(), moved);
    auto anchorAt = std::find(siblings.begin(), siblings.end(), anchor);
    if (movedAt == siblings.end() || anchorAt == siblings.end()) return kNotSiblings;
    // The entry is already in place. With siblings A, B, C that is A before B, or C after B.
    if ((before && movedAt + 1 == anchorAt) || (!before && anchorAt + 1 == movedAt)) return kNothingToMove;
    // The anchor shares the moved entry's parent, so its path is the same one with the last step
    // replaced.
    BRxAbsPath anchorPath = path;
    anchorPath.Pop();
    anchorPath.Push(anchor);
    request = SmartPtr<FWxChangeRequest>::Adopt(new (std::nothrow) UCxBRxMoveEntriesRequest(
        {path}, anchorPath, before ? kUCxReorderBefore : kUCxReorderAfter));
    return 0;
  }
};

DrawOpen g_drawOpen;
const RSeStaticInterface g_drawOpenRecord(&g_drawOpen);

// Folders are saved with the document: making one dirties it.
constexpr RSeDBCommandClassificationStates kFolderChange = 0x1;
CRuntimeClass g_classFolder = {"UCxBRxFolderRequest", sizeof(UCxBRxFolderRequest), 0xFFFF, nullptr,
                               &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classCreateUserFolder = {"PMxCreateUserFolderRequest", sizeof(PMxCreateUserFolderRequest), 0xFFFF,
                                         nullptr, &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classAddToUserFolder = {"PMxAddToUserFolderRequest", sizeof(PMxAddToUserFolderRequest), 0xFFFF,
                                        nullptr, &FWxChangeRequest::GetThisClass, nullptr};

// Gives null unless the reference leads to a browser entry in this document's database. The check
// on the database keeps a request from changing entries of another document.
BRxEntry* LiveEntryOf(const RSeFatTransactedRefBase& reference, const FWxSceneDoc* document) {
  auto* entry = reference.IRef() ? dynamic_cast<BRxEntry*>(reference.GetTarget()) : nullptr;
  return entry && document && entry->Database() == document->GetRSeDb() ? entry : nullptr;
}

// The same test for model objects: null unless the object lies in this document's database.
const RDxObject* LiveModelObjectOf(const RSeFatTransactedRefBase& reference, const FWxSceneDoc* document) {
  auto* object = reference.IRef() ? dynamic_cast<const RDxObject*>(reference.GetTarget()) : nullptr;
  return object && document && object->Database() == document->GetRSeDb() ? object : nullptr;
}

// A new entry of the kind whose existence the open transaction records (undo takes it away).
template <class Kind>
Kind* NewFolderEntry(FWxSceneDoc* document, const std::wstring& name, UTxResult& result) {
  // The result and the returned pointer agree: null always comes with a failure in result, so
  // callers can return result as it is.
  BRxDocManager* manager = document->GetBRxDocManager();
  if (!manager) {
    result = UTxResult(E_FAIL);
    return nullptr;
  }
  Kind* entry = manager->NewEntryOf<Kind>(name);
  result = entry->MarkCreated();
  if (result.IsSuccess()) return entry;
  // An entry whose creation could not be recorded would be out of undo's reach, so it is destroyed
  // at once.
  manager->DestroyEntry(entry);
  return nullptr;
}

// The parent's children with the child put at index (at the end past it), as one change.
UTxResult InsertChild(BRxEntry* parent, BRxEntry* child, size_t index) {
  // Works on a copy and hands the full list back through ChangeChildren. An index past the end is
  // clamped: 9 with three children inserts at 3.
  std::vector<BRxEntry*> children = parent->Children(BRxContext());
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(std::min(index, children.size())), child);
  return parent->ChangeChildren(children);
}

// The folder takes the entries' place under parent: where the first entry that is a child of the
// parent stood (at the end when none is); each entry leaves all its parents and becomes, in order,
// a child of the folder.
UTxResult PutAround(BRxEntry* parent, BRxEntry* folder, const std::vector<BRxEntry*>& entries) {
  // The index is taken before anything is removed. It remains right afterwards, because no child
  // in front of it is one of the entries. With children A, B, C, D and entries D, B the index is
  // 1; removal leaves A, C, and the folder goes in as A, folder, C. The folder's children are then
  // D, B, in the order given.
  const std::vector<BRxEntry*>& before = parent->Children(BRxContext());
  size_t index = 0;
  bool placed = false;
  for (BRxEntry* child : before) {
    if (std::find(entries.begin(), entries.end(), child) != entries.end()) {
      placed = true;
      break;
    }
    ++index;
  }
  for (BRxEntry* entry : entries) {
    const std::vector<BRxEntry*> parents = entry->Parents();  // each change takes one out
    for (BRxEntry* from : parents) {
      // A fresh copy is taken for each parent, since ChangeChildren wants the complete new list. A
      // failure returns at once, with the earlier removals already made.
      std::vector<BRxEntry*> children = from->Children(BRxContext());
      std::erase(children, entry);
      UTxResult result = from->ChangeChildren(children);
      if (result.IsFailure()) return result;
    }
  }
  // When no entry was a child of the parent, the size is read after the removals, so the folder
  // lands at the end of the current list.
  UTxResult result = InsertChild(parent, folder, placed ? index : parent->Children(BRxContext()).size());
  if (result.IsFailure()) return result;
  // Filled last, when the entries have left their old parents, so that the folder becomes their
  // one parent.
  return folder->ChangeChildren(entries);
}

}  // namespace

// The folder of a tree.

UCxBRxFolderRequest::UCxBRxFolderRequest(const BRxAbsPath& parent, const BRxEntry* after, bool before,
                                         std::wstring name, bool select)
    : FWxChangeRequest(kFolderChange),
      m_arrangement(static_cast<const RSeObject*>(parent.Arrangement())),
      m_parent(UCxPathRefsOf(parent)),
      m_after(after),
      m_before(before),
      m_name(std::move(name)),
      m_select(select) {}

// This form wraps existing entries. It sets m_around, and _Execute then takes the position from
// the entries and does not read m_after or m_before.
UCxBRxFolderRequest::UCxBRxFolderRequest(const BRxAbsPath& parent, std::vector<RSeFatTransactedRefBase> entries,
                                         std::wstring name, bool select)
    : FWxChangeRequest(kFolderChange),
      m_arrangement(static_cast<const RSeObject*>(parent.Arrangement())),
      m_parent(UCxPathRefsOf(parent)),
      m_around(true),
      m_entries(std::move(entries)),
      m_name(std::move(name)),
      m_select(select) {}

CRuntimeClass* UCxBRxFolderRequest::GetThisClass() { return &g_classFolder; }
CRuntimeClass* UCxBRxFolderRequest::GetRuntimeClass() const { return GetThisClass(); }

// Shared by the caller's check and by _Execute, which repeats it. Passing it guarantees what
// _Execute relies on: the parent path resolves to at least one entry, and a wrapping request has
// entries that are all live in this document.
UTxResult UCxBRxFolderRequest::ValidateInputs(FWxSceneDoc* document) {
  UTxResult refused = UCxRefusedByFault("UCxBRxFolderRequest");
  if (refused.IsFailure()) return refused;
  if (m_parent.empty() || UCxResolvePath(m_parent, document).empty()) return UTxResult(E_INVALIDARG);
  if (m_around && m_entries.empty()) return UTxResult(E_INVALIDARG);
  // In the other form m_entries is empty and this loop accepts. A lost m_after is not refused
  // either; _Execute has a position for that case.
  for (const RSeFatTransactedRefBase& entry : m_entries)
    if (!LiveEntryOf(entry, document)) return UTxResult(E_INVALIDARG);
  return UTxResult::Success();
}

UTxResult UCxBRxFolderRequest::_Execute(FWxSceneDoc* document) {
  // The objects may have changed since the request was built, so the check runs again before
  // anything is logged or created.
  UTxResult result = ValidateInputs(document);
  if (result.IsFailure()) return result;
  QzControl::Log("requests", "UCxBRxFolderRequest " + QzText::ToUtf8(m_name));
  // The last entry of the resolved path is the parent itself; back() is valid because
  // ValidateInputs refuses an empty path.
  BRxEntry* parent = UCxResolvePath(m_parent, document).back();
  // On null, result already holds the reason for the failure.
  auto* folder = NewFolderEntry<UCxUserFolderFixedEntry>(document, m_name, result);
  if (!folder) return result;
  if (m_around) {
    std::vector<BRxEntry*> entries;
    for (const RSeFatTransactedRefBase& reference : m_entries) entries.push_back(LiveEntryOf(reference, document));
    result = PutAround(parent, folder, entries);
  } else {
    const std::vector<BRxEntry*>& children = parent->Children(BRxContext());
    BRxEntry* after = LiveEntryOf(m_after, document);
    auto at = std::find(children.begin(), children.end(), after);
    // With the reference entry at position 2 the folder goes to 2 when placed before it and to 3
    // when placed after. If there is no such entry, or it is not a child of this parent, the
    // folder becomes the first child.
    const size_t index = at == children.end() ? 0 : static_cast<size_t>(at - children.begin()) + (m_before ? 0 : 1);
    result = InsertChild(parent, folder, index);
  }
  // Recorded when the whole change has succeeded, so that GetNewFolderPath does not report a
  // folder that was never placed.
  if (result.IsSuccess()) m_made = folder->SelfRef();
  return result;
}

// Builds the path from the stored parent references plus the new folder as the last step. It is
// empty until a folder has been made, and also when a parent entry can no longer be reached, since
// a path with a gap would mislead the caller.
BRxAbsPath UCxBRxFolderRequest::GetNewFolderPath() const {
  auto* folder = m_made.IRef() ? dynamic_cast<BRxEntry*>(m_made.GetTarget()) : nullptr;
  if (!folder) return BRxAbsPath();
  std::vector<BRxEntry*> entries;
  for (const RSeFatTransactedRefBase& reference : m_parent) {
    auto* entry = reference.IRef() ? dynamic_cast<BRxEntry*>(reference.GetTarget()) : nullptr;
    if (!entry) return BRxAbsPath();
    entries.push_back(entry);
  }
  entries.push_back(folder);
  return BRxAbsPath(m_arrangement.IRef() ? dynamic_cast<BRxArrangement*>(m_arrangement.GetTarget()) : nullptr,
                    std::move(entries));
}

// Feature user folders of a part.

namespace {
// A new model folder and the entry showing it, both recorded as made by the open transaction.
UTxResult NewUserFolder(FWxSceneDoc* document, const std::wstring& name, RDxUserFolder*& folder,
                        PMxUserFolderEntry*& entry) {
  // Creates in two steps, the model folder first and then its entry, because the entry needs the
  // folder to refer to. Callers may use folder and entry after a success alone; the entry is null
  // when its creation fails.
  FBxModel* model = FBxModel::Of(document->GetRSeDb());
  if (!model) return UTxResult(E_FAIL);
  folder = model->AddUserFolder(name);
  UTxResult result = folder->MarkCreated();
  if (result.IsFailure()) return result;
  entry = NewFolderEntry<PMxUserFolderEntry>(document, name, result);
  // This link is what lets searches by model reference, such as FindShowing, reach the entry from
  // the folder.
  if (entry) entry->SetModelRef(RSeFatTransactedRefBase(folder));
  return result;
}
}  // namespace

// The part representation id is read when the request is built, not when it runs. The parent is
// optional; null means the top of the browser.
PMxCreateUserFolderRequest::PMxCreateUserFolderRequest(std::wstring name, const RDxUserFolder* parent)
    : FWxChangeRequest(kFolderChange),
      m_name(std::move(name)),
      m_parent(parent),
      m_partRepId(QzPartRepID::Current()) {}

CRuntimeClass* PMxCreateUserFolderRequest::GetThisClass() { return &g_classCreateUserFolder; }
CRuntimeClass* PMxCreateUserFolderRequest::GetRuntimeClass() const { return GetThisClass(); }

UTxResult PMxCreateUserFolderRequest::ValidateInputs(FWxSceneDoc* document) {
  UTxResult refused = UCxRefusedByFault("PMxCreateUserFolderRequest");
  if (refused.IsFailure()) return refused;
  if (!document || !document->GetBRxDocManager() || !document->GetBRxDocManager()->GetPathTranslator())
    return UTxResult(E_INVALIDARG);
  // A given parent must have at least one entry showing it, because _Execute takes the first of
  // them.
  if (m_parent.IRef() && UCxEntriesShowing(document, LiveModelObjectOf(m_parent, document)).empty())
    return UTxResult(E_INVALIDARG);
  return UTxResult::Success();
}

UTxResult PMxCreateUserFolderRequest::_Execute(FWxSceneDoc* document) {
  UTxResult result = ValidateInputs(document);
  if (result.IsFailure()) return result;
  QzControl::Log("requests", "PMxCreateUserFolderRequest " + QzText::ToUtf8(m_name) + " rep=" +
                                 std::to_string(m_partRepId));
  // A parent shown by several entries gets the new folder under the first one. The top may still
  // be null, as ValidateInputs tests just the path translator, hence the check below before
  // anything is created.
  BRxEntry* parent = m_parent.IRef() ? UCxEntriesShowing(document, LiveModelObjectOf(m_parent, document)).front()
                                     : document->GetBRxDocManager()->GetPathTranslator()->Top();
  if (!parent) return UTxResult(E_INVALIDARG);
  RDxUserFolder* folder = nullptr;
  PMxUserFolderEntry* entry = nullptr;
  result = NewUserFolder(document, m_name, folder, entry);
  if (result.IsFailure()) return result;
  // The new folder goes after the parent's existing children.
  result = InsertChild(parent, entry, parent->Children(BRxContext()).size());
  // Keeps the model folder, not its browser entry, unlike UCxBRxFolderRequest.
  if (result.IsSuccess()) m_made = RSeFatTransactedRefBase(folder);
  return result;
}

// Keeps references to the model objects behind the nodes, in the order of the set, so the request
// does not depend on the node set afterwards.
PMxAddToUserFolderRequest::PMxAddToUserFolderRequest(const RDxNodeSet& nodes, std::wstring name)
    : FWxChangeRequest(kFolderChange), m_name(std::move(name)) {
  for (const RDxNode* node : nodes.Nodes())
    m_nodes.emplace_back(node->ModelObject());
}

CRuntimeClass* PMxAddToUserFolderRequest::GetThisClass() { return &g_classAddToUserFolder; }
CRuntimeClass* PMxAddToUserFolderRequest::GetRuntimeClass() const { return GetThisClass(); }

// One node that is not live in this document, or that no entry shows, refuses the whole request,
// so no folder is made around part of the selection.
UTxResult PMxAddToUserFolderRequest::ValidateInputs(FWxSceneDoc* document) {
  UTxResult refused = UCxRefusedByFault("PMxAddToUserFolderRequest");
  if (refused.IsFailure()) return refused;
  if (m_nodes.empty()) return UTxResult(E_INVALIDARG);
  for (const RSeFatTransactedRefBase& node : m_nodes) {
    const RDxObject* object = LiveModelObjectOf(node, document);
    if (!object || UCxEntriesShowing(document, object).empty()) return UTxResult(E_INVALIDARG);
  }
  return UTxResult::Success();
}

UTxResult PMxAddToUserFolderRequest::_Execute(FWxSceneDoc* document) {
  UTxResult result = ValidateInputs(document);
  if (result.IsFailure()) return result;
  QzControl::Log("requests", "PMxAddToUserFolderRequest " + QzText::ToUtf8(m_name) + " nodes=" +
                                 std::to_string(m_nodes.size()));
  std::vector<BRxEntry*> entries;
  for (const RSeFatTransactedRefBase& node : m_nodes) {
    // Several nodes can lead to the same entry, and the test below keeps it once: three nodes with
    // two on one entry give two entries. Otherwise the folder would list that child twice.
    BRxEntry* entry = UCxEntriesShowing(document, LiveModelObjectOf(node, document)).front();
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(entry);
  }
  // The first entry decides where the folder goes: under the parent on its first path. Entries
  // from other parents are moved there too.
  BRxAbsPath first = FirstPathOf(entries.front());
  // The top entry has no parent to hold a folder, so it is refused here, ahead of any creation.
  if (first.Entries().size() < 2) return UTxResult(E_INVALIDARG);
  BRxEntry* parent = first.Entries()[first.Entries().size() - 2];
  RDxUserFolder* folder = nullptr;
  PMxUserFolderEntry* entry = nullptr;
  result = NewUserFolder(document, m_name, folder, entry);
  if (result.IsFailure()) return result;
  // PutAround also places the folder, so no separate InsertChild is needed as in
  // PMxCreateUserFolderRequest.
  result = PutAround(parent, entry, entries);
  if (result.IsSuccess()) m_made = RSeFatTransactedRefBase(folder);
  return result;
}
