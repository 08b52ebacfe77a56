/*
 * Carries application events from the framework to connected clients. The first advise subscribes
 * one observer to the framework; its handlers call the Fire methods, which check the code pointer
 * and pass the call to the dispatch connection point, while the FireVtable methods walk the sinks
 * of a second point. Edit-object and 0x61C changes are only marked as pending and go out in
 * FlushPendingEvents, as after or abort. Around undo and redo, OnPreUndoRedo must run first, since
 * OnPostUndoRedo compares the active edit object with the record it saved.
 */
#include "qzapplicationevents.h"

#include <atlcomcli.h>

#include <new>
#include <vector>

#include <fbxstyleevent.h>
#include <qzevents.h>
#include <qzobjectsupport.h>
#include <qzprivateinterfaces.h>
#include <qzutil.h>
#include <rdxunpredictedmodelchangeevent.h>
#include <rseevents.h>
#include <svxapp.h>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzapplicationbase.h"
#include "qzdeferredevents.h"
#include "qzhandlingcode.h"

namespace {

// A copy of a name for the call: the proxy borrows what it is given.
class NameCopy {
 public:
  // A null name stays null. A failed allocation throws, so a null from Get() always means the
  // caller passed none. Copying by length keeps embedded null characters.
  explicit NameCopy(BSTR name) {
    if (!name) return;
    m_copy = SysAllocStringLen(name, SysStringLen(name));
    if (!m_copy) throw std::bad_alloc();
  }
  // SysFreeString accepts null, so the case without a name needs no test.
  ~NameCopy() { SysFreeString(m_copy); }
  // Copying is ruled out because two holders of one BSTR would free it twice.
  NameCopy(const NameCopy&) = delete;
  NameCopy& operator=(const NameCopy&) = delete;
  BSTR Get() const { return m_copy; }

 private:
  BSTR m_copy = nullptr;
};

HRESULT NewContext(CComPtr<NameValueMap>& context) {
  // Released first because taking the address of a CComPtr that still holds a pointer would
  // overwrite it and leak the reference.
  context.Release();
  const HRESULT hr = QzUtil::GetNameValueMap(&context);
  // Success without a map is turned into a failure, so callers need only check the result before
  // using the context.
  if (SUCCEEDED(hr) && !context) return E_FAIL;
  return hr;
}

}  // namespace

HRESULT QzEditObjectRecord::Make(IUnknown* object, QzEditObjectRecord& record) {
  // Cleared before anything can fail, so a caller that gets an error holds an invalid record
  // rather than an old one.
  record.Clear();
  if (!object) return E_FAIL;
  // Only an object answering neither face fails; one that cannot name its document or path is
  // recorded with none.
  CComPtr<_IQzTalmarisDocumentSupport> document;
  // The document face is tried first, so an object answering both faces is recorded as a document
  // and its path is not read.
  if (SUCCEEDED(object->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&document))) &&
      document) {
    FWxSceneDoc* scene = nullptr;
    if (FAILED(document->GetSceneDoc(&scene))) scene = nullptr;
    record.valid = true;
    record.isDocument = true;
    // The scene document is kept as a plain pointer for comparison; null records a document that
    // could not name its own.
    record.document = scene;
    return S_OK;
  }
  CComPtr<_IQzObjectSupport> support;
  if (SUCCEEDED(object->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support))) && support) {
    FBxPathedObject pathed;
    // A failed call may have filled the path in part, so it is replaced by a default one.
    if (FAILED(support->GetPathedObject(pathed))) pathed = FBxPathedObject();
    record.valid = true;
    record.pathed = std::move(pathed);
    return S_OK;
  }
  return E_FAIL;
}

bool QzEditObjectRecord::operator==(const QzEditObjectRecord& other) const {
  // Two invalid records are equal, meaning no object on either side, while a valid and an invalid
  // one always differ. The other fields are compared only once both are known to be valid.
  if (!valid && !other.valid) return true;
  if (valid != other.valid) return false;
  // Documents compare by address and other objects by path. A document never equals an object
  // recorded by path.
  if (isDocument) return other.isDocument && document == other.document;
  return !other.isDocument && pathed == other.pathed;
}

CQzApplicationEvents::CQzApplicationEvents(CQzApplicationBase* application)
    : XUnknown(nullptr), m_application(application) {
  // Only the connection points are set up here. The framework is not subscribed to until a client
  // connects and OnFirstAdvise runs.
  AttachConnectionPoints();
}

