/*
 * Turns entity, occurrence-change and lightweight-document notifications of the model database
 * into the events that the Application's modeling, sketch, assembly and drawing event objects fire
 * at their sinks. The event map sends each event id to a handler, which picks an event object (the
 * family) by the entity's type code and its document's type, hands over the event's edit records,
 * then fires or queues. Every handler returns false, whatever the sinks answered. One observer is
 * shared by all users and counted: the first acquire creates and registers it, the last release
 * unregisters and deletes it. Handlers do nothing once the link to the Application has been
 * cleared.
 */
#include "qzfinegrainedeventsobserver.h"

#include <atlcomcli.h>
#include <fwx.h>
#include <fwxdocchangecontext.h>
#include <fwxfileaccesseventsmgr.h>
#include <fwxlwgdocevent.h>
#include <fwxscenedoc.h>
#include <ifxdocument.h>
#include <qzapidocument.h>
#include <qzmodelfactories.h>
#include <qzprivateinterfaces.h>
#include <qzutil.h>
#include <rdxentityevent.h>
#include <rsedatabase.h>
#include <rseevents.h>
#include <rseexception.h>
#include <svxapp.h>
#include <svxdocutil.h>

#include "apiresult.h"
#include "qzapplicationbase.h"
#include "qzmodelingevents.h"

namespace {

// Between calls g_observer is non-null exactly while g_uses is above zero; the acquire and release
// functions below keep the two in step.
CQzFineGrainedEventsObserver* g_observer = nullptr;
long g_uses = 0;

// The member is a template argument, not a run-time value, so each handler is a distinct plain
// function whose address can stand in the constexpr table.
template <bool (CQzFineGrainedEventsObserver::*Method)(const RSeEvent&)>
constexpr RSeEventHandler Handler() {
  return &RSeMemberHandler<CQzFineGrainedEventsObserver, Method>;
}

using O = CQzFineGrainedEventsObserver;
// One handler serves all the occurrence ids; it reads the id back from the event to choose the
// context entry.
constexpr RSeEventHandler kOccurrence = Handler<&O::OnOccurrenceChangeEvent>();

// 0x0600101E is not an occurrence change the families report.
constexpr RSeEventMapEntry kEntries[] = {
    {0, Handler<&O::OnEntityEvent0>()},
    {1, Handler<&O::OnEntityEvent1>()},
    {2, Handler<&O::OnEntityEvent2>()},
    {3, Handler<&O::OnEntityEvent3>()},
    {4, Handler<&O::OnEntityEvent4>()},
    {5, Handler<&O::OnEntityEvent5>()},
    {6, Handler<&O::OnComponentComputeEvent>()},
    {7, Handler<&O::OnEntityEvent7>()},
    {8, Handler<&O::OnEntityEvent8>()},
    {0x400, Handler<&O::OnLWGDocEvent>()},
    {0x401, Handler<&O::OnLWGDocEvent>()},
    {0x06001007, kOccurrence}, {0x06001008, kOccurrence}, {0x06001009, kOccurrence}, {0x0600100A, kOccurrence},
    {0x0600100B, kOccurrence}, {0x0600100C, kOccurrence}, {0x0600100D, kOccurrence}, {0x0600100E, kOccurrence},
    {0x0600100F, kOccurrence}, {0x06001010, kOccurrence}, {0x06001011, kOccurrence}, {0x06001012, kOccurrence},
    {0x06001013, kOccurrence}, {0x06001014, kOccurrence}, {0x06001015, kOccurrence}, {0x06001016, kOccurrence},
    {0x06001017, kOccurrence}, {0x06001018, kOccurrence}, {0x06001019, kOccurrence}, {0x0600101A, kOccurrence},
    {0x0600101B, kOccurrence}, {0x0600101C, kOccurrence}, {0x0600101D, kOccurrence}, {0x0600101F, kOccurrence},
    {0x06001020, kOccurrence},
    {0, nullptr}};
// 9 entity ids (0 to 8), 2 document ids and 25 occurrence ids make 36, and the end entry makes 37.
// The end entry also carries id 0, so its null handler is what tells it from the first entry.
// Change the number whenever an entry is added or removed.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == 37, "36 events and the end");
const RSeEventMap kMap = {&RSeObjectObserverM::BaseMap, kEntries};

}  // namespace

