// The panes events object, and the collection's side of it: the subscription to its scene
// document and the handlers of the framework's document events 13, 14 and 15.
#include "qzbrowserpanesevents.h"

#include <atlcomcli.h>
#include <oleauto.h>

#include <new>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "brxabspath.h"
#include "brxarrangement.h"
#include "brxentry.h"
#include "fwxdocevent.h"
#include "fwxscenedoc.h"
#include "qzbrowsernodedefinition.h"
#include "qzbrowsernodesenum.h"
#include "qzbrowserpanes.h"
#include "qzfilerefutil.h"
#include "qzprivateinterfaces.h"
#include "qzutil.h"
#include "xkeepalive.h"
#include "xliveobjects.h"

namespace {

using LivePanesEvents = QzLiveObjects<CQzBrowserPanesEvents>;

// Document events 13, 14 and 15, before and after.
constexpr RSeEventSet kPanesEventSet = 0xFC000000ull;

// The walk goes on unless a sink returned S_OK exactly and left the code where the event ends.
template <class Ends>
auto EndCondition(const LONG* code, Ends ends) {
  // The code is read through the pointer after each sink returns, so the test sees what that sink
  // just wrote. With an end test of kEventCanceled, S_OK plus kEventCanceled gives false and ends
  // the walk, while S_FALSE plus kEventCanceled gives true and the next sink is called. The
  // pointer must stay valid for the whole fire.
  return [code, ends](HRESULT hr) { return !(hr == S_OK && ends(*code)); };
}

// Also true for entries of types derived from BRxExternalEntry, and false for null. OnDocEvent15
// relies on it before its static_cast.
bool IsExternalEntry(const BRxEntry* entry) {
  return entry && BRxExternalEntry::s_meta.IsMetaBaseOf(entry->_GetMeta());
}

}  // namespace

CQzBrowserPanesEvents::CQzBrowserPanesEvents(CQzBrowserPanes* panes)
    : XUnknown(nullptr), XObjectSupport(this), m_panes(panes) {
  // The link to the collection is a plain pointer; _DoRef decides when it is backed by a
  // reference.
  AttachConnectionPoints();
  LivePanesEvents::Add(this);
}

CQzBrowserPanesEvents::~CQzBrowserPanesEvents() { LivePanesEvents::Remove(this); }

// The search goes through the register that the constructor and destructor keep, so an object can
// be found only between those two calls.
CQzBrowserPanesEvents* CQzBrowserPanesEvents::FromUnknown(IUnknown* object) {
  return LivePanesEvents::FromUnknown(object);
}

HRESULT CQzBrowserPanesEvents::InternalQueryInterface(REFIID riid, void** ppv) {
  // Each face is converted to its base class before its address goes into the table. The table
  // deals in untyped pointers, so passing this directly could hand out the wrong base subobject.
  BrowserPanesEventsObject* dispatch = this;
  IConnectionPointContainer* container = this;
  return QzFindFace(riid, ppv,
                    {{&IID_BrowserPanesEventsObject, dispatch},
                     {&DIID_BrowserPanesSink, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID_IConnectionPointContainer, container}});
}

ULONG CQzBrowserPanesEvents::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_BrowserPanesEventsObject, cache);
}

// The collection holds the events; the events hold the collection only while anyone else holds them.
void CQzBrowserPanesEvents::_DoRef(bool adding) {
  if (!m_panes || !QzIsOwnerRefChange(*this, adding)) return;
  // Changing the collection's count can lead back into this method. The nested call fails
  // Entered() and returns, so one change of owner moves the collection's count once.
  QzDoRefInProgress<CQzBrowserPanesEvents> running(this);
  if (!running.Entered()) return;
  if (adding) {
    m_panes->ExternalAddRef();
  } else {
    m_panes->ExternalRelease();
  }
}

// The collection observes its scene document only on behalf of connected sinks: the first advise
// starts the subscription and the last unadvise ends it. The result is ignored, so an advise does
// not fail when the subscription does.
void CQzBrowserPanesEvents::OnFirstAdvise(REFIID) {
  if (m_panes) m_panes->SubscribePanesEvents(true);
}

void CQzBrowserPanesEvents::OnLastUnadvise(REFIID) {
  if (m_panes) m_panes->SubscribePanesEvents(false);
}

HRESULT CQzBrowserPanesEvents::FirePanesEvent1(BrowserNodeDefinition* definition, NameValueMap* context, LONG* code) {
  // Any code but kEventNotHandled ends this walk, given S_OK. The method itself returns S_OK
  // whatever the sinks return, so the outcome lies in the code alone, and the caller must set that
  // before the call.
  Fire_PanesEvent1(definition, context, code, EndCondition(code, [](LONG c) { return c != kEventNotHandled; }));
  return S_OK;
}

