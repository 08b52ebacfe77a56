// The framework's per-document selection sets. Built into this library rather than the framework:
// the sets hold selections, and this library already builds on the framework, not the other way.
#include "fwxselectionsetmgr.h"

#include <map>
#include <memory>

#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qztext.h"

namespace {

// What a scene document keeps of its selections, outside the document object.
struct SelectionState {
  FWxSelectionSetMgr manager;
  // Counted: an observer may hold it a moment longer than the document.
  FWxSelectionSetPtr preSelection{new FWxSelectionSet()};
  FWxSelectionSet preview;
  int updateAllViews = 0;
};

std::map<const FWxSceneDoc*, std::unique_ptr<SelectionState>>& States() {
  static std::map<const FWxSceneDoc*, std::unique_ptr<SelectionState>> states;
  return states;
}

void Forget(FWxSceneDoc* document) { States().erase(document); }

SelectionState& StateOf(const FWxSceneDoc* document) {
  static const bool handlerAdded = (FWxSceneDoc::AddDestroyHandler(&Forget), true);
  (void)handlerAdded;
  std::unique_ptr<SelectionState>& state = States()[document];
  if (!state) state = std::make_unique<SelectionState>();
  return *state;
}

}  // namespace

FWxSelectionSet* FWxSelectionSetMgr::GetHighlightSet(const std::wstring& name, bool create) {
  auto it = m_sets.find(name);
  if (it != m_sets.end()) return it->second.get();
  if (!create) return nullptr;
  QzControl::Log("highlightsets", "Create " + QzText::ToUtf8(name));
  return (m_sets[name] = std::make_unique<FWxSelectionSet>()).get();
}

bool FWxSelectionSetMgr::RemoveHighlightSet(const std::wstring& name, FWxSelectionSet* set) {
  auto it = m_sets.find(name);
  if (it == m_sets.end() || it->second.get() != set) return false;
  QzControl::Log("highlightsets", "Remove " + QzText::ToUtf8(name));
  m_sets.erase(it);
  return true;
}

FWxSelectionSet* FWxSelectionSetMgr::FindHighlightSet(const std::wstring& name) const {
  auto it = m_sets.find(name);
  return it == m_sets.end() ? nullptr : it->second.get();
}

FWxSelectionSetMgr* FWxSceneDoc::GetSelectionSetMgr() { return &StateOf(this).manager; }
FWxSelectionSet* FWxSceneDoc::GetPreSelectionSet() { return StateOf(this).preSelection.Get(); }
FWxSelectionSet* FWxSceneDoc::GetPreviewSelectionSet() { return &StateOf(this).preview; }

void FWxSceneDoc::UpdateAllViews() {
  ++StateOf(this).updateAllViews;
  QzControl::Log("framework", "UpdateAllViews");
}

int FWxSceneDoc::UpdateAllViewsCount() const {
  auto it = States().find(this);
  return it == States().end() ? 0 : it->second->updateAllViews;
}