const RSeEventMap* CQzFineGrainedEventsObserver::GetEventMap() const { return &kMap; }

namespace {

using QzModelingEventCodes::MapAssemblyEventCode;
using QzModelingEventCodes::MapPartChangeEventCode;
using QzModelingEventCodes::MapPartEventCode;
using QzModelingEventCodes::MapSketchEventCode;

// Compared both with GetDocumentType of a scene document and with GetDocumentKind of an
// IFxDocument, so the two numberings have to agree on these values.
constexpr int kPartDocument = 1, kAssemblyDocument = 2, kDrawingDocument = 4;

// Goes from the entity to its database and from there to the document; a null entity gives null.
FWxSceneDoc* DocumentOfEntity(const RSeObject* entity) {
  return entity ? SVxDocUtil::DocumentOf(RSe::DatabaseOf(entity)) : nullptr;
}

// The change context of the entity's document; null without document.
FWxDocChangeContext* ChangeContextOf(const RSeObject* entity) {
  FWxSceneDoc* document = DocumentOfEntity(entity);
  // The manager is asked for only when the application object exists, so the result is also null
  // without an application or a manager. FireAndQueueTo passes such a null on, whereas the
  // assembly solve and the occurrence change give up on it.
  FWxFileAccessEventsMgr* manager = document && SVxApp::Get() ? SVxApp::GetFileAccessEventsMgr() : nullptr;
  return manager ? manager->GetDocChangeCtxt(document, 0) : nullptr;
}

// 0 stands for no document and matches none of the three document constants, so callers fall into
// their default case.
int DocumentTypeOf(const RSeObject* entity) {
  FWxSceneDoc* document = DocumentOfEntity(entity);
  return document ? document->GetDocumentType() : 0;
}

// Converts a concrete event object to the face the routing code works with, keeping null as null,
// so callers need a single null test after it.
template <class Family>
_IQzFireObjectEvent* FireFace(Family* family) {
  return family ? static_cast<_IQzFireObjectEvent*>(family) : nullptr;
}

}  // namespace

// Gives null for an event of another class and for one without an entity. Handlers that go through
// it can therefore use Entity() without testing it.
const RDxEntityEvent* CQzFineGrainedEventsObserver::EntityEventOf(const RSeEvent& event) {
  const auto* entity = dynamic_cast<const RDxEntityEvent*>(&event);
  return entity && entity->Entity() ? entity : nullptr;
}

// Chooses by the document's type alone. Sketch events are not among the results; callers recognise
// sketch types by their code and go to the sketch events object themselves.
_IQzFireObjectEvent* CQzFineGrainedEventsObserver::FindEventsObjectForEntity(const RSeObject* entity) const {
  if (!entity || !m_application || !DocumentOfEntity(entity)) return nullptr;
  switch (DocumentTypeOf(entity)) {
    case kPartDocument: return FireFace(m_application->GetModelingEvents());
    case kAssemblyDocument: return FireFace(m_application->GetAssemblyEvents());
    case kDrawingDocument: return FireFace(m_application->GetDrawingEvents());
    default: return nullptr;
  }
}

// Moves the records rather than copying them: the event's list is emptied at the end, so a second
// transfer of the same event brings none. With a null family the records stay in the event. Call
// it before the fire or queue call that should carry the records.
void CQzFineGrainedEventsObserver::TransferEditRecords(const RDxEntityEvent& event, _IQzFireObjectEvent* family) {
  if (!family) return;
  family->BeginEditRecords(true);
  for (FBxObjectEditRecord* record : event.EditRecords()) family->AddEditRecord(record);
  // SetEditPaths is reached through the concrete class, so an event object of another class gets
  // the records without the paths.
  if (auto* fire = dynamic_cast<CQzFireObjectEvent*>(family)) fire->SetEditPaths(event.Paths());
  family->EndEditRecords();
  event.EditRecords().clear();
}