CQzApplicationEvents::~CQzApplicationEvents() {
  // Unsubscribed first: discarding the queued events releases what they hold, and a document that
  // closes then raises events this observer would queue again, owned by this object as it goes.
  if (m_observing) {
    RSeDbRefChangedEvent::SetAppEventsSubject(nullptr);
    // The notifier was given the address of a member of this object, so the subscription has to
    // end before that member is destroyed.
    RSeNotifier::EraseObserverOf(SVxApp::Get(), &m_observer, nullptr);
  }
  // Queued events would fire through this object later, and keep their documents alive meanwhile.
  CQzDeferedPandeliEvent::DiscardEventsOf(&m_observer);
  // The points release their sinks and the container leaves the registry as the bases go.
}

HRESULT CQzApplicationEvents::InternalQueryInterface(REFIID riid, void** ppv) {
  // Each assignment converts to the right base of this object, so the table holds the correct
  // pointer for each interface. IDispatch is answered with the ApplicationEventsObject face.
  ApplicationEventsObject* dispatch = this;
  IConnectionPointContainer* container = this;
  IProvideClassInfo* classInfo = this;
  return QzFindFace(riid, ppv,
                    {{&IID_ApplicationEventsObject, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID_IConnectionPointContainer, container},
                     {&IID_IProvideClassInfo, classInfo}});
}

ULONG CQzApplicationEvents::TypeInfoId() {
  // Static, so one cache serves all instances for this interface.
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ApplicationEventsObject, cache);
}

HRESULT CQzApplicationEvents::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kApplicationEventsObject;
  return S_OK;
}

// The application is reported as the parent too, so the two properties cannot disagree.
HRESULT CQzApplicationEvents::get_Parent(IDispatch** parent) { return get_Application(parent); }

HRESULT CQzApplicationEvents::get_Application(IDispatch** application) { return QzGetApplication(application); }

void CQzApplicationEvents::OnFirstAdvise(REFIID) {
  SVxApp* framework = SVxApp::Get();
  // Already subscribed means clients had all left and one has come back. The observer is still
  // registered, so subscribing again would be wrong and only the subject cleared by OnLastUnadvise
  // is restored.
  if (m_observing) {
    // The last unadvise cleared it; document changes need it back.
    RSeDbRefChangedEvent::SetAppEventsSubject(framework);
    return;
  }
  const bool subscribed = RSeNotifier::NotifyOnEventTo(framework, kObservedSet, &m_observer, 1, 2, nullptr);
  RSeDbRefChangedEvent::SetAppEventsSubject(framework);
  RDxUnpredictedModelChangeEvent::SetDbChangeEventsSubject(framework);
  RSeLODRepChangeEvent::SetRepEventsSubject(framework);
  FBxStyleEvent::SetStyleEventsSubject(framework);
  RSeExplicitMigrateEvent::Subject(framework);
  // Recorded only on success. After a failed subscription the next first advise goes through the
  // whole setup again, and the destructor has no observer to erase.
  if (subscribed) m_observing = true;
}

// The observer stays subscribed until the destructor runs; only the document-change subject is
// cleared in between. The flag m_observing therefore stays true, which leads the next
// OnFirstAdvise to its short path.
void CQzApplicationEvents::OnLastUnadvise(REFIID) {
  if (m_observing) RSeDbRefChangedEvent::SetAppEventsSubject(nullptr);
}

void CQzApplicationEvents::JoinRegistry() {
  // The two pending setters may call this any number of times, but the object registers once in
  // its life.
  if (m_joined) return;
  QzEvents::RegisterEventImpl(this, true, false, true);
  m_joined = true;
}

// Only marks the event. Several changes before a flush collapse into one event, which reports the
// edit object active at the time of the flush.
void CQzApplicationEvents::SetPendingEditObjectEvent() {
  m_pendingEditObject = true;
  JoinRegistry();
}

void CQzApplicationEvents::SetPending061CEvent() {
  m_pending061C = true;
  JoinRegistry();
}

// Success with a null object is a normal result and means nothing is being edited, so callers must
// test both the result and the pointer. The out pointer is cleared first, so it is null on the
// early failures.
HRESULT CQzApplicationEvents::QueryActiveEditObject(IDispatch** object) {
  *object = nullptr;
  if (!m_application) return E_FAIL;
  CComPtr<::Application> application;
  if (FAILED(m_application->QueryInterface(IID_Application, reinterpret_cast<void**>(&application))) || !application)
    return E_FAIL;
  return application->get_ActiveEditObject(object);
}