HRESULT CQzBrowserPanesEvents::FirePanesEvent2(BrowserNodeDefinition* definition, IDispatch** object,
                                               NameValueMap* context, LONG* code) {
  // Only kEventHandled ends the walk here; after kEventCanceled the remaining sinks are still
  // called.
  Fire_PanesEvent2(definition, object, context, code, EndCondition(code, [](LONG c) { return c == kEventHandled; }));
  return S_OK;
}

HRESULT CQzBrowserPanesEvents::FirePanesEvent3(BrowserNodeDefinition* definition, BSTR label, LONG timing,
                                               NameValueMap* context, LONG* code) {
  Fire_PanesEvent3(definition, label, timing, context, code,
                   EndCondition(code, [](LONG c) { return c == kEventCanceled; }));
  return S_OK;
}

HRESULT CQzBrowserPanesEvents::FirePanesEvent4(BrowserNodeDefinition* definition, LONG timing, NameValueMap* context,
                                               LONG* code) {
  Fire_PanesEvent4(definition, timing, context, code, EndCondition(code, [](LONG c) { return c == kEventCanceled; }));
  return S_OK;
}

// The one event whose sinks get a result VARIANT (cleared by the fire).
HRESULT CQzBrowserPanesEvents::FirePanesEvent5(BrowserPaneObject* pane, BrowserNodesEnumerator* nodes,
                                               BrowserNode* node, LONG kind, LONG timing, NameValueMap* context,
                                               LONG* code) {
  // Kept in a named local because the wrapper below captures it by reference; the wrapper adapts
  // it to the two-argument callback and ignores the result VARIANT.
  const auto goesOn = EndCondition(code, [](LONG c) { return c != kEventNotHandled; });
  Fire_PanesEvent5(pane, nodes, node, kind, timing, context, code,
                   [&goesOn](HRESULT hr, VARIANT&) { return goesOn(hr); });
  return S_OK;
}

namespace {

// Turns a plain IDispatch into the interface the sinks expect and holds it until the fire returns,
// so a sink that drops its own reference cannot end the definition in mid-event. An object without
// that interface gives E_INVALIDARG and nothing is fired. The definition must not be null; both
// callers check that first.
template <class Fire>
HRESULT FireForDefinition(IDispatch* definition, Fire&& fire) {
  ATL::CComPtr<BrowserNodeDefinition> face;
  if (FAILED(definition->QueryInterface(IID_BrowserNodeDefinition, reinterpret_cast<void**>(&face))) || !face)
    return E_INVALIDARG;
  return fire(face.p);
}

}  // namespace

HRESULT FirePanesEvent1ForDefinition(CQzBrowserPanesEvents* events, IDispatch* definition, NameValueMap* context,
                                     LONG* code) {
  if (!events || !definition || !context || !code) return E_INVALIDARG;
  return FireForDefinition(definition, [&](BrowserNodeDefinition* face) {
    return events->FirePanesEvent1(face, context, code);
  });
}

HRESULT FirePanesEvent2ForDefinition(CQzBrowserPanesEvents* events, IDispatch* definition, IDispatch** object,
                                     NameValueMap* context, LONG* code) {
  if (!events || !definition || !object || !context || !code) return E_INVALIDARG;
  return FireForDefinition(definition, [&](BrowserNodeDefinition* face) {
    return events->FirePanesEvent2(face, object, context, code);
  });
}

// The collection's side.

namespace {

// The entry with a null handler ends the table. The map below links to the base class's map, so
// the entries here add to those of RSeObjectObserverM.
constexpr RSeEventMapEntry kPanesEntries[] = {
    {13, &RSeMemberHandler<CQzBrowserPanes, &CQzBrowserPanes::OnDocEvent13>},
    {14, &RSeMemberHandler<CQzBrowserPanes, &CQzBrowserPanes::OnDocEvent14>},
    {15, &RSeMemberHandler<CQzBrowserPanes, &CQzBrowserPanes::OnDocEvent15>},
    {0, nullptr}};
const RSeEventMap kPanesMap = {&RSeObjectObserverM::BaseMap, kPanesEntries};

}  // namespace

const RSeEventMap* CQzBrowserPanes::GetEventMap() const { return &kPanesMap; }

// True means that this call changed the subscription. Asking for the state already in force
// returns false, as does a missing scene document or a refused request.
bool CQzBrowserPanes::SubscribePanesEvents(bool subscribe) {
  FWxSceneDoc* scene = GetSceneDoc();
  if (!scene) return false;
  if (subscribe && !m_subscribed) {
    // The flag follows only a successful call, here and in the erase below, so a refused request
    // leaves the state as it was and can be repeated. The event set has bits 26 to 31 on, two for
    // each of the three events.
    const bool done = RSeNotifier::NotifyOnEventTo(scene, kPanesEventSet, this, 1, 2, nullptr);
    if (done) m_subscribed = true;
    return done;
  }
  if (!subscribe && m_subscribed) {
    const bool done = RSeNotifier::EraseObserverOf(scene, this, nullptr);
    if (done) m_subscribed = false;
    return done;
  }
  return false;
}

