// CQzApplicationEvents: the one application-wide event source, made and held by the Application
// (GetAppEvents). Clients connect dispatch sinks (ApplicationEventsSink) and internal vtable sinks
// (IQzApplicationEvents); the framework's application-level notifications reach its embedded
// observer, subscribed on the framework application at the first advise (or StartObserving) and
// for the rest of the object's life.
//
// It also carries the application's side of undo and redo (the edit object before and after) and
// the after-halves that wait for the end of the framework request they were raised in: it joins
// the event registry (QzEvents) the first time one is pending, and the registry's flush after the
// outermost request delivers them.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <QzTalmaris.h>
#include <QzTalmaris_proxies.h>

#include "fbxpathedobject.h"
#include "qzapplicationeventsobserver.h"
#include "rsenotifier.h"
#include "xconnectionpoint.h"
#include "xdispatch.h"
#include "xprovideclassinfo.h"
#include "xunknown.h"

class CQzApplicationBase;
class CQzApplicationEvents;
class FWxSceneDoc;
class RSeTxn;

// What the application edits, as compared across an undo or redo: a document (by its framework
// document) or an object (by its pathed object).
struct QzEditObjectRecord {
  bool valid = false;
  bool isDocument = false;
  FWxSceneDoc* document = nullptr;
  FBxPathedObject pathed;