void CQzApplicationEvents::FlushPendingEvents(bool committed) {
  // Held for the flush: a sink may release the last client reference.
  CComPtr<IUnknown> self(ControllingUnknown());
  if (m_pendingEditObject) {
    // Cleared before firing, so a change a sink makes during the call sets the flag afresh and is
    // kept for the next flush.
    m_pendingEditObject = false;
    CComPtr<NameValueMap> context;
    if (FAILED(NewContext(context))) return;
    HandlingCodeEnum code = kEventNotHandled;
    // A commit reports the object that is active now, with the after timing. Otherwise the event
    // carries no object and the abort timing.
    if (committed) {
      CComPtr<IDispatch> object;
      if (FAILED(QueryActiveEditObject(&object))) return;
      FireEditObjectEvent(object, kEventTimingAfter, context, &code);
    } else {
      FireEditObjectEvent(nullptr, kEventTimingAbort, context, &code);
    }
  }
  // Handled second, so with both flags set clients hear of the edit object first. A sink that sets
  // this flag during that call has its event sent in this same flush.
  if (m_pending061C) {
    m_pending061C = false;
    CComPtr<NameValueMap> context;
    if (FAILED(NewContext(context))) return;
    HandlingCodeEnum code = kEventNotHandled;
    FireTimingEvent(0x0300062D, committed ? kEventTimingAfter : kEventTimingAbort, context, &code);
  }
}

// Saves what is being edited before the undo or redo, for OnPostUndoRedo to compare with. With no
// active object the record is cleared, so an older one cannot be taken for the current state.
HRESULT CQzApplicationEvents::OnPreUndoRedo(RSeTxn*) {
  CComPtr<IDispatch> object;
  const HRESULT hr = QueryActiveEditObject(&object);
  if (FAILED(hr)) return hr;
  if (object) return QzEditObjectRecord::Make(object, m_savedEditObject);
  m_savedEditObject.Clear();
  return S_OK;
}

HRESULT CQzApplicationEvents::OnPostUndoRedo(RSeTxn*) {
  CComPtr<IDispatch> object;
  HRESULT hr = QueryActiveEditObject(&object);
  if (FAILED(hr)) return hr;
  bool unchanged = false;
  if (object) {
    QzEditObjectRecord now;
    hr = QzEditObjectRecord::Make(object, now);
    if (FAILED(hr)) return hr;
    // If the same object is active before and after, no event goes out. If A was active and the
    // undo makes B active, the event fires with B and the after timing.
    unchanged = now == m_savedEditObject;
  }
  if (!unchanged) {
    // Held because a sink may drop the last outside reference during the fire, and the saved
    // record is still touched afterwards.
    CComPtr<IUnknown> self(ControllingUnknown());
    CComPtr<NameValueMap> context;
    hr = NewContext(context);
    HandlingCodeEnum code = kEventNotHandled;
    if (SUCCEEDED(hr)) FireEditObjectEvent(object, kEventTimingAfter, context, &code);
  }
  // The saved record belongs to a single undo or redo, so it is dropped once compared.
  m_savedEditObject.Clear();
  return hr;
}

HRESULT CQzApplicationEvents::FireDocumentEvent(DISPID dispid, Document* document, EventTimingEnum timing,
                                                NameValueMap* context, HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  // The check comes before the switch, whose default case stands for 0x03000637 alone. A new
  // dispid must be added in both places, or it would be refused here or fired as that event.
  if (dispid != 0x03000610 && dispid != 0x03000612 && dispid != 0x03000614 && dispid != 0x03000615 &&
      dispid != 0x03000637)
    return E_INVALIDARG;
  // The rule is built on the caller's code and supplies the slot the sinks write to, so the
  // caller's pointer is not handed to them directly. The other methods using QzCombinedCode work
  // the same way.
  QzCombinedCode rule(code);
  DispatchPoint& point = Dispatch();
  switch (dispid) {
    case 0x03000610: point.Fire_OnNewDocument(document, timing, context, rule.SinkCode(), rule); break;
    case 0x03000612: point.Fire_OnSaveDocument(document, timing, context, rule.SinkCode(), rule); break;
    case 0x03000614: point.Fire_OnActivateDocument(document, timing, context, rule.SinkCode(), rule); break;
    case 0x03000615: point.Fire_OnDeactivateDocument(document, timing, context, rule.SinkCode(), rule); break;
    default: point.Fire_OnApplicationEvent637(document, timing, context, rule.SinkCode(), rule); break;
  }
  // The result says only that the arguments were accepted; what the fire itself returns is not
  // passed on.
  return S_OK;
}

