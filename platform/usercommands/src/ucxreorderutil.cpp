/*
 * Decides whether browser entries may be dragged to a new place and carries out the move.
 * GetReorderHandler gives a handler for supported documents; its checks work on live paths, and
 * GetProcessChangeRequestInfo finally wraps the move in a UCxBRxMoveEntriesRequest. That request
 * holds references, resolves them again and repeats the structural checks of IsMoveValid before it
 * touches a child list. Handler answers, moves and drag scopes are logged under one channel, and
 * named fault points can force a refusal.
 */
#include "ucxreorderutil.h"

#include <algorithm>
#include <new>

#include "brxarrangement.h"
#include "brxentry.h"
#include "brxfolderentry.h"
#include "fwxprocesschangerequestinfo.h"
#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "smartptr.h"
#include "ucxfolderrequests.h"
#include "ucxrefusal.h"

namespace {

constexpr const char* kLog = "usercommands.reorder";
constexpr RSeDBCommandClassificationStates kBrowserChange = 0x1;
CRuntimeClass g_classMove = {"UCxBRxMoveEntriesRequest", sizeof(UCxBRxMoveEntriesRequest), 0xFFFF, nullptr,
                             &FWxChangeRequest::GetThisClass, nullptr};
// A depth, not a flag, so nested scopes stay active until the outermost one ends.
int g_dragging = 0;

std::string PathText(const std::vector<BRxEntry*>& entries) {
  std::string text;
  for (const BRxEntry* entry : entries) {
    if (!text.empty()) text += ':';
    text += entry ? QzText::ToUtf8(entry->Name()) : std::string("?");
  }
  return text;
}

std::string PathsText(const std::vector<BRxAbsPath>& paths) {
  std::string text;
  for (const BRxAbsPath& path : paths) {
    if (!text.empty()) text += ',';
    text += PathText(path.Entries());
  }
  return text;
}

bool Answer(const std::string& asked, bool answer) {
  QzControl::Log(kLog, asked + " -> " + (answer ? "1" : "0"));
  return answer;
}

bool Refused(const char* slot) { return QzControl::ShouldFail(std::string("UCxReorderHandler.") + slot); }

bool IsLive(const BRxEntry* entry, const FWxSceneDoc* document) {
  return entry && !entry->IsErased() && document && entry->Database() == document->GetRSeDb();
}

// The checks of the move, on entries: the paths' ends move, the target's end is where they go.
bool IsMoveValid(const std::vector<std::vector<BRxEntry*>>& moved, const std::vector<BRxEntry*>& target, int position) {
  if (target.empty() || moved.empty()) return false;
  if (position != kUCxReorderBefore && position != kUCxReorderInto && position != kUCxReorderAfter) return false;
  // Before and after place the run next to the target's end, so that end needs a parent in the
  // path; moving into an entry works with the tree's top alone.
  if (position != kUCxReorderInto && target.size() < 2) return false;
  for (const std::vector<BRxEntry*>& path : moved) {
    // A moved entry needs a parent to leave. With the target Top > F > G, moving F is refused
    // because F is on the target path; moving a sibling of F is allowed.
    if (path.size() < 2) return false;
    // The target may not be a moved entry nor lie below one.
    if (std::find(target.begin(), target.end(), path.back()) != target.end()) return false;
  }
  return true;
}

// Bound to one document, held by plain pointer and not owned, so the handler must not be used
// after that document is gone. Each answer first consults its fault point, then the real check.
class BrowserReorderHandler final : public UCxReorderHandler {
 public:
  explicit BrowserReorderHandler(FWxSceneDoc* document) : m_document(document) {}

  bool CanReorderInDocument(FWxSceneDoc* document) override {
    bool answer = !Refused("CanReorderInDocument") && document && document == m_document && document->GetRSeDb() &&
                  document->GetBRxDocManager();
    return Answer("1 CanReorderInDocument", answer);
  }

  bool ArePathsMovable(const std::vector<BRxAbsPath>& paths) override {
    bool answer = !Refused("ArePathsMovable") && Movable(paths);
    return Answer("2 ArePathsMovable " + PathsText(paths), answer);
  }

