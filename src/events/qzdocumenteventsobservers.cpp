// The document events' observers: what the framework, the kernel, the database and the selection
// tell of one document, turned into its events.
#include <atlcomcli.h>

#include <qzevents.h>
#include <qzobjectsupport.h>
#include <qzfilerefutil.h>
#include <qzprivateinterfaces.h>
#include <qzutil.h>

#include "fbxpathedobject.h"
#include "fwxdocevent.h"
#include "fwxfileaccesseventsmgr.h"
#include "fwxscenedoc.h"
#include "qzapplicationbase.h"
#include "qzappeventroutines.h"
#include "qzdocumentevents.h"
#include "rdxentityevent.h"
#include "rqxassmevaluationrequest.h"
#include "rseevents.h"
#include "rseexception.h"
#include "svxapp.h"
#include "ufrxrep.h"
#include "utxpath.h"

namespace {

// Null means the event is of another kind. Each document handler tests for it, because the cancel
// flag and the command classification are read from FWxDocEvent and not from the base event.
const FWxDocEvent* DocEventOf(const RSeEvent& event) { return dynamic_cast<const FWxDocEvent*>(&event); }

// 4097 before, 4098 after; false for neither (an aborted raise).
bool TimingOf(const RSeEvent& event, EventTimingEnum& timing) {
  // The output is written only together with a true answer. Callers leave their timing
  // uninitialised, so they must drop the event on false before reading it.
  if (event.IsPre()) {
    timing = kEventTimingBefore;
    return true;
  }
  if (event.IsPost()) {
    timing = kEventTimingAfter;
    return true;
  }
  return false;
}

// A successful call that yields a null map counts as failure too, so true promises a usable map.
// Pass an empty pointer: CComPtr's address operator asserts in debug builds when it already holds
// something.
bool NewContext(CComPtr<NameValueMap>& context) {
  return SUCCEEDED(QzUtil::GetNameValueMap(&context)) && context;
}

bool FileDirtyEventsOn() { return SVxApp::GetFileAccessEventsMgr()->GetFileDirtyEventsFlag(); }

// The vtable sinks of one operation; their answers are ignored.
template <class Call>
void WalkVtable(CQzDocumentEvents& owner, Call call) {
  // The walk takes no handling code, so a sink called this way cannot cancel the operation or
  // change what the dispatch sinks decided.
  QzIgnoreSinkResults ignore;
  QzFireVtable<IQzDocumentEvents>(owner.Vtable(), call, ignore);
}

// The name a save reports: the physical file of the last active member of a factory, else of the
// document's own name.
std::wstring SaveFileName(FWxSceneDoc& scene) {
  std::wstring name = scene.GetPathName();
  UFRxRep* rep = scene.GetUFRxRep();
  // The member is looked for only when a representation exists and is a factory's. Otherwise, or
  // when the factory has no last active member, this is null and the document's own name decides.
  UFRxRep* last = rep && rep->IsLODFactoryRep() ? rep->Document()->LastActiveLODRep() : nullptr;
  if (last) return UTxPath(last->OpenString()).PhysicalDocPath();
  // A document without a path name gives an empty string, so the context then holds a SaveFileName
  // entry that is present but empty.
  if (!name.empty()) return UTxPath(name, scene.GetTypeCode()).PhysicalDocPath();
  return name;
}

// The API object the user interface makes of a view event's object pointer; null for none.
CComPtr<IDispatch> ViewObjectOf(const FWxDocEvent& event) {
  CComPtr<IDispatch> object;
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  if (!ui || !event.Second()) return object;
  // Whatever a failed call left in the pointer is dropped, so failure and "no object" look alike
  // to FireViewEvent, which tests only for null.
  if (FAILED(ui->GetDocumentEventObject(event.Second(), &object))) object.Release();
  return object;
}

// The running Application's private face, which maps classifications to command types.
bool MapReasons(RSeDBCommandClassificationStates classification, ULONG& reasons) {
  // Every step can fail, and reasons is assigned only at the end, so a caller must give up on
  // false and not use the value it passed in.
  CComPtr<IDispatch> application;
  if (FAILED(QzUtil::GetApplication(&application)) || !application) return false;
  CComPtr<_IQzApplicationSupport> support;
  if (FAILED(application->QueryInterface(IID__IQzApplicationSupport, reinterpret_cast<void**>(&support))) ||
      !support)
    return false;
  // The cast goes from the interface to the implementing class without a run-time check. It holds
  // only as long as the Application's support interface is implemented by CQzApplicationBase.
  auto* base = static_cast<CQzApplicationBase*>(support.p);
  CommandTypesEnum types{};
  if (FAILED(base->MapCmdClassToCmdType(classification, &types))) return false;
  reasons = static_cast<ULONG>(types);
  return true;
}

// Event numbers 0 to 9 go to the handlers of the same number. Zero is also a real event here, so
// the closing entry differs from the first only by its null handler.
constexpr RSeEventMapEntry kDocumentEntries[] = {
    {0, &RSeMemberHandler<CQzDocumentEventsObserver, &CQzDocumentEventsObserver::OnDocEvent0>},
    {1, &RSeMemberHandler<CQzDocumentEventsObserver, &CQzDocumentEventsObserver::OnDocEvent1>},
    {2, &RSeMemberHandler<CQzDocumentEventsObserver, &CQzDocumentEventsObserver::OnDocEvent2>},
    {3, &RSeMemberHandler<CQzDocumentEventsObserver, &CQzDocumentEventsObserver::OnDocEvent3>},
    {4, &RSeMemberHandler<CQzDocumentEventsObserver, &CQzDocumentEventsObserver::OnDocEvent4>},
    {5, &RSeMemberHandler<CQzDocumentEventsObserver, &CQzDocumentEventsObserver::OnDocEvent5>},
    {6, &RSeMemberHandler<CQzDocumentEventsObserver, &CQzDocumentEventsObserver::OnDocEvent6>},
    {7, &RSeMemberHandler<CQzDocumentEventsObserver, &CQzDocumentEventsObserver::OnDocEvent7>},
    {8, &RSeMemberHandler<CQzDocumentEventsObserver, &CQzDocumentEventsObserver::OnDocEvent8>},
    {9, &RSeMemberHandler<CQzDocumentEventsObserver, &CQzDocumentEventsObserver::OnDocEvent9>},
    {0, nullptr}};
const RSeEventMap kDocumentMap = {&RSeObjectObserverM::BaseMap, kDocumentEntries};

// The downcast is unchecked. It is valid because this handler is listed only in kEntityEntries,
// and in this code only CQzEntityEventsObserver returns the map built on that table.
bool EntityHandler(RSeObjectObserver& observer, const RSeEvent& event) {
  return static_cast<CQzEntityEventsObserver&>(observer).OnEvent(event);
}
constexpr RSeEventMapEntry kEntityEntries[] = {{RDxEntityEvent::kDeleted, &EntityHandler}, {0, nullptr}};
const RSeEventMap kEntityMap = {&RSeObjectObserverM::BaseMap, kEntityEntries};

}  // namespace