HRESULT CQzApplicationEvents::FireDocumentNameEvent(DISPID dispid, Document* document, BSTR name,
                                                    EventTimingEnum timing, NameValueMap* context,
                                                    HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  if (dispid != 0x03000611 && dispid != 0x03000613 && dispid != 0x03000629 && dispid != 0x0300062A)
    return E_INVALIDARG;
  // The copy lives until this method returns, so the string stays valid throughout the fire, even
  // if a sink causes the caller's own to be freed.
  NameCopy copy(name);
  QzCombinedCode rule(code);
  DispatchPoint& point = Dispatch();
  switch (dispid) {
    case 0x03000611: point.Fire_OnOpenDocument(document, copy.Get(), timing, context, rule.SinkCode(), rule); break;
    case 0x03000613: point.Fire_OnCloseDocument(document, copy.Get(), timing, context, rule.SinkCode(), rule); break;
    case 0x03000629:
      point.Fire_OnOpenRepresentation(document, copy.Get(), timing, context, rule.SinkCode(), rule);
      break;
    // After the check above, the default can only be 0x0300062A.
    default: point.Fire_OnCloseRepresentation(document, copy.Get(), timing, context, rule.SinkCode(), rule); break;
  }
  return S_OK;
}

HRESULT CQzApplicationEvents::FireOpenDocumentEvent(Document* document, BSTR name, EventTimingEnum timing,
                                                    NameValueMap* context, HandlingCodeEnum* code) {
  // The marker is a local, so it stays in place for the whole fire and is removed after the call
  // on the next line has finished, also when that call throws.
  OpenDocumentEventMarker marker(timing);
  return FireDocumentNameEvent(0x03000611, document, name, timing, context, code);
}

HRESULT CQzApplicationEvents::FireProjectEvent(IDispatch* project, EventTimingEnum timing, NameValueMap* context,
                                               HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  QzCombinedCode rule(code);
  Dispatch().Fire_OnProjectChange(project, timing, context, rule.SinkCode(), rule);
  return S_OK;
}

HRESULT CQzApplicationEvents::FireProjectDeletedEvent(IDispatch* project, EventTimingEnum timing,
                                                      NameValueMap* context, HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  QzCombinedCode rule(code);
  Dispatch().Fire_OnProjectDeleted(project, timing, context, rule.SinkCode(), rule);
  return S_OK;
}

HRESULT CQzApplicationEvents::FireProjectRenamedEvent(IDispatch* project, EventTimingEnum timing,
                                                      NameValueMap* context, HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  QzCombinedCode rule(code);
  Dispatch().Fire_OnProjectRenamed(project, timing, context, rule.SinkCode(), rule);
  return S_OK;
}

HRESULT CQzApplicationEvents::FireApplicationObjectEvent(DISPID dispid, IDispatch* object, EventTimingEnum timing,
                                                         NameValueMap* context, HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  // The else branch below relies on this check: whatever is not 0x03000633 is 0x03000634 by then.
  if (dispid != 0x03000633 && dispid != 0x03000634) return E_INVALIDARG;
  QzCombinedCode rule(code);
  if (dispid == 0x03000633)
    Dispatch().Fire_OnApplicationEvent633(object, timing, context, rule.SinkCode(), rule);
  else
    Dispatch().Fire_OnApplicationEvent634(object, timing, context, rule.SinkCode(), rule);
  return S_OK;
}

HRESULT CQzApplicationEvents::FireTimingEvent(DISPID dispid, EventTimingEnum timing, NameValueMap* context,
                                              HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  // The default case below stands for 0x0300062D, the event FlushPendingEvents sends for a pending
  // 0x61C.
  if (dispid != 0x0300061A && dispid != 0x03000621 && dispid != 0x0300062D) return E_INVALIDARG;
  QzCombinedCode rule(code);
  DispatchPoint& point = Dispatch();
  switch (dispid) {
    case 0x0300061A: point.Fire_OnApplicationEvent61A(timing, context, rule.SinkCode(), rule); break;
    case 0x03000621: point.Fire_OnReady(timing, context, rule.SinkCode(), rule); break;
    default: point.Fire_OnApplicationEvent62D(timing, context, rule.SinkCode(), rule); break;
  }
  return S_OK;
}

