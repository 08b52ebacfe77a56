// Deferred application events: after-events of documents (new, open, close, activation, an
// object the user-interface layer wrapped, a model-state representation opened or closed) wait in
// one process-wide queue until the framework is idle (UTxIdle, outside any request and any drain)
// or a handler asks for a drain, and then fire sorted: by priority, documents with a
// representation before those without, the active document's last, lower-level documents before
// the documents that contain them. Equal events keep their queue order.
//
// An event keeps its observer without a reference: destroying the application events destroys
// their queued events unfired, and their events already taken into a running drain fire nothing.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <atlcomcli.h>

#include <memory>
#include <string>

#include <ufrxtxedptr.h>

class CQzApplicationEventsObserver;
class FWxSceneDoc;
class UFRxRep;

class CQzDeferedPandeliEvent {
 public:
  // Every COM argument is referenced; the priority is the unflagged one.
  CQzDeferedPandeliEvent(CQzApplicationEventsObserver* owner, int eventNumber, Document* document,
                         NameValueMap* context, IDispatch* object = nullptr, std::wstring name = std::wstring());
  virtual ~CQzDeferedPandeliEvent();
  CQzDeferedPandeliEvent(const CQzDeferedPandeliEvent&) = delete;
  CQzDeferedPandeliEvent& operator=(const CQzDeferedPandeliEvent&) = delete;

  // The activation's own fire (the base fires nothing here).
  virtual HRESULT Fire(CQzApplicationEventsObserver* owner, Document* document, EventTimingEnum timing,
                       NameValueMap* context);

  CQzApplicationEventsObserver* Owner() const { return m_owner; }
  int EventNumber() const { return m_number; }
  int Priority() const { return m_priority; }
  bool Flag() const { return m_flag; }
  const UFRxTxedPtrBase& Rep() const { return m_rep; }
  UFRxTxedPtrBase& Rep() { return m_rep; }
  Document* DocumentInterface() const { return m_document; }
  NameValueMap* Context() const { return m_context; }
  IDispatch* Object() const { return m_object; }
  const std::wstring& Name() const { return m_name; }

  // 0x602, 0x603: 256 (flagged 17); 0x604 to 0x606: 4096 (4112); 0x60A, 0x60B: 65536; 0x60D to
  // 0x610: 16; any other 0.
  static int DeferredEventPriority(const CQzDeferedPandeliEvent& event);
  // Whether a fires before b, given the active document (may be null).
  static bool DeferredEventLess(const FWxSceneDoc* active, const CQzDeferedPandeliEvent& a,
                                const CQzDeferedPandeliEvent& b);

  // Queueing takes the event over (the pointer is left empty); a refused one stays with the caller.
  // E_INVALIDARG for a null document or one that is not top-level; the event's representation
  // becomes the document's (none when it has none).
  static HRESULT QueueDeferredEvent(std::unique_ptr<CQzDeferedPandeliEvent>& event, FWxSceneDoc* document);
  // E_INVALIDARG for a null representation.
  static HRESULT QueueDeferredEvent(std::unique_ptr<CQzDeferedPandeliEvent>& event, UFRxRep* rep);
  // Sets the flag and the priority again; the representation stays as made (empty).
  static HRESULT QueueDeferredEventFlagged(std::unique_ptr<CQzDeferedPandeliEvent>& event, bool flag);

  // Fires every queued event, and the events queued meanwhile, in passes; only an empty queue is
  // refused. An allocation failure of a fire destroys the rest of its pass unfired and leaves here.
  static HRESULT DrainDeferredEvents();
  // The base dispatch of a drain: S_FALSE for a number not the event's own; E_FAIL for a number it
  // does not fire; the timing 4098 while the representation lives with its database loaded, else
  // 4099. Releases what the event holds. Fault point "CQzDeferedPandeliEvent::Fire" throws
  // std::bad_alloc, as a fire whose allocation fails does.
  static HRESULT FireDeferredEvent(CQzDeferedPandeliEvent& event, int eventNumber);

  // Queued events (not those of a running pass).
  static size_t QueuedCount();
  // Drains running now (1 inside a drain, more when one nests).
  static int DrainDepth();
  // The events of this observer: queued ones destroyed unfired, those of a running pass disowned.
  static void DiscardEventsOf(const CQzApplicationEventsObserver* owner);

  // Set by a template's edit-object change (0x633) and cleared by the next edit-object event of a
  // deferred activation: while set, an activation that edits only its document reports it too.
  static bool TemplateOpenEditObjectFlag();
  static void SetTemplateOpenEditObjectFlag(bool set);

  // The process's idle handler (made at the first queueing).
  class CQzIdleEventHandler;

 protected:
  void ReleaseHeld();
  void Disown() { m_owner = nullptr; }

 private:
  CQzApplicationEventsObserver* m_owner;
  int m_number;
  int m_priority;
  ATL::CComPtr<IDispatch> m_object;
  ATL::CComPtr<Document> m_document;
  UFRxTxedPtrBase m_rep;
  bool m_flag = false;
  std::wstring m_name;
  ATL::CComPtr<NameValueMap> m_context;
};

// A deferred activation: the edit-object event, the activation, then the deactivation of the
// document left before it (the observer's pending one, when it still has its Document). Both
// events carry the edit-object context; the activation context is not kept.
class CQzDeferedActivateDocumentEvent : public CQzDeferedPandeliEvent {
 public:
  CQzDeferedActivateDocumentEvent(CQzApplicationEventsObserver* owner, int eventNumber, Document* document,
                                  NameValueMap* activationContext, FWxSceneDoc* previousDocument,
                                  IDispatch* editObject, NameValueMap* editObjectContext);
  HRESULT Fire(CQzApplicationEventsObserver* owner, Document* document, EventTimingEnum timing,
               NameValueMap* context) override;

  FWxSceneDoc* PreviousDocument() const { return m_previous; }

 private:
  FWxSceneDoc* m_previous;
  UFRxTxedPtrBase m_previousRep;
  ATL::CComPtr<IDispatch> m_editObject;
  ATL::CComPtr<NameValueMap> m_editObjectContext;
};

// A deferred environment change: the environment the document was in (the user-interface
// factory's position 77 at queueing) is handed back (position 76) with the Document of the
// event's representation.
class CQzDeferedEnterEnvironmentEvent : public CQzDeferedPandeliEvent {
 public:
  CQzDeferedEnterEnvironmentEvent(CQzApplicationEventsObserver* owner, int eventNumber, FWxSceneDoc* document,
                                  NameValueMap* context);
  HRESULT Fire(CQzApplicationEventsObserver* owner, Document* document, EventTimingEnum timing,
               NameValueMap* context) override;

  IUnknown* EnvironmentObject() const { return m_environment; }

 private:
  UFRxTxedPtrBase m_environmentRep;
  ATL::CComPtr<IUnknown> m_environment;
};