// The same type code can be a modeling code in one document and not in another. A drawing accepts
// 0x03004400 alone, while parts and assemblies use the shared list of modeling types. A missing
// segment, a segment outside the editable model or a missing document gives false, and callers
// then go on to the sketch and document tests.
bool CQzFineGrainedEventsObserver::IsModelingEventCode(RSeSegment* segment, LONG type) {
  if (!segment || segment->IsOutsideEditableModel()) return false;
  IFxDocument* document = FWx::InterfaceSet(SVxDocUtil::DocumentOf(segment->Database()), UTxGuidForIFxDocument);
  if (!document) return false;
  switch (document->GetDocumentKind()) {
    case kDrawingDocument: return type == 0x03004400;
    case kPartDocument:
    case kAssemblyDocument: return QzModelingEventCodes::IsModelingEventType(type);
    default: return false;
  }
}

// Unlike the modeling test, this one depends on the code alone, not on segment or document.
bool CQzFineGrainedEventsObserver::IsSketchEventCode(LONG type) { return QzModelingEventCodes::IsSketchEventType(type); }

// Handles one side of an entity event: with pre set it fires the before event at once, otherwise
// it queues the after event. Both sides test in the same order, modeling codes, then sketch codes,
// then the part or assembly maps, and the first match decides the family.
bool CQzFineGrainedEventsObserver::RouteEntityEvent(const RSeEvent& raised, bool pre) {
  const RDxEntityEvent* event = EntityEventOf(raised);
  if (!event || !m_application) return false;
  RSeSegment* segment = event->Segment();
  // May be null; it is passed on to the family as it is.
  FWxDocChangeContext* context = ChangeContextOf(event->Entity());
  // The families answer through it; the router does not look.
  HandlingCodeEnum code = kEventNotHandled;
  if (pre) {
    const LONG type = event->ObjectType();
    _IQzFireObjectEvent* family = nullptr;
    if (IsModelingEventCode(segment, type)) {
      family = FireFace(m_application->GetModelingEvents());
    } else if (!IsSketchEventCode(type)) {
      family = FindEventsObjectForEntity(event->Entity());
      // The map functions return 0 for a type without an event, so here they act as a filter. A
      // part keeps its family only for a type in the part map, an assembly only for one in the
      // assembly map. A drawing (4) meets neither condition and ends with a null family.
      const int document = DocumentTypeOf(event->Entity());
      if (!(document == kPartDocument && MapPartEventCode(type)) &&
          !(document == kAssemblyDocument && MapAssemblyEventCode(type)))
        family = nullptr;
    } else {
      family = FireFace(m_application->GetSketchEvents());
    }
    // Leaving before the transfer keeps the edit records in the event when nobody is going to
    // receive them.
    if (!family) return false;
    TransferEditRecords(*event, family);
    family->FireBeforeEvent(segment, type, context, &code);
    return false;
  }
  // The after side reports the target object, so the type is read from that object and not from
  // the event as on the before side. Without a target there is nothing to queue.
  const FBxPathedObject& target = event->GetTarget();
  if (target.IsEmpty()) return false;
  const LONG type = FBxObject::Type(target);
  if (IsModelingEventCode(segment, type)) {
    _IQzFireObjectEvent* modeling = FireFace(m_application->GetModelingEvents());
    // The part map supplies the id here whatever the document is, since the modeling test has
    // already accepted the type. An id of 0 means there is no event to queue.
    if (const DISPID dispid = MapPartEventCode(type); modeling && dispid)
      modeling->QueueAfterEvent(dispid, context, target, nullptr);
  } else if (!IsSketchEventCode(type)) {
    _IQzFireObjectEvent* family = FindEventsObjectForEntity(event->Entity());
    const int document = DocumentTypeOf(event->Entity());
    // Other document types get 0 and stop at the test below, so drawings queue nothing on this
    // path.
    const DISPID dispid = document == kPartDocument       ? MapPartEventCode(type)
                          : document == kAssemblyDocument ? MapAssemblyEventCode(type)
                                                          : 0;
    if (!family || !dispid) return false;
    TransferEditRecords(*event, family);
    family->QueueAfterEvent(dispid, context, target, &code);
  } else {
    _IQzFireObjectEvent* sketch = FireFace(m_application->GetSketchEvents());
    if (const DISPID dispid = MapSketchEventCode(type); sketch && dispid)
      sketch->QueueAfterEvent(dispid, context, target, nullptr);
  }
  return false;
}

