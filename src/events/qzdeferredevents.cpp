/*
 * Holds application events back until idle time. An event is ranked when built, joins one
 * process-wide queue, and is later moved into a pass that is sorted and fired through its owner's
 * events object. Events queued by sinks meanwhile form the next pass of the same drain. The two
 * derived events do their work in Fire, which the drain calls for number 0x60A alone.
 * DiscardEventsOf cuts an owner's events off, whether still queued or already in a pass.
 */
#include "qzdeferredevents.h"

#include <algorithm>
#include <list>
#include <new>
#include <vector>

#include <fwxscenedoc.h>
#include <qzcontrol.h>
#include <qzfilerefutil.h>
#include <qzpandelipvtfactory.h>
#include <qzprivateinterfaces.h>
#include <qzutil.h>
#include <svxapp.h>
#include <svxdocutil.h>
#include <ufrx.h>
#include <ufrxrep.h>
#include <utxidle.h>

#include "apiids.h"
#include "apiresult.h"
#include "qzappeventroutines.h"
#include "qzapplicationevents.h"

namespace {

using EventPtr = std::unique_ptr<CQzDeferedPandeliEvent>;

std::list<EventPtr>& Queue() {
  static std::list<EventPtr> queue;
  return queue;
}

// The passes of the drains running now, innermost last: what they still hold can be disowned.
std::vector<std::vector<EventPtr>*>& RunningPasses() {
  static std::vector<std::vector<EventPtr>*> passes;
  return passes;
}

// Counts drains in progress. Idle drains only at zero, but a direct call to DrainDeferredEvents is
// not held back and may nest.
int g_drainDepth = 0;
// A one-time permit: it lets an activation announce an edit object that is itself a document, and
// is cleared once an edit object event has been fired.
bool g_templateOpenEditObject = false;
CQzDeferedPandeliEvent::CQzIdleEventHandler* g_idleHandler = nullptr;

// The destructor also runs when firing throws; a depth left above zero would keep idle from
// draining again.
class DepthScope {
 public:
  DepthScope() { ++g_drainDepth; }
  ~DepthScope() { --g_drainDepth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
};

// Registers the pass by address, so the vector must outlive the scope and stay where it is.
class PassScope {
 public:
  explicit PassScope(std::vector<EventPtr>& pass) : m_pass(pass) { RunningPasses().push_back(&pass); }
  ~PassScope() { std::erase(RunningPasses(), &m_pass); }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