HRESULT CQzBrowserPanes::get_PanesEvents(BrowserPanesEventsObject** events) {
  QZ_RETURN_IF_NULL(events, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_document, E_FAIL);
  *events = nullptr;
  // The events object is made on the first request and reused afterwards, so all callers connect
  // to the same one.
  if (!m_events) {
    QZ_RETURN_IF_NULL(RSe::TransientSegment(1), E_FAIL);
    auto* made = new (std::nothrow) CQzBrowserPanesEvents(this);
    QZ_RETURN_IF_NULL(made, E_FAIL);
    IUnknown* held = nullptr;
    const HRESULT hr = made->ExternalQueryInterface(IID_BrowserPanesEventsObject, reinterpret_cast<void**>(&held));
    if (FAILED(hr)) {
      // The failed query left no reference to release, so the object is deleted directly. The
      // members are still unset, and a later call starts again.
      delete made;
      return hr;
    }
    // Both members stand for the same object: the interface serves queries, the class pointer
    // serves the handlers' fire calls. They are set together, after the query has succeeded.
    m_events = held;
    m_eventsObject = made;
  }
  return m_events->QueryInterface(IID_BrowserPanesEventsObject, reinterpret_cast<void**>(events));
}

// Creates the object if need be. The local reference ends on return, so the caller gets a borrowed
// pointer and must not release it.
CQzBrowserPanesEvents* CQzBrowserPanes::GetPanesEventsObject() {
  ATL::CComPtr<BrowserPanesEventsObject> events;
  if (FAILED(get_PanesEvents(&events)) || !events) return nullptr;
  return m_eventsObject;
}

namespace {

// What handlers 13 and 14 share: the event's entry and its definition, queried for
// BrowserNodeDefinition (held for the handler, so the definition leaves the cache afterwards when
// nobody else holds it), and a new context.
struct QzDefinitionEvent {
  const FWxDocEvent* event = nullptr;
  ATL::CComPtr<NameValueMap> context;
  ATL::CComPtr<BrowserNodeDefinition> definition;
};

bool PrepareDefinitionEvent(CQzBrowserPanes& panes, const RSeEvent& raised, QzDefinitionEvent& out) {
  // The handlers call m_eventsObject without a test of their own and depend on this one. It also
  // comes first so that no definition is created when there is nobody to fire to.
  if (!panes.EventsObject()) return false;
  out.event = dynamic_cast<const FWxDocEvent*>(&raised);
  if (!out.event) return false;
  if (FAILED(QzUtil::GetNameValueMap(&out.context)) || !out.context) return false;
  BRxEntry* entry = out.event->Entry();
  if (!entry) return false;
  CQzBrowserNodeDefinition* definition = nullptr;
  // An external entry gets a client definition, any other entry a native one. The pointer comes
  // back without a reference for the caller; the query below takes the one that the handler holds.
  if (FAILED(panes.GetOrCreateNodeDefinition(entry, !IsExternalEntry(entry), &definition)) || !definition)
    return false;
  return SUCCEEDED(definition->ControllingUnknown()->QueryInterface(IID_BrowserNodeDefinition,
                                                                     reinterpret_cast<void**>(&out.definition))) &&
         out.definition;
}

}  // namespace

bool CQzBrowserPanes::OnDocEvent13(const RSeEvent& raised) {
  QzDefinitionEvent prepared;
  if (!PrepareDefinitionEvent(*this, raised, prepared)) return false;
  ATL::CComBSTR label;
  if (FAILED(prepared.definition->get_Label(&label))) return false;
  LONG timing = raised.IsPost() ? kEventTimingAfter : kEventTimingBefore;
  // A set first result overrides both timings. The veto below needs kEventTimingBefore, so
  // kEventCanceled answered to an abort changes nothing.
  if (prepared.event->FirstResult()) timing = kEventTimingAbort;
  LONG code = kEventNotHandled;
  const HRESULT hr = m_eventsObject->FirePanesEvent3(prepared.definition, label, timing, prepared.context, &code);
  // The veto travels in the event's second result; the handler returns false whether or not a sink
  // canceled.
  if (SUCCEEDED(hr) && timing == kEventTimingBefore && code == kEventCanceled) prepared.event->SetSecondResult(false);
  return false;
}