// Common last step of the handlers that fire and queue in one call. A null family or a dispid of 0
// ends it before the transfer, so callers may pass a map result unchecked and the edit records are
// not consumed for an event that is not fired.
void CQzFineGrainedEventsObserver::FireAndQueueTo(_IQzFireObjectEvent* family, LONG dispid,
                                                  const RDxEntityEvent& event, bool transfer) {
  if (!family || !dispid) return;
  if (transfer) TransferEditRecords(event, family);
  HandlingCodeEnum code = kEventNotHandled;
  family->FireAndQueueEvent(dispid, ChangeContextOf(event.Entity()), event.GetTarget(), &code);
}

// A single notification stands for both sides here, so the before event is fired first and the
// after event queued straight after it.
bool CQzFineGrainedEventsObserver::OnEntityEvent0(const RSeEvent& event) {
  RouteEntityEvent(event, true);
  RouteEntityEvent(event, false);
  return false;
}

// This id arrives separately for each side, and the event's own pre flag selects the side to run.
bool CQzFineGrainedEventsObserver::OnEntityEvent1(const RSeEvent& event) { return RouteEntityEvent(event, event.IsPre()); }

// Each family has one fixed event id here. The part and assembly maps only decide whether the type
// is reported at all; their result is not the id that is fired.
bool CQzFineGrainedEventsObserver::OnEntityEvent2(const RSeEvent& raised) {
  const RDxEntityEvent* event = EntityEventOf(raised);
  if (!event || !m_application || event->GetTarget().IsEmpty()) return false;
  const LONG type = event->ObjectType();
  if (IsModelingEventCode(event->Segment(), type)) {
    FireAndQueueTo(FireFace(m_application->GetModelingEvents()), 0x03012D11, *event, true);
  } else if (IsSketchEventCode(type)) {
    FireAndQueueTo(FireFace(m_application->GetSketchEvents()), 0x03012D1B, *event, true);
  } else {
    // Reached when the type is neither a modeling nor a sketch code. A part reports it through the
    // modeling events, an assembly through the assembly events with its own id, and other
    // documents report nothing.
    const int document = DocumentTypeOf(event->Entity());
    if (document == kPartDocument && MapPartEventCode(type))
      FireAndQueueTo(FireFace(m_application->GetModelingEvents()), 0x03012D11, *event, true);
    else if (document == kAssemblyDocument && MapAssemblyEventCode(type))
      FireAndQueueTo(FireFace(m_application->GetAssemblyEvents()), 0x06001008, *event, true);
  }
  return false;
}

// Reports changes, except while event lock 3 is held; the occurrence handler honours the same
// lock. Modeling ids come from the change map, where 0 makes FireAndQueueTo drop the event. Of the
// sketch types just two are reported, each with its own id.
bool CQzFineGrainedEventsObserver::OnEntityEvent3(const RSeEvent& raised) {
  const RDxEntityEvent* event = EntityEventOf(raised);
  if (!event || !m_application || event->GetTarget().IsEmpty() || RDxEntityEvent::GetEventLock(3).IsHeld())
    return false;
  const LONG type = event->ObjectType();
  if (IsModelingEventCode(event->Segment(), type)) {
    FireAndQueueTo(FireFace(m_application->GetModelingEvents()), MapPartChangeEventCode(type), *event, true);
  } else if (type == 0x05009700) {
    FireAndQueueTo(FireFace(m_application->GetSketchEvents()), 0x03012D17, *event, true);
  } else if (type == 0x0500C400) {
    FireAndQueueTo(FireFace(m_application->GetSketchEvents()), 0x03012D19, *event, true);
  }
  return false;
}

// Not one the families report.
bool CQzFineGrainedEventsObserver::OnEntityEvent4(const RSeEvent&) { return false; }

// Fires on the post side only and always at the sketch events, without looking at the type code.
// The edit records are not transferred and stay in the event.
bool CQzFineGrainedEventsObserver::OnEntityEvent5(const RSeEvent& raised) {
  const RDxEntityEvent* event = EntityEventOf(raised);
  if (!event || !m_application || !raised.IsPost() || event->GetTarget().IsEmpty()) return false;
  FireAndQueueTo(FireFace(m_application->GetSketchEvents()), 0x03012D1A, *event, false);
  return false;
}

