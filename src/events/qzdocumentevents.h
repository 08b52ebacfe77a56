// CQzDocumentEvents: the event source of one document, made through the private factory (position
// 16) and held by the document's API object, which hands it out as Document.DocumentEvents. Clients
// connect dispatch sinks (DocumentEventsSink) and internal vtable sinks (IQzDocumentEvents).
//
// What it fires comes from four observers (qzdocumenteventsobservers.cpp), subscribed from the
// first sink to the last: the document observer on the scene document (its save, close, change and
// view events), the entity observer on the process-wide entity subject (deleted model objects), the
// database-reference observer on the document's database (marks reference changes for the next
// change event) and the selection observer on the pre-selection set.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <QzTalmaris.h>
#include <QzTalmaris_proxies.h>

#include "fwxdocchangecontext.h"
#include "fwxselectionset.h"
#include "rsenotifier.h"
#include "xconnectionpoint.h"
#include "xdispatch.h"
#include "xprovideclassinfo.h"
#include "xunknown.h"

class CQzDocumentEvents;
class FWxSceneDoc;
class RSeDatabase;
class _IQzTalmarisDocumentSupport;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Watches the scene document's framework document events (0 to 9).
class CQzDocumentEventsObserver : public RSeObjectObserverM {
 public:
  explicit CQzDocumentEventsObserver(CQzDocumentEvents* owner) : m_owner(owner) {}
  // The notifier let go: the whole document subscription goes (the owner's last-unadvise hook).
  void Erased() override;
  const RSeEventMap* GetEventMap() const override;
  bool CloseBeforeSeen() const { return m_closeBeforeSeen; }

  bool OnDocEvent0(const RSeEvent& event);
  bool OnDocEvent1(const RSeEvent& event);
  bool OnDocEvent2(const RSeEvent& event);
  bool OnDocEvent3(const RSeEvent& event);
  bool OnDocEvent4(const RSeEvent& event);
  bool OnDocEvent5(const RSeEvent& event);
  bool OnDocEvent6(const RSeEvent& event);
  bool OnDocEvent7(const RSeEvent& event);
  bool OnDocEvent8(const RSeEvent& event);
  bool OnDocEvent9(const RSeEvent& event);

 private:
  CQzDocumentEvents* m_owner;
  bool m_closeBeforeSeen = false;
};

// Watches the entity events (number 2: a model object deleted) of the document's database. Made
// at each subscription; the notifier's Erased deletes it.
class CQzEntityEventsObserver : public RSeObjectObserverM {
 public:
  explicit CQzEntityEventsObserver(CQzDocumentEvents* owner) : m_owner(owner) {}
  ~CQzEntityEventsObserver() override;
  bool OnEvent(const RSeEvent& event) override;
  void Erased() override { delete this; }
  const RSeEventMap* GetEventMap() const override;
  // The owner going away without erasing (nothing to clear in it then).
  void ClearOwner() { m_owner = nullptr; }

 private:
  CQzDocumentEvents* m_owner;
};

// Marks database-reference changes of the document's database for the next change event.
class CQzDbRefEventsObserver : public RSeTxdSubjNonTxdObserver {
 public:
  CQzDbRefEventsObserver(CQzDocumentEvents* owner, RSeDatabase* database);
  bool OnEvent(const RSeEvent& event) override;
  void ClearOwner() { m_owner = nullptr; }

 protected:
  ~CQzDbRefEventsObserver() override;

 private:
  CQzDocumentEvents* m_owner;
};

// Watches the document's pre-selection set; inside a selection batch it fires when the batch ends.
class CQzSelectionSetObserver : public FWxSelectionSetObserver {
 public:
  explicit CQzSelectionSetObserver(CQzDocumentEvents* owner) : m_owner(owner) {}
  void OnObjectsAdded(FWxSelectionSetPtr set) override { OnSelectionChanged(std::move(set)); }
  void OnObjectsRemoved(FWxSelectionSetPtr set) override { OnSelectionChanged(std::move(set)); }
  void OnCleared(FWxSelectionSetPtr set) override { OnSelectionChanged(std::move(set)); }
  void OnReplaced(FWxSelectionSetPtr set) override { OnSelectionChanged(std::move(set)); }
  // The selection fire (also the batch's end).
  void OnBatchEnded() override;

 private:
  void OnSelectionChanged(FWxSelectionSetPtr set);
  CQzDocumentEvents* m_owner;
};

// A deletion's event again after the change: queued on the change context, which owns it.
class CQzDeletePostEvent : public FWxDeferredEvent {
 public:
  // context and object: one reference each (object may be null).
  CQzDeletePostEvent(NameValueMap* context, IDispatch* object, CQzDocumentEvents* owner);
  ~CQzDeletePostEvent() override;
  bool IsSameEvent(const FWxDeferredEvent& other) const override;
  // 4098 after a completed change, 4099 after an aborted one; preset 514.
  bool Fire(FWxDocChangeContext& context, bool aborted) override;

