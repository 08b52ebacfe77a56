// Moving browser entries by drag and drop: the reorder handler of a document (assemblies and
// drawings have one, parts none), the request that does the move, and the scope of a drag onto a
// folder.
//
// Every handler slot is a fault point "UCxReorderHandler.<slot name>" (armed: the slot answers
// false) and logs to "usercommands.reorder" what it was asked and what it answered:
//   "1 CanReorderInDocument -> 1"
//   "2 ArePathsMovable <paths> -> 1"
//   "3 CanMoveFolders <paths> -> 1"
//   "4 IsValidTarget <paths> target=<path> position=<1|2|3> dragging=<0|1> -> 1"
//   "5 GetProcessChangeRequestInfo <paths> target=<path> position=<n> dragging=<0|1> -> 1"
// where a path is its entries' names joined by ":" and several paths are joined by ",".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "brxabspath.h"
#include "fwxchangerequest.h"
#include "rseref.h"

class FWxProcessChangeRequestInfo;
class FWxSceneDoc;

// Where the moved entries go relative to the target's entry.
enum UCxReorderPosition { kUCxReorderBefore = 1, kUCxReorderInto = 2, kUCxReorderAfter = 3 };

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// 0 destructor, then slots 1 to 5.
class UCxReorderHandler {
 public:
  virtual ~UCxReorderHandler() = default;
  // 1: whether the document takes moves of its browser entries (the handler's own document, still
  // with its database).
  virtual bool CanReorderInDocument(FWxSceneDoc* document) = 0;
  // 2: whether the paths can move: at least one, all live entries of the handler's document, all of
  // one arrangement, none the arrangement's top.
  virtual bool ArePathsMovable(const std::vector<BRxAbsPath>& paths) = 0;
  // 3: whether the moved folders may go: false when a moved path ends at a folder entry whose
  // property 4 is false.
  virtual bool CanMoveFolders(FWxSceneDoc* document, const std::vector<BRxAbsPath>& paths) = 0;
  // 4: whether the target takes the paths at the position: a live entry of the paths' arrangement,
  // neither a moved entry nor below one; before and after need the target to have a parent on its
  // path (not the top); any other position is refused.
  virtual bool IsValidTarget(FWxSceneDoc* document, const std::vector<BRxAbsPath>& paths, const BRxAbsPath& target,
                             int position) = 0;
  // 5: fills info with the document and a new UCxBRxMoveEntriesRequest for the move (false, info
  // left empty, when slot 4 would refuse it or no request can be made).
  virtual bool GetProcessChangeRequestInfo(FWxProcessChangeRequestInfo& info, FWxSceneDoc* document,
                                           const std::vector<BRxAbsPath>& paths, const BRxAbsPath& target,
                                           int position) = 0;
};

#pragma GCC diagnostic pop

class UCxReorderUtil {
 public:
  // The handler for moving the paths in the document: one for an assembly or a drawing, null for a
  // part, any other kind and null; null while fault point "UCxReorderUtil::GetReorderHandler" is
  // armed. Logged to "usercommands.reorder" ("GetReorderHandler <type code> <paths> -> 0|1").
  static std::unique_ptr<UCxReorderHandler> GetReorderHandler(FWxSceneDoc* document,
                                                              const std::vector<BRxAbsPath>& paths);
};

// Moves the last entries of the paths, in order, before, into (as the last children) or after the
// target path's last entry: each leaves the parent of its path and joins the target's parent (or
// the target). One change of the document; the checks of handler slot 4 are made again when it
// runs (E_INVALIDARG).
class UCxBRxMoveEntriesRequest : public FWxChangeRequest {
 public:
  UCxBRxMoveEntriesRequest(const std::vector<BRxAbsPath>& paths, const BRxAbsPath& target, int position);
  std::wstring GetRequestIdentityString() const override { return L"Reorder"; }
  CRuntimeClass* GetRuntimeClass() const override;
  static CRuntimeClass* GetThisClass();
  // Fault point "UCxBRxMoveEntriesRequest.ValidateInputs".
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  int GetPosition() const { return m_position; }

 private:
  std::vector<std::vector<RSeFatTransactedRefBase>> m_paths;
  std::vector<RSeFatTransactedRefBase> m_target;
  int m_position;
};

// While one lives, a drag onto a browser folder is under way (scopes nest). Logged to
// "usercommands.reorder" as "DraggingFolderContext(<0|1>)" and "~DraggingFolderContext".
class DraggingFolderContext {
 public:
  explicit DraggingFolderContext(bool flag);
  ~DraggingFolderContext();
  DraggingFolderContext(const DraggingFolderContext&) = delete;
  DraggingFolderContext& operator=(const DraggingFolderContext&) = delete;
  static bool IsActive();
};