HRESULT CQzApplicationEvents::FireEditObjectEvent(IDispatch* object, EventTimingEnum timing, NameValueMap* context,
                                                  HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  QzCombinedCode rule(code);
  Dispatch().Fire_OnEditObjectChange(object, timing, context, rule.SinkCode(), rule);
  return S_OK;
}

HRESULT CQzApplicationEvents::FireDocumentChangeEvent(Document* document, EventTimingEnum timing, ULONG commandTypes,
                                                      NameValueMap* context, HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  QzCombinedCode rule(code);
  Dispatch().Fire_OnDocumentChange(document, timing, commandTypes, context, rule.SinkCode(), rule);
  return S_OK;
}

HRESULT CQzApplicationEvents::FireTranslationEvent(bool translatingIn, Document* document, BSTR name,
                                                   EventTimingEnum timing, NameValueMap* context,
                                                   HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  NameCopy copy(name);
  QzCombinedCode rule(code);
  // The sinks take an Automation boolean, in which true is -1 and not 1, so the bool is converted
  // by hand.
  const SHORT flag = translatingIn ? -1 : 0;
  Dispatch().Fire_OnTranslateDocument(flag, document, copy.Get(), timing, context, rule.SinkCode(), rule);
  return S_OK;
}

HRESULT CQzApplicationEvents::FireMigrateEvent(Document* document, EventTimingEnum timing, NameValueMap* context,
                                               HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  // Unlike the other document events, this one passes the caller's code straight to the sinks and
  // gathers no result from them.
  Dispatch().Fire_OnMigrateDocument(document, timing, context, code, QzNoSinkResult{});
  return S_OK;
}

LONG CQzApplicationEvents::FireObjectEvent620(IDispatch* object, EventTimingEnum timing, NameValueMap* context,
                                              HandlingCodeEnum* code) {
  // The return value is the sinks' result, not an HRESULT, so a missing code pointer is answered
  // with 0 and nothing is fired.
  if (!code) return 0;
  QzPassedCode passed;
  QzSinkResult<QzPassedCode> result(passed);
  // The code goes to the sinks unwrapped here, while the result object collects the value to
  // return.
  Dispatch().Fire_OnApplicationEvent620(object, timing, context, code, result);
  return result.Value();
}

LONG CQzApplicationEvents::FireObjectResultEvent(DISPID dispid, IDispatch* object, EventTimingEnum timing,
                                                 NameValueMap* context, HandlingCodeEnum* code) {
  if (!code) return 0;
  using Fire = HRESULT (DispatchPoint::*)(IDispatch*, EventTimingEnum, NameValueMap*, HandlingCodeEnum*,
                                         QzSinkResult<QzCombinedCode>&);
  // The ten methods share one signature, so the switch only picks a member pointer and a single
  // call site below does the work. A new dispid needs only a new case.
  Fire fire = nullptr;
  switch (dispid) {
    case 0x0300061F: fire = &DispatchPoint::Fire_OnApplicationEvent61F; break;
    case 0x03000622: fire = &DispatchPoint::Fire_OnApplicationEvent622; break;
    case 0x03000623: fire = &DispatchPoint::Fire_OnApplicationEvent623; break;
    case 0x03000624: fire = &DispatchPoint::Fire_OnApplicationEvent624; break;
    case 0x0300062E: fire = &DispatchPoint::Fire_OnApplicationEvent62E; break;
    case 0x0300062F: fire = &DispatchPoint::Fire_OnApplicationEvent62F; break;
    case 0x03000630: fire = &DispatchPoint::Fire_OnApplicationEvent630; break;
    case 0x03000631: fire = &DispatchPoint::Fire_OnApplicationEvent631; break;
    case 0x03000635: fire = &DispatchPoint::Fire_OnApplicationEvent635; break;
    case 0x03000636: fire = &DispatchPoint::Fire_OnApplicationEvent636; break;
    // An unknown dispid gives 0 without calling a sink, the same answer as for a missing code
    // pointer.
    default: return 0;
  }
  QzCombinedCode rule(code);
  QzSinkResult<QzCombinedCode> result(rule);
  (Dispatch().*fire)(object, timing, context, rule.SinkCode(), result);
  return result.Value();
}