// The document observer.

void CQzDocumentEventsObserver::Erased() {
  // The owner is taken through the same path as when its last client leaves, so both endings share
  // one clean-up.
  if (m_owner) m_owner->OnLastUnadvise(IID_NULL);
}

const RSeEventMap* CQzDocumentEventsObserver::GetEventMap() const { return &kDocumentMap; }

// A save before or after. Like the other document handlers it returns false on every path, so the
// result tells nothing about a cancel; that travels back only through SetCancelled on the event.
bool CQzDocumentEventsObserver::OnDocEvent0(const RSeEvent& event) {
  const FWxDocEvent* doc = DocEventOf(event);
  EventTimingEnum timing;
  CComPtr<NameValueMap> context;
  if (!m_owner || !doc || !TimingOf(event, timing) || !NewContext(context)) return false;
  if (FWxSceneDoc* scene = m_owner->GetEventsSceneDoc()) {
    if (FAILED(context->Add(CComBSTR(L"SaveFileName"), CComVariant(SaveFileName(*scene).c_str())))) return false;
  }
  HandlingCodeEnum code = kEventHandled;
  m_owner->FireTimingEvent(0x0300070C, timing, context, &code);
  // Only a before can be cancelled; an after that comes back with the cancel code changes nothing.
  // The decision is made before the vtable sinks are called, and they are told of the save even
  // when it has just been cancelled.
  if (timing == kEventTimingBefore && code == kEventCanceled) doc->SetCancelled(true);
  WalkVtable(*m_owner, [&](IQzDocumentEvents* sink) { return sink->OnSave(timing); });
  return false;
}

// Any raise of event 1 is reported as an aborted save, whatever its phase, so TimingOf is not
// asked. The context stays empty and the returned code is not read, as there is nothing left to
// cancel.
bool CQzDocumentEventsObserver::OnDocEvent1(const RSeEvent& event) {
  CComPtr<NameValueMap> context;
  if (!m_owner || !DocEventOf(event) || !NewContext(context)) return false;
  HandlingCodeEnum code = kEventNotHandled;
  m_owner->FireTimingEvent(0x0300070C, kEventTimingAbort, context, &code);
  WalkVtable(*m_owner, [](IQzDocumentEvents* sink) { return sink->OnSave(kEventTimingAbort); });
  return false;
}