 private:
  std::vector<EventPtr>& m_pass;
};

CQzApplicationEvents* EventsOf(const CQzApplicationEventsObserver* owner) { return owner ? owner->Owner() : nullptr; }

}  // namespace

class CQzDeferedPandeliEvent::CQzIdleEventHandler final : public UTxIdle {
 public:
  bool OnIdle() override {
    // A sink that pumps messages can bring idle back here in mid-drain. Draining then would fire
    // newly queued events ahead of the rest of the running pass; they stay queued instead and the
    // outer drain picks them up.
    if (!SVxApp::IsRequestActive() && g_drainDepth < 1)
      ApiBody("CQzIdleEventHandler::OnIdle", [] { return CQzDeferedPandeliEvent::DrainDeferredEvents(); });
    return false;
  }
};

CQzDeferedPandeliEvent::CQzDeferedPandeliEvent(CQzApplicationEventsObserver* owner, int eventNumber,
                                               Document* document, NameValueMap* context, IDispatch* object,
                                               std::wstring name)
    : m_owner(owner),
      m_number(eventNumber),
      m_priority(0),
      m_object(object),
      m_document(document),
      m_name(std::move(name)),
      m_context(context) {
  m_priority = DeferredEventPriority(*this);
  QzControl::CountUp("events.deferred");
}

CQzDeferedPandeliEvent::~CQzDeferedPandeliEvent() { QzControl::CountDown("events.deferred"); }

HRESULT CQzDeferedPandeliEvent::Fire(CQzApplicationEventsObserver*, Document*, EventTimingEnum, NameValueMap*) {
  return S_OK;
}

void CQzDeferedPandeliEvent::ReleaseHeld() {
  m_rep.Clear();
  m_object.Release();
  m_document.Release();
  m_context.Release();
}

// Lower ranks fire first. A pass holding 0x60A (65536), an unflagged 0x603 (256) and 0x60F (16)
// fires 0x60F, 0x603, 0x60A. The flag moves 0x603 forward to 17, but 0x604 back from 4096 to 4112.
int CQzDeferedPandeliEvent::DeferredEventPriority(const CQzDeferedPandeliEvent& event) {
  switch (event.m_number) {
    case 0x602:
    case 0x603:
      return event.m_flag ? 17 : 256;
    case 0x604:
    case 0x605:
    case 0x606:
      return event.m_flag ? 4112 : 4096;
    case 0x60A:
    case 0x60B:
      return 65536;
    case 0x60D:
    case 0x60E:
    case 0x60F:
    case 0x610:
      return 16;
    default:
      return 0;
  }
}

// Orders events of equal rank: those without a rep go last, and among the others those of the
// active document go last. Two events without a rep, or two of the active document, compare false
// both ways and so count as equal, as the sort requires.
bool CQzDeferedPandeliEvent::DeferredEventLess(const FWxSceneDoc* active, const CQzDeferedPandeliEvent& a,
                                               const CQzDeferedPandeliEvent& b) {
  if (a.m_priority != b.m_priority) return a.m_priority < b.m_priority;
  const UFRxRep* repA = a.m_rep.Get();
  if (!repA) return false;
  const UFRxRep* repB = b.m_rep.Get();
  if (!repB) return true;
  if (active) {
    if (repA->SceneDoc(0) == active) return false;
    if (repB->SceneDoc(0) == active) return true;
  }
  return UFRx::HigherLevel(repB, repA);
}

namespace {

// Takes the event over and leaves the caller's pointer null. The checks in the queueing calls
// return before this, so a refused event stays with the caller.
HRESULT Append(EventPtr& event) {
  Queue().push_back(std::move(event));
  if (!g_idleHandler) g_idleHandler = new CQzDeferedPandeliEvent::CQzIdleEventHandler;  // lives to process exit
  return S_OK;
}

}  // namespace

HRESULT CQzDeferedPandeliEvent::QueueDeferredEvent(EventPtr& event, FWxSceneDoc* document) {
  if (!event || !document || !document->IsTopLevel()) return E_INVALIDARG;
  event->m_rep.Set(document->GetUFRxRep());
  return Append(event);
}

HRESULT CQzDeferedPandeliEvent::QueueDeferredEvent(EventPtr& event, UFRxRep* rep) {
  if (!event || !rep) return E_INVALIDARG;
  int32_t code = 0;
  // A forced failure with code 0 is reported as E_OUTOFMEMORY, so the caller cannot mistake it for
  // success.
  if (QzControl::ShouldFail("CQzDeferedPandeliEvent::QueueDeferredEvent", &code)) return code ? code : E_OUTOFMEMORY;
  event->m_rep.Set(rep);
  return Append(event);
}

HRESULT CQzDeferedPandeliEvent::QueueDeferredEventFlagged(EventPtr& event, bool flag) {
  if (!event) return E_INVALIDARG;
  event->m_flag = flag;
  // The rank given at construction depends on the flag and must be worked out again: a flagged
  // 0x603 goes from 256 to 17. No rep is set on this route, so the timing worked out at firing
  // would be kEventTimingAbort; the flagged 0x603 case passes kEventTimingAfter itself.
  event->m_priority = DeferredEventPriority(*event);
  return Append(event);
}

HRESULT CQzDeferedPandeliEvent::DrainDeferredEvents() {
  std::list<EventPtr>& queue = Queue();
  if (queue.empty()) return S_OK;
  DepthScope depth;
  do {
    std::vector<EventPtr> pass;
    // Reserved up front so that no push_back has to allocate, and possibly throw, once events have
    // begun to move out of the queue.
    pass.reserve(queue.size());
    for (EventPtr& event : queue) pass.push_back(std::move(event));
    queue.clear();
    // Declared after pass so that it is destroyed first. From here on DiscardEventsOf can find
    // these events, which are no longer in the queue.
    PassScope running(pass);
    const FWxSceneDoc* active = SVxDocUtil::GetActiveDocument();
    // Stable, so events that compare equal keep the order in which they were queued.
    std::stable_sort(pass.begin(), pass.end(),
                     [active](const EventPtr& a, const EventPtr& b) { return DeferredEventLess(active, *a, *b); });
    for (EventPtr& event : pass) {
      // The result is ignored, so an event that fails does not stop the others. An exception does
      // end the drain: the rest of this pass is destroyed unfired, while events queued meanwhile
      // stay in the queue.
      FireDeferredEvent(*event, event->m_number);
      // Destroyed at once, so that its objects are let go before the next event fires. The empty
      // slot stays in the pass, which is why DiscardEventsOf tests each pointer.
      event.reset();
    }
  } while (!queue.empty());
  return S_OK;
}

HRESULT CQzDeferedPandeliEvent::FireDeferredEvent(CQzDeferedPandeliEvent& event, int eventNumber) {
  if (eventNumber != event.m_number) return S_FALSE;
  const UFRxRep* rep = event.m_rep.Get();
  // Without a rep, or with one whose database is not loaded, the event still fires, but as
  // kEventTimingAbort.
  const EventTimingEnum timing = rep && rep->IsDatabaseLoaded() ? kEventTimingAfter : kEventTimingAbort;
  CQzApplicationEvents* events = EventsOf(event.m_owner);
  // A disowned event ends here: its objects are released and nothing is fired.
  if (!events) {
    event.ReleaseHeld();
    return S_OK;
  }
  if (QzControl::ShouldFail("CQzDeferedPandeliEvent::Fire")) throw std::bad_alloc();
  HandlingCodeEnum code = kEventNotHandled;
  HRESULT hr = S_OK;
  ATL::CComBSTR name;
  if (eventNumber == 0x603 || eventNumber == 0x604) {
    name = event.m_name.c_str();
    // Even an empty name gives a non-null BSTR, so null means that the allocation failed.
    if (!name) throw std::bad_alloc();
  }
  switch (eventNumber) {
    case 0x602:
      events->FireDocumentEvent(0x03000610, event.m_document, timing, event.m_context, &code);
      break;
    case 0x603:
      if (event.m_flag)
        events->FireDocumentNameEvent(0x03000629, event.m_document, name, kEventTimingAfter, event.m_context, &code);
      else
        events->FireOpenDocumentEvent(event.m_document, name, timing, event.m_context, &code);
      break;
    case 0x604:
      events->FireDocumentNameEvent(event.m_flag ? 0x0300062A : 0x03000613, event.m_document, name,
                                    kEventTimingAfter, event.m_context, &code);
      break;
    // Fires nothing, but still releases what the event holds.
    case 0x605:
      break;
    case 0x60A:
      // The derived events are given the owner rather than its events object, so that they can
      // look it up and notice when it is gone.
      event.Fire(event.m_owner, event.m_document, timing, event.m_context);
      break;
    case 0x60D:
      events->FireObjectResultEvent(0x0300061F, event.m_object, timing, event.m_context, &code);
      break;
    case 0x60F:
      events->FireObjectResultEvent(0x03000623, event.m_object, timing, event.m_context, &code);
      break;
    default:
      // Skips ReleaseHeld; the held objects go when the drain destroys the event.
      return E_FAIL;
  }
  event.ReleaseHeld();
  return hr;
}

size_t CQzDeferedPandeliEvent::QueuedCount() { return Queue().size(); }

int CQzDeferedPandeliEvent::DrainDepth() { return g_drainDepth; }

void CQzDeferedPandeliEvent::DiscardEventsOf(const CQzApplicationEventsObserver* owner) {
  if (!owner) return;
  // A running pass is being iterated and cannot lose elements, so its events are only disowned.
  // That includes the one firing now, which may check its owner between two fires.
  for (std::vector<EventPtr>* pass : RunningPasses())
    for (EventPtr& event : *pass)
      if (event && event->m_owner == owner) event->Disown();
  // Taken out first: destroying one releases its objects, which may queue or drain.
  std::list<EventPtr> discarded;
  std::list<EventPtr>& queue = Queue();
  for (auto it = queue.begin(); it != queue.end();) {
    auto next = std::next(it);
    // Splicing moves the node itself, and the iterator would then walk the other list; hence next
    // is taken beforehand. The events are destroyed on return, when the queue is whole again.
    if ((*it)->m_owner == owner) discarded.splice(discarded.end(), queue, it);
    it = next;
  }
}

bool CQzDeferedPandeliEvent::TemplateOpenEditObjectFlag() { return g_templateOpenEditObject; }

void CQzDeferedPandeliEvent::SetTemplateOpenEditObjectFlag(bool set) { g_templateOpenEditObject = set; }

// The activation.

CQzDeferedActivateDocumentEvent::CQzDeferedActivateDocumentEvent(CQzApplicationEventsObserver* owner,
                                                                 int eventNumber, Document* document,
                                                                 NameValueMap* /*activationContext*/,
                                                                 FWxSceneDoc* previousDocument,
                                                                 IDispatch* editObject,
                                                                 NameValueMap* editObjectContext)
    : CQzDeferedPandeliEvent(owner, eventNumber, document, editObjectContext),
      m_previous(previousDocument),
      m_previousRep(previousDocument ? previousDocument->GetUFRxRep() : nullptr),
      m_editObject(editObject),
      m_editObjectContext(editObjectContext) {}

// Fires up to three events in order: the edit object, the document activated, the document left.
// Any sink may lead to DiscardEventsOf, after which neither events nor owner may be touched, so
// gone is tested before each later use.
HRESULT CQzDeferedActivateDocumentEvent::Fire(CQzApplicationEventsObserver* owner, Document* document,
                                              EventTimingEnum timing, NameValueMap* context) {
  CQzApplicationEvents* events = EventsOf(owner);
  if (!events) return S_OK;
  // A sink may end the events object between the fires: the drain disowns this event then, and
  // nothing more goes through it.
  const auto gone = [this] { return !Owner(); };
  // An aborted activation is still announced, but with a null document and a null edit object.
  if (timing == kEventTimingAbort) {
    document = nullptr;
    m_editObject.Release();
  }
  HandlingCodeEnum code = kEventNotHandled;

  ATL::CComPtr<Document> editsItself;
  // An edit object that answers to IID_Document is a document itself and gets no event of its own
  // unless the template flag is set. A null edit object is not suppressed.
  const bool suppressed =
      m_editObject &&
      SUCCEEDED(m_editObject->QueryInterface(IID_Document, reinterpret_cast<void**>(&editsItself))) && editsItself &&
      !TemplateOpenEditObjectFlag();
  if (!suppressed) {
    events->FireEditObjectEvent(m_editObject, timing, m_editObjectContext, &code);
    SetTemplateOpenEditObjectFlag(false);
  }
  if (!gone()) events->FireDocumentEvent(0x03000614, document, timing, context, &code);

  // Looked up only now: a sink may have closed the document left.
  const UFRxRep* previousRep = m_previousRep.Get();
  FWxSceneDoc* previous = previousRep ? previousRep->SceneDoc(0) : nullptr;
  if (!gone() && owner->PendingDeactivatedDocument() && previous) {
    ATL::CComPtr<Document> left;
    QzAppEventRoutines::DocumentInterfaceOf(previous, &left);
    if (left) {
      // Cleared before the fire, so that an activation handled from within a sink does not report
      // the same document again.
      owner->SetPendingDeactivatedDocument(nullptr);
      // Returning to the document that was left is no deactivation. After an abort document is
      // null, so whatever was left counts as different.
      if (left.p != document) {
        ATL::CComPtr<NameValueMap> empty;
        if (SUCCEEDED(QzUtil::GetNameValueMap(&empty)) && empty)
          events->FireDocumentEvent(0x03000615, left, timing, empty, &code);
      }
    }
  }
  m_editObject.Release();
  m_editObjectContext.Release();
  m_previousRep.Clear();
  m_previous = nullptr;
  return S_OK;
}

// The environment.

namespace {

// Null for a null document, a missing factory or a failed lookup alike; Fire then restores
// nothing.
ATL::CComPtr<IUnknown> EnvironmentOf(FWxSceneDoc* document) {
  ATL::CComPtr<IUnknown> environment;
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  if (document && ui && FAILED(ui->GetEnvironmentObject(document, &environment))) environment.Release();
  return environment;
}

}  // namespace

// The environment is captured here, when the event is built, because another may be current by the
// time it fires. The base gets no document, so Fire has to make a wrapper from the rep.
CQzDeferedEnterEnvironmentEvent::CQzDeferedEnterEnvironmentEvent(CQzApplicationEventsObserver* owner,
                                                                 int eventNumber, FWxSceneDoc* document,
                                                                 NameValueMap* context)
    : CQzDeferedPandeliEvent(owner, eventNumber, nullptr, context),
      m_environmentRep(document ? document->GetUFRxRep() : nullptr),
      m_environment(EnvironmentOf(document)) {}

// Calls no sink: it puts the captured environment back through the UI factory. On abort the
// environment is dropped first, which skips the restoring and leaves only the clean-up.
HRESULT CQzDeferedEnterEnvironmentEvent::Fire(CQzApplicationEventsObserver*, Document*, EventTimingEnum timing,
                                              NameValueMap*) {
  if (timing == kEventTimingAbort) m_environment.Release();
  _IQzPandeliPvtFactory* factory = QzFileRefUtil::PandeliPvtFactory();
  if (m_environment && factory) {
    ATL::CComPtr<Document> wrapper;
    UFRxRep* rep = Rep().Get();
    // If there is no rep or the wrapper cannot be made, the environment is still restored, with a
    // null document.
    if (rep) factory->CreateDocumentWrapper(rep, IID_Document, reinterpret_cast<void**>(&wrapper));
    if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory())
      ui->RestoreEnvironment(m_environmentRep.Get(), m_environment, wrapper);
  }
  m_environmentRep.Clear();
  m_environment.Release();
  return S_OK;
}
