// The part document: a scene document with a design-view manager.
#pragma once

#include <string>

#include "fwxscenedoc.h"

// The design views of one document: which one is active (none until one is applied or opened).
class FWxDesignViewManager {
 public:
  bool HasActiveDesignView() const { return !m_active.empty(); }
  const std::wstring& ActiveDesignView() const { return m_active; }
  // Logged to "framework" as "ActivateDesignView <name>".
  void Activate(const std::wstring& name);

 private:
  std::wstring m_active;
};

class PMxPartDoc : public FWxSceneDoc {
 public:
  explicit PMxPartDoc(UFRxRep* rep) : FWxSceneDoc(rep) {}
  // Position 69: the document's design-view manager.
  FWxDesignViewManager* GetDesignViewManagerRef() override { return &m_views; }
  // Position 126: activates the file preferences' default design view (none when there are no
  // preferences or the name is empty).
  void ApplyDesignView();

 private:
  FWxDesignViewManager m_views;
};