bool CQzDocumentEventsObserver::OnDocEvent2(const RSeEvent& event) {
  const FWxDocEvent* doc = DocEventOf(event);
  if (!m_owner || !doc) return false;
  // After one before, further ones are dropped until an after has been seen. The sequence before,
  // before, after therefore reaches the clients as one before and one after.
  if (event.IsPre() && m_closeBeforeSeen) return false;
  EventTimingEnum timing;
  if (!TimingOf(event, timing)) return false;
  m_closeBeforeSeen = event.IsPre();
  CComPtr<NameValueMap> context;
  if (!NewContext(context)) return false;
  FWxSceneDoc* scene = m_owner->GetEventsSceneDoc();
  // The scene document is tested first because its database can only be asked for through it: no
  // scene gives 11777, a scene with a database 11778, and a scene without one 11781.
  const LONG health = !scene ? 11777 : scene->GetRSeDb() ? 11778 : 11781;
  if (FAILED(context->Add(CComBSTR(L"HealthStatusEnum"), CComVariant(health)))) return false;
  HandlingCodeEnum code = kEventHandled;
  // While the application exits the dispatch sinks are not called, so the code keeps its starting
  // value and the close cannot be cancelled from here. The vtable sinks are still told.
  if (!RSe::IsAppExiting()) m_owner->FireTimingEvent(0x0300070D, timing, context, &code);
  if (timing == kEventTimingBefore && code == kEventCanceled) doc->SetCancelled(true);
  WalkVtable(*m_owner, [&](IQzDocumentEvents* sink) { return sink->OnClose(timing); });
  return false;
}

bool CQzDocumentEventsObserver::OnDocEvent3(const RSeEvent& event) {
  const FWxDocEvent* doc = DocEventOf(event);
  EventTimingEnum timing;
  if (!m_owner || !doc || !TimingOf(event, timing)) return false;
  // An after on a cancelled event becomes an abort. This must come before the tests for "after"
  // below, so that a cancelled change does not pick up the database reason.
  if (timing == kEventTimingAfter && doc->IsCancelled()) timing = kEventTimingAbort;
  CComPtr<NameValueMap> context;
  if (!NewContext(context)) return false;
  HandlingCodeEnum code = kEventNotHandled;
  RSeDBCommandClassificationStates classification = doc->CommandClassification();
  if (FAILED(QzAppEventRoutines::FillDocumentChangeContext(context, classification))) return false;
  ULONG reasons = 0;
  if (!MapReasons(classification, reasons)) return false;
  // The marks come from CQzDbRefEventsObserver::OnEvent. With a mapped value of 0, an after with
  // marks pending gives 64, while an after without marks ends at 16 by the default below.
  if (timing == kEventTimingAfter && m_owner->PendingDatabaseChanges() != 0) reasons |= 64;
  // Clearing at each point makes the after count only marks set since the before. It stands ahead
  // of the file-dirty test, so marks do not pile up while those events are switched off.
  m_owner->ClearDatabaseChanges();
  if (reasons == 0) reasons = 16;
  if (!FileDirtyEventsOn()) return false;
  m_owner->FireChangeEvent(reasons, timing, context, &code);
  if (timing == kEventTimingBefore && code == kEventCanceled) doc->SetCancelled(true);
  return false;
}

