/*
 * Translates a chain of occurrence ids into the browser path that shows it. The search starts at
 * the path translator's top entry and goes down one id at a time, each step starting from the
 * entry the last one found. Entries passed on the way, whatever they show, stay in the path.
 */
#include "amxpathutil.h"

#include <vector>

#include "brxdocmanager.h"
#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "rdxoccurrencepath.h"
#include "svxdocutil.h"

namespace {

constexpr size_t kMaxDepth = 256;

// The id is matched together with the containing model, so an instance with an equal id in another
// model does not count.
bool Shows(const BRxEntry* entry, const FBxModel* container, ULONG id) {
  const RSeFatTransactedRefBase& model = entry->ModelRef();
  if (!model.IRef() || !model.HasTarget()) return false;
  const auto* instance = dynamic_cast<const RDxComponentInstance*>(model.GetTarget());
  return instance && instance->GetId() == id && instance->Model() == container && !instance->IsErased();
}

// The entries below from (from excluded) down to the first one showing the occurrence.
bool FindBelow(BRxEntry* from, const FBxModel* container, ULONG id, std::vector<BRxEntry*>& steps, size_t depth) {
  // Bounds the recursion, so a very deep or circular tree ends in "not found".
  if (depth > kMaxDepth) return false;
  for (BRxEntry* child : from->Children(BRxContext())) {
    if (!child) continue;
    steps.push_back(child);
    if (Shows(child, container, id) || FindBelow(child, container, id, steps, depth + 1)) return true;
    steps.pop_back();
  }
  return false;
}

}  // namespace

HRESULT AMxPathUtil::PathToPath(const RDxOccurrencePath& occurrences, BRxAbsPath& path) {
  if (occurrences.IsEmpty()) return E_INVALIDARG;
  FWxSceneDoc* scene = SVxDocUtil::DocumentOf(occurrences.Top());
  BRxDocManager* manager = scene ? scene->GetBRxDocManager() : nullptr;
  BRxArrangement* translator = manager ? manager->GetPathTranslator() : nullptr;
  const FBxModel* model = FBxModel::Find(occurrences.Top());
  if (!translator || !translator->Top() || !model) return E_FAIL;
  std::vector<BRxEntry*> entries{translator->Top()};
  const std::vector<ULONG>& ids = occurrences.Ids();
  for (size_t i = 0; i < ids.size(); ++i) {
    // For ids {5, 9} the second round looks up the container with {5} and then searches for id 9
    // in it.
    const FBxModel* container = model->ModelAtEnd(std::vector<ULONG>(ids.begin(), ids.begin() + i));
    if (!container || !FindBelow(entries.back(), container, ids[i], entries, 0)) return E_FAIL;
  }
  // The caller's path is assigned on success alone; the failure returns above leave it untouched.
  path = BRxAbsPath(translator, std::move(entries));
  return S_OK;
}