bool CQzFineGrainedEventsObserver::OnEntityEvent7(const RSeEvent& event) { return FireModelingOnly(event, 0x03012D1F); }

bool CQzFineGrainedEventsObserver::OnEntityEvent8(const RSeEvent& event) { return FireModelingOnly(event, 0x03012D20); }

// Shared by events 7 and 8, which differ only in the id. A type that fails the modeling test is
// dropped, with no fallback to the document's family.
bool CQzFineGrainedEventsObserver::FireModelingOnly(const RSeEvent& raised, LONG dispid) {
  const RDxEntityEvent* event = EntityEventOf(raised);
  if (!event || !m_application || event->GetTarget().IsEmpty()) return false;
  if (IsModelingEventCode(event->Segment(), event->ObjectType()))
    FireAndQueueTo(FireFace(m_application->GetModelingEvents()), dispid, *event, true);
  return false;
}

// Finds the concrete assembly document behind the change context, gets its solver object and
// passes that to the assembly sinks. A missing argument, including a null change context, gives
// E_INVALIDARG; a document that is not an assembly gives E_FAIL.
HRESULT CQzFineGrainedEventsObserver::FireAssemblySolveEvent(CQzAssemblyEvents* assembly, FWxDocChangeContext* context,
                                                             ULONG solveContext, LONG timing) {
  if (!assembly) return E_INVALIDARG;
  if (!context) return E_INVALIDARG;
  FWxSceneDoc* scene = context->Document();
  IUnknown* outer = scene ? scene->GetControllingUnknown() : nullptr;
  ATL::CComPtr<AssemblyDocument> face;
  ATL::CComPtr<_IQzDocumentSupport> support;
  // Both interfaces are required before going on, although only the AssemblyDocument face is used
  // afterwards.
  if (!outer || FAILED(outer->QueryInterface(IID_AssemblyDocument, reinterpret_cast<void**>(&face))) || !face ||
      FAILED(outer->QueryInterface(IID__IQzDocumentSupport, reinterpret_cast<void**>(&support))) || !support)
    return E_FAIL;
  // The solver methods are called on the implementing class, so the interface is traced back to
  // its object; an object of another class is refused.
  auto* document = dynamic_cast<CQzAssyDocument*>(XUnknown::FromInterface(face));
  if (!document) return E_FAIL;
  ATL::CComPtr<NameValueMap> eventContext;
  QZ_RETURN_IF_FAILED(QzUtil::GetNameValueMap(&eventContext));
  ATL::CComPtr<IDispatch> solver;
  // The same name-value map goes to the solver request and then to the sinks, so an entry added by
  // the request is visible to the sinks.
  HRESULT hr = document->GetAssemblySolver(solveContext, eventContext, IID_IDispatch, reinterpret_cast<void**>(&solver));
  if (FAILED(hr)) return hr;
  assembly->FireAssemblySolverEventToSinks(solver, static_cast<EventTimingEnum>(timing), eventContext);
  // A before event leaves the solver with the document; any other timing releases it once the
  // sinks have returned. The order matters, because the sinks are given the solver.
  if (timing != kEventTimingBefore) document->ReleaseAssemblySolver();
  return S_OK;
}

bool CQzFineGrainedEventsObserver::OnComponentComputeEvent(const RSeEvent& raised) {
  // The cast accepts the null that EntityEventOf may return, so the single test of event below
  // covers a wrong class and a missing entity alike.
  const auto* event = dynamic_cast<const RDxComponentComputeEvent*>(EntityEventOf(raised));
  CQzAssemblyEvents* assembly = m_application ? m_application->GetAssemblyEvents() : nullptr;
  if (!event || !assembly || event->GetTarget().IsEmpty()) return false;
  TransferEditRecords(*event, assembly);
  // The result is dropped: a solver event that cannot be fired does not disturb the compute.
  FireAssemblySolveEvent(assembly, ChangeContextOf(event->Entity()), event->AssemblySolveContext(),
                         raised.IsPre() ? kEventTimingBefore : kEventTimingAfter);
  return false;
}

