// The dimension-standard manager of a document: which standard style is the current one. A
// document has one only when it was made for it (drawings; tests make them); main thread only.
#pragma once

#include "fbxstyleevent.h"

class FWxSceneDoc;

class DUxStandardManager {
 public:
  // The document's manager; null when it has none.
  static DUxStandardManager* Of(const FWxSceneDoc* document);
  // The document's manager, made when it has none; null for a null document.
  static DUxStandardManager* Create(const FWxSceneDoc* document);
  // The document's manager goes (nothing when it has none).
  static void Remove(const FWxSceneDoc* document);

  // The current standard style; a reference without target while none is set.
  const FBxStyleObject& GetCurrentStandardStyle() const { return m_current; }
  void SetCurrentStandardStyle(const FBxStyleObject& style) { m_current = style; }

 private:
  FBxStyleObject m_current;
};
