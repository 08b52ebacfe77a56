// The framework's scene document: one open document, over its object database.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <memory>

class BRxDocManager;
class RSeDatabase;

class FWxSceneDoc {
 public:
  // A document over a new database of its own. SVxDocUtil::DocumentOf finds it from then on.
  FWxSceneDoc();
  virtual ~FWxSceneDoc();
  FWxSceneDoc(const FWxSceneDoc&) = delete;
  FWxSceneDoc& operator=(const FWxSceneDoc&) = delete;

  RSeDatabase* GetRSeDb() const { return m_database.get(); }
  BRxDocManager* GetBRxDocManager() const { return m_browser.get(); }

  // The IUnknown that controls the document's API object; null until set. Kept without a
  // reference (the API object owns the document) and passed on to the database as its document.
  IUnknown* GetControllingUnknown() const { return m_controlling; }
  void SetControllingUnknown(IUnknown* controlling);

  // Redraws the document's views: counted, and logged to "framework".
  void UpdateViews();
  int UpdateViewsCount() const { return m_updateViews; }

  // Called with every scene document as it is destroyed, for services that keep per-document
  // state outside it. Handlers are added once and never removed.
  static void AddDestroyHandler(void (*handler)(FWxSceneDoc* document));

 private:
  std::unique_ptr<RSeDatabase> m_database;
  std::unique_ptr<BRxDocManager> m_browser;
  IUnknown* m_controlling = nullptr;
  int m_updateViews = 0;
};