namespace {

// Events 4 and 5: both points, before and after.
bool FireFrameworkEvent(CQzDocumentEvents* owner, const RSeEvent& event, DISPID dispid, bool fifth) {
  EventTimingEnum timing;
  CComPtr<NameValueMap> context;
  if (!owner || !DocEventOf(event) || !TimingOf(event, timing) || !NewContext(context)) return false;
  // The fire needs somewhere to write its code, but the value is not read afterwards: a client
  // cannot cancel events 4 and 5 through it.
  HandlingCodeEnum code = kEventNotHandled;
  owner->FireTimingEvent(dispid, timing, context, &code);
  WalkVtable(*owner, [&](IQzDocumentEvents* sink) { return fifth ? sink->OnDocumentEvent5() : sink->OnDocumentEvent4(); });
  return false;
}

enum class ViewObjectRule { AfterOnly, BeforeOnly, Always };

// Events 6 to 9: the vtable sinks only, with the user interface's object, before or after (an
// aborted raise, neither, fires nothing). AfterOnly (6) gives null before and the object after;
// BeforeOnly (7) the object before and null after; Always (8, 9) needs the object first.
bool FireViewEvent(CQzDocumentEvents* owner, const RSeEvent& event, ViewObjectRule rule,
                   HRESULT (STDMETHODCALLTYPE IQzDocumentEvents::*operation)(IDispatch*)) {
  const FWxDocEvent* doc = DocEventOf(event);
  if (!owner || !doc || (!event.IsPre() && !event.IsPost())) return false;
  CComPtr<IDispatch> object = ViewObjectOf(*doc);
  // This is a borrowed pointer. The smart pointer above keeps the object alive until the walk is
  // over, so it must stay in scope for the whole function.
  IDispatch* passed = nullptr;
  switch (rule) {
    case ViewObjectRule::Always:
      if (!object) return false;
      passed = object;
      break;
    case ViewObjectRule::AfterOnly:
      // Leaving the switch here keeps the null, and the sinks are still called with it. A missing
      // object in the other phase, by contrast, returns without calling a sink.
      if (event.IsPre()) break;
      if (!object) return false;
      passed = object;
      break;
    case ViewObjectRule::BeforeOnly:
      if (!event.IsPre()) break;
      if (!object) return false;
      passed = object;
      break;
  }
  WalkVtable(*owner, [&](IQzDocumentEvents* sink) { return (sink->*operation)(passed); });
  return false;
}

}  // namespace

bool CQzDocumentEventsObserver::OnDocEvent4(const RSeEvent& event) {
  return FireFrameworkEvent(m_owner, event, 0x0300070E, false);
}
bool CQzDocumentEventsObserver::OnDocEvent5(const RSeEvent& event) {
  return FireFrameworkEvent(m_owner, event, 0x0300070F, true);
}
bool CQzDocumentEventsObserver::OnDocEvent6(const RSeEvent& event) {
  return FireViewEvent(m_owner, event, ViewObjectRule::AfterOnly, &IQzDocumentEvents::OnDocumentEvent6);
}
bool CQzDocumentEventsObserver::OnDocEvent7(const RSeEvent& event) {
  return FireViewEvent(m_owner, event, ViewObjectRule::BeforeOnly, &IQzDocumentEvents::OnDocumentEvent7);
}
bool CQzDocumentEventsObserver::OnDocEvent8(const RSeEvent& event) {
  return FireViewEvent(m_owner, event, ViewObjectRule::Always, &IQzDocumentEvents::OnDocumentEvent8);
}
bool CQzDocumentEventsObserver::OnDocEvent9(const RSeEvent& event) {
  return FireViewEvent(m_owner, event, ViewObjectRule::Always, &IQzDocumentEvents::OnDocumentEvent9);
}

// The entity observer.

CQzEntityEventsObserver::~CQzEntityEventsObserver() {
  // The slot is emptied only if it still names this observer, so a late destruction cannot wipe
  // out a successor already placed there.
  if (m_owner && m_owner->EntityObserverSlot() == this) m_owner->EntityObserverSlot() = nullptr;
}

const RSeEventMap* CQzEntityEventsObserver::GetEventMap() const { return &kEntityMap; }

bool CQzEntityEventsObserver::OnEvent(const RSeEvent& event) {
  if (!m_owner) return false;
  // A transient assembly evaluation deletes nothing a client should hear of.
  if (const auto* evaluation = dynamic_cast<const RQxAssmEvaluationRequest*>(QzEvents::GetActiveChangeRequest()))
    if (evaluation->IsTransient()) return false;
  const auto* entity = dynamic_cast<const RDxEntityEvent*>(&event);
  if (event.Event() != RDxEntityEvent::kDeleted || !entity) return false;
  _IQzTalmarisDocumentSupport* document = m_owner->DocumentSupport();
  UFRxRep* rep = nullptr;
  // The deletion must belong to this document's own database; one in another database that happens
  // to reach this observer is dropped.
  if (!document || FAILED(document->GetRep(&rep)) || !rep || rep->Database(0) != entity->Database()) return false;
  if (entity->GetTarget().IsEmpty()) return false;
  CComPtr<IDispatch> object;
  if (FAILED(document->GetObjectInstance(entity->GetTarget(), IID_IDispatch, reinterpret_cast<void**>(&object))))
    return false;
  EventTimingEnum timing;
  if (!TimingOf(event, timing)) return false;
  // The change context is fetched before the first fire. Without it nothing is fired at all, so
  // clients do not hear of a deletion whose closing event could not be queued.
  FWxDocChangeContext* change =
      SVxApp::GetFileAccessEventsMgr()->GetDocChangeCtxt(m_owner->GetEventsSceneDoc(), 0);
  CComPtr<NameValueMap> context;
  if (!change || !NewContext(context)) return false;
  HandlingCodeEnum code = kEventNotHandled;
  m_owner->FireDeleteEvent(object, timing, context, &code);
  // The deletion is told twice: at once with the raise's own timing, and later from this queued
  // event as after or abort. The queued event takes its own references, because the local pointers
  // release theirs on return.
  change->AddEvent(new CQzDeletePostEvent(context, object, m_owner));
  return false;
}