 private:
  NameValueMap* m_context;
  IDispatch* m_object;
  CQzDocumentEvents* m_owner;
};

// The base that carries the database-change flags the reference observer marks.
class CQzDatasebaseEventsObserver {
 public:
  ULONG PendingDatabaseChanges() const { return m_pendingDatabaseChanges; }
  void MarkDatabaseChange(ULONG flags) { m_pendingDatabaseChanges |= flags; }
  void ClearDatabaseChanges() { m_pendingDatabaseChanges = 0; }

 private:
  ULONG m_pendingDatabaseChanges = 0;
};

class CQzDocumentEvents final : public XUnknown,
                                public XConnectionPointContainerImpl<CQzDocumentEvents>,
                                public XDispatchT3<DocumentEventsObject>,
                                public CProxyDocumentEventsSink<CQzDocumentEvents>,
                                public CProxyIQzDocumentEvents<CQzDocumentEvents>,
                                public XProvideClassInfo<CQzDocumentEvents>,
                                public CQzDatasebaseEventsObserver {
 public:
  using DispatchPoint = CProxyDocumentEventsSink<CQzDocumentEvents>;
  using VtablePoint = CProxyIQzDocumentEvents<CQzDocumentEvents>;
  using ConnectionMap = XConnectionMap<DispatchPoint, VtablePoint>;

  // The scene document's set: before and after of events 0 and 2 to 9.
  static constexpr RSeEventSet kDocumentSet = 0xFFFF3;
  // The entity subject's set: before and after of event 2.
  static constexpr RSeEventSet kEntitySet = 48;
  // The database's set: the reference changes (index 30).
  static constexpr RSeEventSet kDatabaseSet = 0x3000000000000000ull;

  // document: the document's support face (no reference, except while a client holds this object).
  explicit CQzDocumentEvents(_IQzTalmarisDocumentSupport* document);
  ~CQzDocumentEvents() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return CLSID_DocumentEvents; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  // While a client holds the object besides the document, it holds one reference on the document.
  void _DoRef(bool adding) override;

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  // Both the running Application.
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;

  // The subscription, from the first sink (also through RefreshSubscription). Nothing while all
  // databases are being closed, once subscribed or while (un)subscribing.
  void OnFirstAdvise(REFIID sinkIid) override;
  void OnLastUnadvise(REFIID sinkIid) override;
  // Unsubscribes, erasing the database-reference observer with its detached flag.
  void DetachObservers() { UnsubscribeDocumentEvents(true); }
  bool IsSubscribed() const { return m_subscribed; }
  bool IsBusy() const { return m_busy; }

  _IQzTalmarisDocumentSupport* DocumentSupport() const { return m_document; }
  // The document's scene document (null without document or representation).
  FWxSceneDoc* GetEventsSceneDoc() const;
  // The pre-selection set, counted (empty without scene document).
  FWxSelectionSetPtr GetDocumentPreSelectionSet() const;
  CQzEntityEventsObserver*& EntityObserverSlot() { return m_entityObserver; }
  CQzDbRefEventsObserver*& DbRefObserverSlot() { return m_dbRefObserver; }
  CQzDocumentEventsObserver& DocumentObserver() { return m_documentObserver; }
  CQzSelectionSetObserver& SelectionObserver() { return m_selectionObserver; }

  // The dispatch fires. The caller's code goes to every sink as it is (each caller presets it);
  // the sinks' answers are ignored and every fire answers S_OK. FireTimingEvent carries 0x0300070C,
  // 0x0300070D, 0x0300070E, 0x0300070F and 0x03000714 (another DISPID fires nothing).
  HRESULT FireTimingEvent(DISPID dispid, EventTimingEnum timing, NameValueMap* context, HandlingCodeEnum* code);
  HRESULT FireDeleteEvent(IDispatch* object, EventTimingEnum timing, NameValueMap* context, HandlingCodeEnum* code);
  HRESULT FireChangeEvent(ULONG reasons, EventTimingEnum timing, NameValueMap* context, HandlingCodeEnum* code);

  DispatchPoint& Dispatch() { return *this; }
  VtablePoint& Vtable() { return *this; }

 private:
  void UnsubscribeDocumentEvents(bool erase);
  // The document is being destroyed while a client held this object: unsubscribed, link dropped.
  void DocumentGone();

  _IQzTalmarisDocumentSupport* m_document;
  CQzDocumentEventsObserver m_documentObserver;
  CQzSelectionSetObserver m_selectionObserver;
  CQzEntityEventsObserver* m_entityObserver = nullptr;
  CQzDbRefEventsObserver* m_dbRefObserver = nullptr;
  bool m_subscribed = false;
  bool m_busy = false;
  bool m_closingAll = false;
};

#pragma GCC diagnostic pop