  // Entries that are not folders never block the move here; a single folder whose
  // GetFolderProperty4 is false does.
  bool CanMoveFolders(FWxSceneDoc* document, const std::vector<BRxAbsPath>& paths) override {
    bool answer = !Refused("CanMoveFolders") && document == m_document;
    for (const BRxAbsPath& path : paths)
      if (auto* folder = dynamic_cast<const IBRxFolderEntry*>(path.Entry()); folder && !folder->GetFolderProperty4())
        answer = false;
    return Answer("3 CanMoveFolders " + PathsText(paths), answer);
  }

  bool IsValidTarget(FWxSceneDoc* document, const std::vector<BRxAbsPath>& paths, const BRxAbsPath& target,
                     int position) override {
    bool answer = !Refused("IsValidTarget") && Valid(document, paths, target, position);
    return Answer(Asked("4 IsValidTarget", paths, target, position), answer);
  }

  bool GetProcessChangeRequestInfo(FWxProcessChangeRequestInfo& info, FWxSceneDoc* document,
                                   const std::vector<BRxAbsPath>& paths, const BRxAbsPath& target,
                                   int position) override {
    bool answer = !Refused("GetProcessChangeRequestInfo") && Valid(document, paths, target, position);
    // The info is filled only on a yes, and a failed allocation turns the yes into a no, so
    // callers must not rely on it after a false answer.
    if (answer) {
      auto* request = new (std::nothrow) UCxBRxMoveEntriesRequest(paths, target, position);
      if (request) {
        info.Set(document, SmartPtr<FWxChangeRequest>::Adopt(request));
      } else {
        answer = false;
      }
    }
    return Answer(Asked("5 GetProcessChangeRequestInfo", paths, target, position), answer);
  }

 private:
  static std::string Asked(const char* slot, const std::vector<BRxAbsPath>& paths, const BRxAbsPath& target,
                           int position) {
    return std::string(slot) + " " + PathsText(paths) + " target=" + PathText(target.Entries()) +
           " position=" + std::to_string(position) + " dragging=" + (DraggingFolderContext::IsActive() ? "1" : "0");
  }

  bool Movable(const std::vector<BRxAbsPath>& paths) const {
    if (paths.empty()) return false;
    for (const BRxAbsPath& path : paths) {
      if (path.Arrangement() != paths.front().Arrangement() || !path.Arrangement()) return false;
      if (path.Entries().size() < 2 || path.Entry() == path.Arrangement()->Top()) return false;
      // Ancestors count too: a path with an erased entry anywhere on it is refused.
      for (const BRxEntry* entry : path.Entries())
        if (!IsLive(entry, m_document)) return false;
    }
    return true;
  }

  bool Valid(FWxSceneDoc* document, const std::vector<BRxAbsPath>& paths, const BRxAbsPath& target,
             int position) const {
    // The order matters: Movable has ruled out an empty list before paths.front() is read. The
    // target must belong to the same arrangement, but may be its top when entries are moved into
    // it.
    if (document != m_document || !Movable(paths) || target.Arrangement() != paths.front().Arrangement()) return false;
    for (const BRxEntry* entry : target.Entries())
      if (!IsLive(entry, m_document)) return false;
    std::vector<std::vector<BRxEntry*>> moved;
    for (const BRxAbsPath& path : paths) moved.push_back(path.Entries());
    return IsMoveValid(moved, target.Entries(), position);
  }

  FWxSceneDoc* m_document;
};

}  // namespace

// Returns null for a null document, whose type counts as 0, for types other than the two accepted
// below and when the fault point is armed, so callers must test the result. The paths only feed
// the log.
std::unique_ptr<UCxReorderHandler> UCxReorderUtil::GetReorderHandler(FWxSceneDoc* document,
                                                                     const std::vector<BRxAbsPath>& paths) {
  // The type code: a scene document without a representation has it from its API document.
  const int type = document ? document->GetTypeCode() : 0;
  std::unique_ptr<UCxReorderHandler> handler;
  if ((type == 12291 || type == 12292) && !QzControl::ShouldFail("UCxReorderUtil::GetReorderHandler"))
    handler = std::make_unique<BrowserReorderHandler>(document);
  QzControl::Log(kLog, "GetReorderHandler " + std::to_string(type) + " " + PathsText(paths) + " -> " +
                           (handler ? "1" : "0"));
  return handler;
}

// The move request.