  // From an API object: a document through its document support, else an object through its
  // object support (null or an empty path when it cannot tell); E_FAIL (the record cleared) for an
  // object answering neither.
  static HRESULT Make(IUnknown* object, QzEditObjectRecord& record);
  void Clear() { *this = QzEditObjectRecord(); }
  bool operator==(const QzEditObjectRecord& other) const;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzApplicationEvents final : public XUnknown,
                                   public XConnectionPointContainerImpl<CQzApplicationEvents>,
                                   public XDispatchT3<ApplicationEventsObject>,
                                   public CProxyApplicationEventsSink<CQzApplicationEvents>,
                                   public CProxyIQzApplicationEvents<CQzApplicationEvents>,
                                   public XProvideClassInfo<CQzApplicationEvents> {
 public:
  using DispatchPoint = CProxyApplicationEventsSink<CQzApplicationEvents>;
  using VtablePoint = CProxyIQzApplicationEvents<CQzApplicationEvents>;
  using ConnectionMap = XConnectionMap<DispatchPoint, VtablePoint>;

  // The set the observer subscribes with on the framework application.
  static constexpr RSeEventSet kObservedSet = RSeNotifier::kApplicationSet;

  // application: the creating Application (no reference; it clears the link before it releases
  // this object). No reference yet.
  explicit CQzApplicationEvents(CQzApplicationBase* application);
  ~CQzApplicationEvents() override;

  CQzApplicationBase** ApplicationLink() { return &m_application; }
  CQzApplicationBase* ApplicationBase() const { return m_application; }
  CQzApplicationEventsObserver& Observer() { return m_observer; }
  bool IsObserving() const { return m_observing; }
  bool IsEditObjectEventPending() const { return m_pendingEditObject; }
  bool Is061CEventPending() const { return m_pending061C; }
  const QzEditObjectRecord& SavedEditObject() const { return m_savedEditObject; }
  DispatchPoint& Dispatch() { return *this; }
  VtablePoint& Vtable() { return *this; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return CLSID_ApplicationEvents; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;

  // The subscription: nothing more once observing (but the database-reference subject is set
  // again, which the last unadvise cleared); else the observer subscribed on the framework
  // application, the five event classes given it as subject, and observing only when the
  // subscription succeeded (a failure is tried again, subjects included, at the next call).
  void OnFirstAdvise(REFIID sinkIid) override;
  // While observing: the database-reference subject cleared; the observer stays subscribed.
  void OnLastUnadvise(REFIID sinkIid) override;

  // Pending after-halves (set inside a framework request); the first joins the event registry.
  void SetPendingEditObjectEvent();
  void SetPending061CEvent();
  // The registry's flush after the outermost request: the edit-object event (committed: the
  // Application's active edit object, 4098; else null, 4099), then 0x62D (4098 or 4099). Each flag
  // is cleared before its fire. When the edit-object step fails (no context; committed, no
  // Application face or its query fails) the flush ends there and a pending 0x61C waits.
  void FlushPendingEvents(bool committed) override;

  // Undo and redo, bracketed by the Application's hooks: the edit object before, and after it the
  // edit-object event (4098) when it changed or is gone. The transaction is not used.
  HRESULT OnPreUndoRedo(RSeTxn* transaction);
  HRESULT OnPostUndoRedo(RSeTxn* transaction);

  // The dispatch sinks' fires. Codes follow qzhandlingcode.h (Combined unless said); each fire walks
  // the snapshot of the point's connections. E_INVALIDARG for a null code or a DISPID the fire does
  // not carry; S_OK otherwise. Names are copied for the call (an allocation failure throws).
  HRESULT FireDocumentEvent(DISPID dispid, Document* document, EventTimingEnum timing, NameValueMap* context,
                            HandlingCodeEnum* code);
  HRESULT FireDocumentNameEvent(DISPID dispid, Document* document, BSTR name, EventTimingEnum timing,
                                NameValueMap* context, HandlingCodeEnum* code);
  // 0x611 inside an OpenDocumentEventMarker made with the timing.
  HRESULT FireOpenDocumentEvent(Document* document, BSTR name, EventTimingEnum timing, NameValueMap* context,
                                HandlingCodeEnum* code);
  HRESULT FireProjectEvent(IDispatch* project, EventTimingEnum timing, NameValueMap* context, HandlingCodeEnum* code);
  HRESULT FireProjectDeletedEvent(IDispatch* project, EventTimingEnum timing, NameValueMap* context,
                                  HandlingCodeEnum* code);
  HRESULT FireProjectRenamedEvent(IDispatch* project, EventTimingEnum timing, NameValueMap* context,
                                  HandlingCodeEnum* code);
  HRESULT FireApplicationObjectEvent(DISPID dispid, IDispatch* object, EventTimingEnum timing, NameValueMap* context,
                                     HandlingCodeEnum* code);
  HRESULT FireTimingEvent(DISPID dispid, EventTimingEnum timing, NameValueMap* context, HandlingCodeEnum* code);
  HRESULT FireEditObjectEvent(IDispatch* object, EventTimingEnum timing, NameValueMap* context, HandlingCodeEnum* code);
  HRESULT FireDocumentChangeEvent(Document* document, EventTimingEnum timing, ULONG commandTypes,
                                  NameValueMap* context, HandlingCodeEnum* code);
  // The translation flag reaches sinks as a 16-bit -1 or 0.
  HRESULT FireTranslationEvent(bool translatingIn, Document* document, BSTR name, EventTimingEnum timing,
                               NameValueMap* context, HandlingCodeEnum* code);
  // Passed.
  HRESULT FireMigrateEvent(Document* document, EventTimingEnum timing, NameValueMap* context, HandlingCodeEnum* code);
  // The result fires answer the last sink's result as a 32-bit integer (0: none, or not a number).
  // 0x620: Passed.
  LONG FireObjectEvent620(IDispatch* object, EventTimingEnum timing, NameValueMap* context, HandlingCodeEnum* code);
  LONG FireObjectResultEvent(DISPID dispid, IDispatch* object, EventTimingEnum timing, NameValueMap* context,
                             HandlingCodeEnum* code);
  LONG FireNamedValueEvent(DISPID dispid, IDispatch* object, BSTR name, EventTimingEnum timing,
                           NameValueMap* context, HandlingCodeEnum* code);

  // The vtable sinks: every sink held for the walk, called in connection order; answers ignored.
  void ForEachSink(HRESULT (*operation)(IQzApplicationEvents* sink, void* context), void* context);
  void FireVtableNewDocument(Document* document);
  void FireVtableOpenDocument(Document* document);
  void FireVtableSaveDocument(Document* document, EventTimingEnum timing);
  void FireVtableCloseDocument(Document* document, EventTimingEnum timing);
  void FireVtableActivateDocument(Document* document);
  void FireVtableDeactivateDocument(Document* document);
  // The 0x609 walk: operation 13 of every sink; when it throws, operation 18 of that sink; what
  // either throws is swallowed, unreported.
  void FireVtable609();

 private:
  void JoinRegistry();
  // The Application's Application face and its active edit object (E_FAIL without the face).
  HRESULT QueryActiveEditObject(IDispatch** object);

  CQzApplicationBase* m_application;
  CQzApplicationEventsObserver m_observer{this};
  bool m_observing = false;
  QzEditObjectRecord m_savedEditObject;
  bool m_pendingEditObject = false;
  bool m_pending061C = false;
  // Whether this object has joined the registry (each events object joins for itself).
  bool m_joined = false;
};

#pragma GCC diagnostic pop
