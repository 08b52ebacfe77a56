// The part document: a scene document with a design-view manager.
#pragma once

#include <string>

#include "fwxscenedoc.h"

class FWxMaterialStyle;
class FWxRenderingStyle;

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
  // The part's material style and its appearance (the rendering style set for the part, else the
  // material's own): content of the document's styles (ifxstyles.h, its "ActiveStyles"), so undone
  // and saved with them. Null for none.
  FWxMaterialStyle* GetMaterialStyle();
  // Whether the part is a sheet-metal part (its file's "sheetMetal" key, read into the document
  // record); false without a representation.
  bool IsSheetMetal() const;
  FWxRenderingStyle* GetAppearanceStyle();

 private:
  FWxDesignViewManager m_views;
};