UCxBRxMoveEntriesRequest::UCxBRxMoveEntriesRequest(const std::vector<BRxAbsPath>& paths, const BRxAbsPath& target,
                                                   int position)
    : FWxChangeRequest(kBrowserChange), m_target(UCxPathRefsOf(target)), m_position(position) {
  for (const BRxAbsPath& path : paths) m_paths.push_back(UCxPathRefsOf(path));
}

CRuntimeClass* UCxBRxMoveEntriesRequest::GetThisClass() { return &g_classMove; }
CRuntimeClass* UCxBRxMoveEntriesRequest::GetRuntimeClass() const { return GetThisClass(); }

UTxResult UCxBRxMoveEntriesRequest::ValidateInputs(FWxSceneDoc* document) {
  UTxResult refused = UCxRefusedByFault("UCxBRxMoveEntriesRequest");
  if (refused.IsFailure()) return refused;
  std::vector<std::vector<BRxEntry*>> moved;
  for (const UCxPathRefs& path : m_paths) {
    moved.push_back(UCxResolvePath(path, document));
    // Comparing sizes exposes a path that no longer resolves, since UCxResolvePath then returns an
    // empty list: 3 references against 0 entries. A path that was empty from the start passes this
    // comparison and is refused by IsMoveValid instead.
    if (moved.back().size() != path.size()) return UTxResult(E_INVALIDARG);
  }
  std::vector<BRxEntry*> target = UCxResolvePath(m_target, document);
  if (target.size() != m_target.size()) return UTxResult(E_INVALIDARG);
  return IsMoveValid(moved, target, m_position) ? UTxResult::Success() : UTxResult(E_INVALIDARG);
}

// Moving D and A after B within [A, B, C, D] gives the run [D, A], strips the list to [B, C] and
// inserts after B, leaving [B, D, A, C]. The run follows the order of the request's paths, not the
// old order of the children.
UTxResult UCxBRxMoveEntriesRequest::_Execute(FWxSceneDoc* document) {
  UTxResult valid = ValidateInputs(document);
  if (valid.IsFailure()) return valid;
  std::vector<BRxEntry*> target = UCxResolvePath(m_target, document);
  BRxEntry* anchor = target.back();
  BRxEntry* into = m_position == kUCxReorderInto ? anchor : target[target.size() - 2];
  // Each moved entry leaves its path's parent first; then the run goes in, in order.
  std::vector<BRxEntry*> run;
  for (const UCxPathRefs& refs : m_paths) {
    std::vector<BRxEntry*> path = UCxResolvePath(refs, document);
    BRxEntry* entry = path.back();
    BRxEntry* parent = path[path.size() - 2];
    if (std::find(run.begin(), run.end(), entry) != run.end()) continue;
    run.push_back(entry);
    if (parent == into) continue;  // reordered within its parent below
    std::vector<BRxEntry*> left = parent->Children(BRxContext());
    std::erase(left, entry);
    UTxResult result = parent->ChangeChildren(left);
    if (result.IsFailure()) return result;
  }
  // Read only now, after the other parents have let go. The run is stripped before the anchor is
  // sought, because erasing would invalidate the iterator, and entries staying in this parent
  // would otherwise appear twice. The anchor cannot be stripped with them: IsMoveValid refuses a
  // target path that holds a moved entry.
  std::vector<BRxEntry*> children = into->Children(BRxContext());
  for (BRxEntry* entry : run) std::erase(children, entry);
  auto at = children.end();
  if (m_position != kUCxReorderInto) {
    at = std::find(children.begin(), children.end(), anchor);
    if (at == children.end()) return UTxResult(E_INVALIDARG);  // the target left its parent meanwhile
    if (m_position == kUCxReorderAfter) ++at;
  }
  children.insert(at, run.begin(), run.end());
  QzControl::Log(kLog, "move " + PathText(run) + " position=" + std::to_string(m_position) + " into " +
                           QzText::ToUtf8(into->Name()));
  return into->ChangeChildren(children);
}

// The drag scope.

DraggingFolderContext::DraggingFolderContext(bool flag) {
  // The flag only reaches the log; the scope counts as active whatever its value.
  ++g_dragging;
  QzControl::Log(kLog, std::string("DraggingFolderContext(") + (flag ? "1" : "0") + ")");
}

DraggingFolderContext::~DraggingFolderContext() {
  --g_dragging;
  QzControl::Log(kLog, "~DraggingFolderContext");
}

bool DraggingFolderContext::IsActive() { return g_dragging > 0; }
