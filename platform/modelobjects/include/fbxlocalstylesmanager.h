// The local styles manager of one scene document: what the document's styles are managed through
// besides their collections (IFxStyles::GetLocalStylesManager hands it out).
#pragma once

class FWxSceneDoc;
class IFxStyles;

class FBxLocalStylesManager {
 public:
  explicit FBxLocalStylesManager(FWxSceneDoc* document, IFxStyles* styles) : m_document(document), m_styles(styles) {}
  FBxLocalStylesManager(const FBxLocalStylesManager&) = delete;
  FBxLocalStylesManager& operator=(const FBxLocalStylesManager&) = delete;

  FWxSceneDoc* GetSceneDocument() const { return m_document; }
  IFxStyles* GetStyles() const { return m_styles; }

 private:
  FWxSceneDoc* m_document;
  IFxStyles* m_styles;
};