// Reports a lightweight-document event to the assembly sinks and lets them cancel it. Events whose
// document does not answer AssemblyDocument are ignored.
bool CQzFineGrainedEventsObserver::OnLWGDocEvent(const RSeEvent& raised) {
  const auto* event = dynamic_cast<const FWxLWGDocEvent*>(&raised);
  if (!event || (raised.Event() != FWxLWGDocEvent::kFirst && raised.Event() != FWxLWGDocEvent::kSecond)) return false;
  const bool pre = raised.IsPre();
  // Cancellation is tested first, so a cancelled event is reported as an abort on either side.
  const EventTimingEnum timing = event->IsCancelled() ? kEventTimingAbort : pre ? kEventTimingBefore : kEventTimingAfter;
  ATL::CComPtr<NameValueMap> context;
  if (FAILED(QzUtil::GetNameValueMap(&context)) || !context) return false;
  // An event without a document of its own is placed through its subject reference.
  FWxSceneDoc* scene = event->GetDocument() ? event->GetDocument() : SVxDocUtil::DocumentOf(event->GetSubjectReference());
  IUnknown* outer = scene ? scene->GetControllingUnknown() : nullptr;
  CQzAssemblyEvents* assembly = m_application ? m_application->GetAssemblyEvents() : nullptr;
  ATL::CComPtr<AssemblyDocument> face;
  ATL::CComPtr<Document> document;
  // The AssemblyDocument face serves only as proof of the document's kind; the sinks receive the
  // general Document interface.
  if (!outer || !assembly || FAILED(outer->QueryInterface(IID_AssemblyDocument, reinterpret_cast<void**>(&face))) ||
      !face || FAILED(outer->QueryInterface(IID_Document, reinterpret_cast<void**>(&document))))
    return false;
  HandlingCodeEnum code = kEventNotHandled;
  const LONG kind = raised.Event() == FWxLWGDocEvent::kSecond ? 0x19602 : 0x19603;
  assembly->FireLWGDocEventToSinks(document, kind, timing, context, &code);
  // A sink's cancel counts on the pre side only; on the post side the answer is ignored. The mark
  // is set on the event itself, where IsCancelled reads it.
  if (pre && code == kEventCanceled) event->SetCancelled(true);
  return false;
}

namespace {

// The occurrence a path names, through the document's assembly factory; false when it names none.
bool ResolveOccurrence(_IQzAsmPvtFactory* resolver, const UFRxPassiveOccPath& path, FBxPathedObject& occurrence) {
  // The instance ids are passed on in path order, since together they name one occurrence.
  std::vector<ULONG> ids;
  for (ULONG i = 0; i < path.InstanceIds(); ++i) ids.push_back(path.InstanceId(i));
  return SUCCEEDED(resolver->ResolveOccurrencePath(ids, occurrence));
}

// The event's 16 values as a matrix of the running Application's transient geometry.
bool MakeTransformation(const RSeOccurrenceChangeEvent& event, ATL::CComPtr<IDispatch>& matrix) {
  // Built in steps: transient geometry, its private factory, an empty matrix, then the event's
  // values. A failure at any step gives false, and the caller then drops the whole event rather
  // than fire it without its transformation.
  CQzApplicationBase* application = QzRunningApplicationBase();
  ATL::CComPtr<TransientGeometry> geometry;
  if (!application || FAILED(application->get_TransientGeometry(&geometry)) || !geometry) return false;
  ATL::CComPtr<_IQzTransientGeomPvtFactory> factory;
  if (FAILED(geometry->QueryInterface(IID__IQzTransientGeomPvtFactory, reinterpret_cast<void**>(&factory))) ||
      !factory)
    return false;
  ATL::CComPtr<_IQzMatrixData> data;
  if (FAILED(factory->CreateMatrix(IID__IQzMatrixData, reinterpret_cast<void**>(&data))) || !data ||
      FAILED(data->PutMatrixData(event.Transformation().data())))
    return false;
  return SUCCEEDED(data->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&matrix))) && matrix;
}

// Tells the occurrence handler which part of the event supplies the context value: the state as a
// boolean, the text, the representation key's name, the matrix or the parent occurrence.
enum class OccurrenceValue { None, Flag, Text, RepName, Matrix, Parent };

