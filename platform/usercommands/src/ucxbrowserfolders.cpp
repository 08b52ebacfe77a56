// The user-command library's browser folders: its browser utility (IFxBrowserUtil), registered
// while the library is loaded. The folder requests live in this file, so a static build links the
// registration with them.
#include <vector>

#include "brxdocmanager.h"
#include "fwxscenedoc.h"
#include "ifxbrowserutil.h"
#include "rseref.h"
#include "svxdocutil.h"

namespace {

constexpr size_t kMaxDepth = 256;

// The entries from below entry down to the first one that shows model (depth-first, child order).
bool FindShowing(BRxEntry* entry, const RSeFatTransactedRefBase& model, std::vector<BRxEntry*>& steps,
                 size_t depth) {
  if (depth > kMaxDepth) return false;
  for (BRxEntry* child : entry->Children(BRxContext())) {
    if (!child) continue;
    steps.push_back(child);
    if ((child->ModelRef().IRef() && child->ModelRef() == model) || FindShowing(child, model, steps, depth + 1))
      return true;
    steps.pop_back();
  }
  return false;
}

class UCxBrowserUtil final : public IFxBrowserUtil {
 public:
  void GetFolderEntry(BRxEntry** entry, const RSeFatTransactedRefBase& folder, BRxAbsPath* parentPath,
                      bool inDefault) override {
    if (!entry) return;
    *entry = nullptr;
    if (!folder.IRef() || !folder.HasTarget()) return;
    FWxSceneDoc* scene = SVxDocUtil::DocumentOf(RSe::DatabaseOf(folder.GetTarget()));
    BRxDocManager* manager = scene ? scene->GetBRxDocManager() : nullptr;
    BRxArrangement* arrangement =
        manager ? (inDefault ? manager->DefaultArrangement() : manager->GetPathTranslator()) : nullptr;
    BRxEntry* top = arrangement ? arrangement->Top() : nullptr;
    if (!top) return;
    std::vector<BRxEntry*> steps{top};
    if (!(top->ModelRef().IRef() && top->ModelRef() == folder) && !FindShowing(top, folder, steps, 0)) return;
    *entry = steps.back();
    steps.pop_back();
    if (parentPath) *parentPath = BRxAbsPath(arrangement, std::move(steps));
  }
};

UCxBrowserUtil g_browserUtil;
const RSeStaticInterface g_browserUtilRecord(&g_browserUtil);

}  // namespace