LONG CQzApplicationEvents::FireNamedValueEvent(DISPID dispid, IDispatch* object, BSTR name, EventTimingEnum timing,
                                               NameValueMap* context, HandlingCodeEnum* code) {
  // Only one dispid is served, and any other gives 0 with nothing fired.
  if (!code || dispid != 0x03000632) return 0;
  NameCopy copy(name);
  QzCombinedCode rule(code);
  QzSinkResult<QzCombinedCode> result(rule);
  Dispatch().Fire_OnApplicationEvent632(object, copy.Get(), timing, context, rule.SinkCode(), result);
  return result.Value();
}

// Calls one operation on each vtable sink and ignores what the sinks return, so a failing sink has
// no effect on the caller. Arguments travel through the untyped context pointer, as the operation
// is a plain function.
void CQzApplicationEvents::ForEachSink(HRESULT (*operation)(IQzApplicationEvents* sink, void* context), void* context) {
  VtablePoint& point = Vtable();
  // Every sink held for the whole walk; one that leaves meanwhile is not called again.
  std::vector<CComPtr<IUnknown>> held;
  // Reserved up front, so the list does not grow step by step while references are being taken.
  held.reserve(point.ConnectionCount());
  for (size_t i = 0; i < point.ConnectionCount(); ++i) held.emplace_back(point.SinkAt(i));
  QzIgnoreSinkResults ignore;
  QzFireVtable<IQzApplicationEvents>(
      point, [&](IQzApplicationEvents* sink) { return operation(sink, context); }, ignore);
}

void CQzApplicationEvents::FireVtableNewDocument(Document* document) {
  // A lambda without captures converts to the plain function pointer ForEachSink takes, which is
  // why the document goes through the context. The cast back must name the same type that was
  // passed in.
  ForEachSink([](IQzApplicationEvents* sink, void* d) { return sink->OnNewDocument(static_cast<Document*>(d)); },
              document);
}

void CQzApplicationEvents::FireVtableOpenDocument(Document* document) {
  ForEachSink([](IQzApplicationEvents* sink, void* d) { return sink->OnOpenDocument(static_cast<Document*>(d)); },
              document);
}

namespace {
// Bundles two arguments into the single context pointer. The callers keep it on their own stack,
// which works because the walk is finished before ForEachSink returns.
struct DocumentAndTiming {
  Document* document;
  EventTimingEnum timing;
};
}  // namespace

void CQzApplicationEvents::FireVtableSaveDocument(Document* document, EventTimingEnum timing) {
  DocumentAndTiming arguments{document, timing};
  ForEachSink(
      [](IQzApplicationEvents* sink, void* a) {
        // The context is the address of the local structure above, so the cast must name that type
        // and not Document.
        auto* args = static_cast<DocumentAndTiming*>(a);
        return sink->OnSaveDocument(args->document, args->timing);
      },
      &arguments);
}

void CQzApplicationEvents::FireVtableCloseDocument(Document* document, EventTimingEnum timing) {
  DocumentAndTiming arguments{document, timing};
  ForEachSink(
      [](IQzApplicationEvents* sink, void* a) {
        auto* args = static_cast<DocumentAndTiming*>(a);
        return sink->OnCloseDocument(args->document, args->timing);
      },
      &arguments);
}

void CQzApplicationEvents::FireVtableActivateDocument(Document* document) {
  ForEachSink(
      [](IQzApplicationEvents* sink, void* d) { return sink->OnActivateDocument(static_cast<Document*>(d)); },
      document);
}

void CQzApplicationEvents::FireVtableDeactivateDocument(Document* document) {
  ForEachSink(
      [](IQzApplicationEvents* sink, void* d) { return sink->OnDeactivateDocument(static_cast<Document*>(d)); },
      document);
}

void CQzApplicationEvents::FireVtable609() {
  ForEachSink(
      [](IQzApplicationEvents* sink, void*) -> HRESULT {
        bool threw = false;
        // Exceptions are caught for each sink separately, so one that throws does not keep the
        // rest from being called. A failing HRESULT is not an exception and does not lead to the
        // second call.
        try {
          sink->OnApplicationEvent609();
        } catch (...) {
          threw = true;
        }
        // The second call is made outside the handler, when the first exception is already gone.
        // An exception from this call is swallowed, so none of either kind leaves the operation.
        if (threw) {
          try {
            sink->OnApplicationEvent609Failed();
          } catch (...) {
          }
        }
        // Success is reported in every case, including for a sink that threw twice.
        return S_OK;
      },
      nullptr);
}