// Each id appears at most once in the table below, so an event matches no more than one row.
struct OccurrenceKey {
  LONG id;
  const wchar_t* key;
  OccurrenceValue value;
};

// The context entry of each id (ids without one fire with none).
constexpr OccurrenceKey kOccurrenceKeys[] = {
    {0x06001007, L"ActiveLevelOfDetailRepresentation", OccurrenceValue::RepName},
    {0x06001008, L"Name", OccurrenceValue::Text},
    {0x06001009, L"Transformation", OccurrenceValue::Matrix},
    {0x0600100A, L"HasBodyOverride", OccurrenceValue::Flag},
    {0x0600100B, L"Grounded", OccurrenceValue::Flag},
    {0x0600100C, L"Visible", OccurrenceValue::Flag},
    {0x0600100D, L"Adaptive", OccurrenceValue::Flag},
    {0x0600100E, L"Enabled", OccurrenceValue::Flag},
    {0x06001011, L"PositionalRepresentation.Override", OccurrenceValue::Text},
    {0x06001012, L"Flexible", OccurrenceValue::Flag},
    {0x06001015, L"DisplayMode", OccurrenceValue::Flag},
    {0x0600101A, L"Suppressed", OccurrenceValue::Flag},
    {0x0600101B, L"Replace", OccurrenceValue::Text},
    {0x0600101C, L"ActiveDesignViewRepresentation", OccurrenceValue::Text},
    {0x0600101D, L"ActivePositionalRepresentation", OccurrenceValue::Text},
    {0x0600101F, L"ParentOccurrence", OccurrenceValue::Parent},
    {0x06001020, L"Transparent", OccurrenceValue::Flag},
};

}  // namespace

// Reports an occurrence change once, on the pre side, and not while event lock 3 is held.
// Everything that can fail is resolved before BeginEditRecords, so an early return cannot leave
// the family with an open record set.
bool CQzFineGrainedEventsObserver::OnOccurrenceChangeEvent(const RSeEvent& raised) {
  const auto* event = dynamic_cast<const RSeOccurrenceChangeEvent*>(&raised);
  if (!event || RDxEntityEvent::GetEventLock(3).IsHeld() || !raised.IsPre() || !m_application) return false;
  FWxDocChangeContext* context = ChangeContextOf(event->Entity());
  FWxSceneDoc* scene = context ? context->Document() : nullptr;
  IUnknown* outer = scene ? scene->GetControllingUnknown() : nullptr;
  ATL::CComPtr<_IQzDocumentSupport> support;
  ATL::CComPtr<_IQzAsmPvtFactory> resolver;
  if (!outer || FAILED(outer->QueryInterface(IID__IQzDocumentSupport, reinterpret_cast<void**>(&support))) ||
      !support || FAILED(support->GetAsmPvtFactory(&resolver)) || !resolver)
    return false;
  FBxPathedObject occurrence, parent;
  if (!ResolveOccurrence(resolver, event->OccurrencePath(), occurrence)) return false;
  // An empty parent path is valid and leaves parent empty, which is reported as Nothing further
  // down. A path that is given but cannot be resolved drops the event.
  if (!event->ParentOccurrencePath().IsEmpty() && !ResolveOccurrence(resolver, event->ParentOccurrencePath(), parent))
    return false;
  ATL::CComPtr<IDispatch> matrix;
  // Only the transformation id needs a matrix, so a matrix failure cannot hold back other changes.
  if (raised.Event() == 0x06001009 && !MakeTransformation(*event, matrix)) return false;
  if (occurrence.IsEmpty()) return false;
  _IQzFireObjectEvent* family = FindEventsObjectForEntity(event->Entity());
  if (!family) return false;
  auto* fire = dynamic_cast<CQzFireObjectEvent*>(family);
  family->BeginEditRecords(true);
  // Without a matching row, as for 0x0600100F, the loop sets nothing and the event still fires.
  // The same happens when the family is not a CQzFireObjectEvent, because the context setters are
  // reached through that class.
  for (const OccurrenceKey& entry : kOccurrenceKeys) {
    if (entry.id != raised.Event() || !fire) continue;
    VARIANT value;
    VariantInit(&value);
    switch (entry.value) {
      case OccurrenceValue::Flag:
        value.vt = VT_BOOL;
        // State 3 is reported as true and any other state as false.
        value.boolVal = event->State() == 3 ? VARIANT_TRUE : VARIANT_FALSE;
        fire->SetContextValue(entry.key, value);
        break;
      case OccurrenceValue::Text: fire->SetContextString(entry.key, event->Text()); break;
      case OccurrenceValue::RepName:
        fire->SetContextString(entry.key, event->RepKey().Name());
        // The representation name goes in twice, under the row's key and under the model state
        // key.
        fire->SetContextString(L"ActiveModelState", event->RepKey().Name());
        break;
      case OccurrenceValue::Matrix:
        value.vt = VT_DISPATCH;
        // The variant borrows the pointer and is not cleared here; matrix keeps the reference and
        // releases it on return. A VariantClear would release it once too often.
        value.pdispVal = matrix;
        fire->SetContextValue(entry.key, value);
        break;
      case OccurrenceValue::Parent:
        // No parent occurrence is Nothing under the key.
        if (parent.IsEmpty()) {
          value.vt = VT_DISPATCH;
          value.pdispVal = nullptr;
          fire->SetContextValue(entry.key, value);
        } else {
          family->SetContextObject(entry.key, parent);
        }
        break;
      case OccurrenceValue::None: break;
    }
  }
  family->EndEditRecords();
  HandlingCodeEnum code = kEventNotHandled;
  // Every occurrence id fires as 0x06001005. Sinks tell the changes apart by the context key, for
  // example "Visible" for 0x0600100C.
  family->FireAndQueueEvent(0x06001005, context, occurrence, &code);
  return false;
}