bool CQzBrowserPanes::OnDocEvent14(const RSeEvent& raised) {
  QzDefinitionEvent prepared;
  if (!PrepareDefinitionEvent(*this, raised, prepared)) return false;
  const LONG timing = raised.IsPost() ? kEventTimingAfter : kEventTimingBefore;
  LONG code = kEventNotHandled;
  const HRESULT hr = m_eventsObject->FirePanesEvent4(prepared.definition, timing, prepared.context, &code);
  if (SUCCEEDED(hr) && timing == kEventTimingBefore && code == kEventHandled) prepared.event->SetFirstResult(false);
  return false;
}

namespace {

// The name of the pane event 15 is about: the user interface's active pane (whatever name it
// gives, even none), or headless the internal name of the first path's arrangement. False ends the
// event: the interface failed, or headless there is no name.
bool PaneNameOfEvent(CQzBrowserPanes& panes, const FWxDocEvent& event, std::wstring& name) {
  name.clear();
  if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) {
    FWxSceneDoc* scene = panes.GetSceneDoc();
    return scene && SUCCEEDED(ui->GetActivePaneName(scene, &name));
  }
  if (event.Paths().empty() || !event.Paths().front().Arrangement()) return false;
  name = event.Paths().front().Arrangement()->InternalName();
  return !name.empty();
}

// Kinds 0, 1 and 3 reach the sinks as 0, 1 and 2; -1 for a kind that is not fired.
LONG SinkKind(LONG kind) {
  // For example, kind 3 is passed on as 2, while kinds 2 and 4 both give -1 and OnDocEvent15 stops
  // before firing.
  switch (kind) {
    case 0:
    case 1:
      return kind;
    case 3:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

// Every path of the event gives a node and its full name; a repeated full name, or a first client
// entry whose identifier has nothing after a colon, abandons the event.
bool CQzBrowserPanes::OnDocEvent15(const RSeEvent& raised) {
  if (!m_eventsObject) return false;
  const auto* event = dynamic_cast<const FWxDocEvent*>(&raised);
  if (!event) return false;
  ATL::CComPtr<NameValueMap> context;
  if (FAILED(QzUtil::GetNameValueMap(&context)) || !context) return false;
  std::wstring name;
  if (!PaneNameOfEvent(*this, *event, name)) return false;
  ATL::CComPtr<BrowserPaneObject> pane;
  // The result is not checked: when no pane is found the event still goes on, with a null pane.
  FindPane(name, 0, true, IID_BrowserPaneObject, reinterpret_cast<void**>(&pane));
  QzVariantEnumMap keys;
  QzBrowserNodeNumbers numbers;
  QzBrowserNodeList nodes;
  for (const BRxAbsPath& path : event->Paths()) {
    ATL::CComPtr<BrowserNode> node;
    if (FAILED(GetBrowserNodeForPath(path, IID_BrowserNode, reinterpret_cast<void**>(&node))) || !node) return false;
    ATL::CComBSTR fullName;
    if (FAILED(node->get_FullPath(&fullName))) return false;
    BRxEntry* entry = path.Entry();
    if (!entry) return false;
    // Only the first external entry is numbered, since the map is no longer empty after it. With
    // paths native, client, client, the second path alone gets a number.
    if (numbers.empty() && IsExternalEntry(entry)) {
      LONG number = 0;
      if (FAILED(ClientEntryNumber(static_cast<BRxExternalEntry*>(entry), &number))) return false;
      numbers.emplace(number, node.p);
    }
    nodes.emplace_back(node.p);
    // emplace refuses a key already present, so two paths with the same full name end the event
    // before any sink is called.
    if (!keys.emplace(fullName, node.p).second) return false;
  }
  ATL::CComPtr<BrowserNodesEnumerator> enumerator;
  NewRefNodesEnumerator(keys, numbers, QzBrowserNodeNames(), nodes, IID_BrowserNodesEnumerator,
                        reinterpret_cast<void**>(&enumerator), true);
  ATL::CComPtr<BrowserNode> node;
  // The node the event is about comes from the event's single path, apart from the list above, and
  // without it nothing is fired.
  if (FAILED(GetBrowserNodeForPath(event->Path(), IID_BrowserNode, reinterpret_cast<void**>(&node))) || !node)
    return false;
  const LONG kind = SinkKind(event->Kind());
  if (kind < 0) return false;
  const LONG timing = raised.IsPost() ? kEventTimingAfter : kEventTimingBefore;
  LONG code = kEventNotHandled;
  // The first result is written at both timings and for every code: true for kEventCanceled, false
  // for any other, including the initial kEventNotHandled when no sink answers.
  if (SUCCEEDED(m_eventsObject->FirePanesEvent5(pane, enumerator, node, kind, timing, context, &code)))
    event->SetFirstResult(code == kEventCanceled);
  return false;
}
