// The named highlight sets of one scene document (FWxSceneDoc::GetSelectionSetMgr). Each set is
// owned by the manager until it is removed. Creating and removing sets is logged to
// "highlightsets" ("Create <name>", "Remove <name>"). The manager and the scene document's
// selection members are implemented by the model-objects library, which holds the selections.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "fwxselectionset.h"

class FWxSelectionSetMgr {
 public:
  // The set of that name; with create true a missing one is made (empty, default colour).
  // Null when there is none and create is false.
  FWxSelectionSet* GetHighlightSet(const std::wstring& name, bool create);
  // Removes and destroys the set of that name when it is this one; false otherwise.
  bool RemoveHighlightSet(const std::wstring& name, FWxSelectionSet* set);
  // For tests: the set of that name without making one; null when there is none.
  FWxSelectionSet* FindHighlightSet(const std::wstring& name) const;
  size_t HighlightSetCount() const { return m_sets.size(); }

 private:
  std::map<std::wstring, std::unique_ptr<FWxSelectionSet>> m_sets;
};