// Occurrence events are pointed at the entity events' subject only after the registration
// succeeded, so a failure leaves that setting untouched and the caller still owns the observer.
bool RegisterFineGrainedEventsObserver(CQzFineGrainedEventsObserver* observer) {
  RSeSubject* subject = RDxEntityEvent::GetSubject();
  if (!observer ||
      !RSeNotifier::NotifyOnEventTo(subject, CQzFineGrainedEventsObserver::kObservedSet, observer, 1, 2, nullptr))
    return false;
  RSeOccurrenceChangeEvent::SetOccEventsSubject(subject);
  return true;
}

// Undoes both steps of the registration. It has to run before the observer is deleted, or the
// notifier would keep a pointer to a dead object.
void UnregisterFineGrainedEventsObserver(CQzFineGrainedEventsObserver* observer) {
  RSeNotifier::EraseObserverOf(RDxEntityEvent::GetSubject(), observer, nullptr);
  RSeOccurrenceChangeEvent::SetOccEventsSubject(nullptr);
}

// Only the call that creates the observer uses application; later calls share the existing one and
// just add a use. A failed call adds no use, so it must not be paired with a release.
bool AcquireFineGrainedEventsObserver(CQzApplicationBase* application) {
  if (!g_observer) {
    RSe::TransientSegment(0);
    auto* made = new CQzFineGrainedEventsObserver(application);
    if (!RegisterFineGrainedEventsObserver(made)) {
      delete made;
      return false;
    }
    g_observer = made;
  }
  ++g_uses;
  return true;
}

// A release without a matching acquire is ignored. On the last one the global is cleared before
// unregistering, so the shared accessor no longer returns an observer that is about to be deleted.
void ReleaseFineGrainedEventsObserver() {
  if (g_uses <= 0) return;
  if (--g_uses > 0) return;
  CQzFineGrainedEventsObserver* observer = g_observer;
  g_observer = nullptr;
  UnregisterFineGrainedEventsObserver(observer);
  delete observer;
}

// Cuts the link without ending any use: the observer stays registered and counted, but its
// handlers find no application and return. The call is ignored when the observer belongs to
// another application.
void ForgetFineGrainedEventsApplication(CQzApplicationBase* application) {
  if (g_observer && g_observer->Application() == application) g_observer->ClearApplication();
}

// Null before the first successful acquire and after the last release. It adds no use, so the
// pointer is good only while somebody holds one.
CQzFineGrainedEventsObserver* SharedFineGrainedEventsObserver() { return g_observer; }
long FineGrainedEventsObserverUses() { return g_uses; }
