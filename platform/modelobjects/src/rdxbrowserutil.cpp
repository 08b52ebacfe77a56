/*
 * Finds the objects the browser shows beneath a model object by going from the object to its
 * model, document and browser, then matching entries by reference. A missing link on that path
 * gives an empty list.
 */
#include "rdxbrowserutil.h"

#include <algorithm>

#include "brxabspath.h"
#include "brxdocmanager.h"
#include "brxentry.h"
#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "svxdocutil.h"

std::vector<const RDxObject*> RDxBrowserUtil::GetBrowserChildren(const RDxObject* object) {
  std::vector<const RDxObject*> children;
  FBxModel* model = object ? object->Model() : nullptr;
  FWxSceneDoc* scene = model ? SVxDocUtil::DocumentOf(model->Database()) : nullptr;
  BRxDocManager* browser = scene ? scene->GetBRxDocManager() : nullptr;
  if (!browser) return children;
  const RSeFatTransactedRefBase shown(object);
  for (BRxEntry* entry : browser->Entries()) {
    if (!entry->ModelRef().IRef() || !(entry->ModelRef() == shown)) continue;
    for (BRxEntry* child : entry->Children(BRxContext())) {
      const auto* childObject = child ? dynamic_cast<const RDxObject*>(child->ModelRef().GetTarget()) : nullptr;
      // Several entries may show the same object, so a child already found is dropped and
      // first-seen order is kept.
      if (childObject && std::find(children.begin(), children.end(), childObject) == children.end())
        children.push_back(childObject);
    }
  }
  return children;
}
