// CQzApplicationEventsObserver: the object-database observer embedded in the application events.
// Subscribed on the framework application, it routes each notification by its event number through
// one constant map (71 entries, based on RSeObjectObserverM's) to its handler; every handler answers
// false. The handlers live with their subjects: documents, activation, projects, representations
// (qzappevents*.cpp) and the modeling families' (qzappeventsfamilies.cpp).
#pragma once

#include <windows.h>

#include <QzTalmaris.h>

#include <vector>

#include "rsenotifier.h"

class CQzApplicationEvents;
class FWxSceneDoc;

class CQzApplicationEventsObserver : public RSeObjectObserverM {
 public:
  explicit CQzApplicationEventsObserver(CQzApplicationEvents* owner) : m_owner(owner) {}
  CQzApplicationEvents* Owner() const { return m_owner; }
  // What a handler throws stays here (reported to the utility library's handler): it never
  // unwinds through the notifier.
  bool OnEvent(const RSeEvent& event) override;
  const RSeEventMap* GetEventMap() const override { return &eventMap; }
  static const RSeEventMap eventMap;
  // The map's entries, ended by an entry without handler.
  static const RSeEventMapEntry kEntries[];

  // Remembered at a deactivation, consumed by the next deferred activation.
  FWxSceneDoc* PendingDeactivatedDocument() const { return m_pendingDeactivated; }
  void SetPendingDeactivatedDocument(FWxSceneDoc* document) { m_pendingDeactivated = document; }
  // Documents whose close began and has not ended or been abandoned.
  std::vector<FWxSceneDoc*>& ClosingDocuments() { return m_closing; }
  // Documents whose database references changed since their last document-change event.
  std::vector<FWxSceneDoc*>& ReferenceChangedDocuments() { return m_referenceChanged; }

  // The activation of a document (also run by the new-document handler) and the deactivation.
  bool ActivateDocumentEvents(FWxSceneDoc* document, EventTimingEnum timing);
  bool DeactivateDocumentEvents(FWxSceneDoc* document, EventTimingEnum timing);

  bool OnAppEvent0602(const RSeEvent& event);
  bool OnAppEvent0603(const RSeEvent& event);
  bool OnAppEvent0604(const RSeEvent& event);
  bool OnAppEvent0605(const RSeEvent& event);
  bool OnAppEvent0606(const RSeEvent& event);
  bool OnAppEvent0607(const RSeEvent& event);
  bool OnAppEvent0608(const RSeEvent& event);
  bool OnAppEvent0609(const RSeEvent& event);
  bool OnAppEvent060A(const RSeEvent& event);
  bool OnAppEvent060B(const RSeEvent& event);
  bool OnAppEvent060C(const RSeEvent& event);
  bool OnAppEvent060D(const RSeEvent& event);
  bool OnAppEvent060E(const RSeEvent& event);
  bool OnAppEvent060F(const RSeEvent& event);
  bool OnAppEvent0610(const RSeEvent& event);
  bool OnAppEvent0611(const RSeEvent& event);
  bool OnAppEvent0612(const RSeEvent& event);
  bool OnAppEvent0613(const RSeEvent& event);
  bool OnAppEvent0614(const RSeEvent& event);
  bool OnAppEvent0615(const RSeEvent& event);
  bool OnAppEvent0616(const RSeEvent& event);
  bool OnAppEvent0617(const RSeEvent& event);
  bool OnAppEvent0618(const RSeEvent& event);
  bool OnAppEvent0619(const RSeEvent& event);
  bool OnAppEvent061B(const RSeEvent& event);
  bool OnAppEvent061C(const RSeEvent& event);
  bool OnAppEvent061D(const RSeEvent& event);
  bool OnAppEvent061F(const RSeEvent& event);
  bool OnAppEvent0620(const RSeEvent& event);
  bool OnAppEvent0622(const RSeEvent& event);
  bool OnAppEvent0623(const RSeEvent& event);
  bool OnAppEvent0624(const RSeEvent& event);
  bool OnAppEvent0625(const RSeEvent& event);
  bool OnAppEvent0627(const RSeEvent& event);
  bool OnAppEvent0628(const RSeEvent& event);
  bool OnAppEvent062B(const RSeEvent& event);
  bool OnAppEvent062E(const RSeEvent& event);
  bool OnAppEvent0630(const RSeEvent& event);
  bool OnAppEvent0633(const RSeEvent& event);
  bool OnAppEvent0634(const RSeEvent& event);
  bool OnAppEvent0635(const RSeEvent& event);
  bool OnAppEvent0637(const RSeEvent& event);
  bool OnAppEvent0638(const RSeEvent& event);
  bool OnAppEvent063B(const RSeEvent& event);
  bool OnAppEvent063C(const RSeEvent& event);
  bool OnAppEvent063D(const RSeEvent& event);
  bool OnAppEvent063F(const RSeEvent& event);
  bool OnAppEvent1002(const RSeEvent& event);
  bool OnAppEvent1012(const RSeEvent& event);
  bool OnAppEvent1111(const RSeEvent& event);
  bool OnAppEvent1112(const RSeEvent& event);
  bool OnAppEvent1113(const RSeEvent& event);
  bool OnAppEvent1117(const RSeEvent& event);
  bool OnAppEvent1118(const RSeEvent& event);
  bool OnAppEvent2001(const RSeEvent& event);
  bool OnAppEvent2003(const RSeEvent& event);
  bool OnAppEvent2004(const RSeEvent& event);
  bool OnAppEvent2005(const RSeEvent& event);
  bool OnAppEvent2008(const RSeEvent& event);
  bool OnAppEvent6001104(const RSeEvent& event);

 private:
  // 0x634 and 0x635; 0x61F and 0x620.
  bool EditObjectChanged(const RSeEvent& event);
  bool ApplicationObjectEvent(const RSeEvent& event, DISPID dispid);

  CQzApplicationEvents* m_owner;
  FWxSceneDoc* m_pendingDeactivated = nullptr;
  std::vector<FWxSceneDoc*> m_closing;
  std::vector<FWxSceneDoc*> m_referenceChanged;
};