// The database-reference observer.

CQzDbRefEventsObserver::CQzDbRefEventsObserver(CQzDocumentEvents* owner, RSeDatabase* database)
    : RSeTxdSubjNonTxdObserver(database, CQzDocumentEvents::kDatabaseSet, 1, RSe::SegmentOf(database)),
      m_owner(owner) {}

CQzDbRefEventsObserver::~CQzDbRefEventsObserver() {
  if (m_owner && m_owner->DbRefObserverSlot() == this) m_owner->DbRefObserverSlot() = nullptr;
}

bool CQzDbRefEventsObserver::OnEvent(const RSeEvent& event) {
  if (!m_owner || !dynamic_cast<const RSeDbRefChangedEvent*>(&event)) return false;
  // Nothing is fired here. The event number is only recorded with the owner, where OnDocEvent3
  // finds it at the end of the change.
  if (event.Event() == RSeDbRefChangedEvent::kRefsChanging || event.Event() == RSeDbRefChangedEvent::kRefsChanged)
    m_owner->MarkDatabaseChange(static_cast<ULONG>(event.Event()));
  return false;
}

// The selection observer.

void CQzSelectionSetObserver::OnSelectionChanged(FWxSelectionSetPtr set) {
  // What was selected is not passed on, so this copy of the pointer is let go before any client
  // code runs.
  set.Reset();
  if (FWxSelectionBatcher::Batching())
    FWxSelectionBatcher::Register(this);
  else
    OnBatchEnded();
}

// Reached directly when no batch is open, otherwise through the batcher. Clients hear only an
// after, and nothing while the file-dirty events are off.
void CQzSelectionSetObserver::OnBatchEnded() {
  CComPtr<NameValueMap> context;
  if (!m_owner || !NewContext(context) || !FileDirtyEventsOn()) return;
  HandlingCodeEnum code = kEventNotHandled;
  m_owner->FireTimingEvent(0x03000714, kEventTimingAfter, context, &code);
}

// The deletion's post event.

CQzDeletePostEvent::CQzDeletePostEvent(NameValueMap* context, IDispatch* object, CQzDocumentEvents* owner)
    : m_context(context), m_object(object), m_owner(owner) {
  // The references taken here are the ones the destructor gives back, and they keep the object and
  // the context usable until the event fires. The owner gets no AddRef here.
  if (m_context) m_context->AddRef();
  if (m_object) m_object->AddRef();
}

CQzDeletePostEvent::~CQzDeletePostEvent() {
  if (m_object) m_object->Release();
  if (m_context) m_context->Release();
}

namespace {

// The same object: the same pointer, or (model objects are made afresh for each request) two API
// objects of one pathed object.
bool SameObject(IDispatch* first, IDispatch* second) {
  if (first == second) return true;
  if (!first || !second) return false;
  CComPtr<_IQzObjectSupport> a, b;
  if (FAILED(first->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&a))) || !a ||
      FAILED(second->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&b))) || !b)
    return false;
  FBxPathedObject pathedA, pathedB;
  // An empty first path identifies nothing, so it is never a match. An object that cannot give its
  // path counts as different as well.
  if (FAILED(a->GetPathedObject(pathedA)) || FAILED(b->GetPathedObject(pathedB)) || pathedA.IsEmpty()) return false;
  return pathedA == pathedB;
}

}  // namespace

// The owner is compared first, so deletions told to different owners stay apart. The context is
// left out: events for one object queued at the before and at the after count as the same.
bool CQzDeletePostEvent::IsSameEvent(const FWxDeferredEvent& other) const {
  const auto* same = dynamic_cast<const CQzDeletePostEvent*>(&other);
  return same && same->m_owner == m_owner && SameObject(same->m_object, m_object);
}

// The outcome is known by now, so the client's code is not read and the answer is true even when
// there is no owner left to tell.
bool CQzDeletePostEvent::Fire(FWxDocChangeContext&, bool aborted) {
  HandlingCodeEnum code = kEventNotHandled;
  if (m_owner)
    m_owner->FireDeleteEvent(m_object, aborted ? kEventTimingAbort : kEventTimingAfter, m_context, &code);
  return true;
}
