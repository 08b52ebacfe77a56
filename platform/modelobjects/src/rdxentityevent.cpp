/*
 * Builds entity events and raises them through one subject that they share. A recompute is raised
 * around an action that does no work of its own, while a creation is raised once, and only when
 * the object's document has a change context. Edit records added to an event belong to it and are
 * freed with it.
 */
#include "rdxentityevent.h"

#include <map>

#include "fbxmodel.h"
#include "fwxfileaccesseventsmgr.h"
#include "qzcontrol.h"
#include "rsedatabase.h"
#include "svxdocutil.h"

namespace {
// A subject made for the entity events alone.
class EntityEventsSubject : public RSeSubject {};
}  // namespace

// The number goes to the base twice: as the event's own number, and in the place where the style
// and unpredicted-change events pass kApplicationSetIndex.
RDxEntityEvent::RDxEntityEvent(LONG number, RSeObject* entity, RSeDatabase* database, FBxPathedObject target)
    : RSeEvent(number, GetSubject(), number), m_entity(entity), m_database(database), m_target(std::move(target)) {
  if (m_database) SetSegment(m_database->Segment());
}

RDxEntityEvent::~RDxEntityEvent() {
  for (FBxObjectEditRecord* record : m_records) delete record;
}

// Never destroyed: subscriptions may outlive static destruction's order.
RSeSubject* RDxEntityEvent::GetSubject() {
  static EntityEventsSubject* const subject = new EntityEventsSubject();
  return subject;
}

// The first request for a kind creates its lock. Map nodes do not move, so a returned reference
// stays good when later kinds are added.
RDxEventLock& RDxEntityEvent::GetEventLock(int kind) {
  static auto* locks = new std::map<int, RDxEventLock>;
  return (*locks)[kind];
}

bool RDxEntityEvents::RecomputeComponent(RSeObject* component, ULONG solveContext) {
  RSeDatabase* database = RSe::DatabaseOf(component);
  if (!database) return false;
  QzControl::Log("framework", "RecomputeComponent " + std::to_string(solveContext));
  RDxComponentComputeEvent event(component, database, FBxPathedObject(database, component->RefId()), solveContext);
  if (const auto* object = dynamic_cast<const RDxObject*>(component)) event.SetObjectType(object->ObjectType());
  return RaiseAround(event, [] { return true; });
}

// A null database, a database without a document or a missing manager all count as no change.
bool RDxEntityEvents::InChangeOn(RSeDatabase* database) {
  FWxSceneDoc* document = database ? SVxDocUtil::DocumentOf(database) : nullptr;
  FWxFileAccessEventsMgr* manager = document ? GetFileAccessEventsMgr() : nullptr;
  return manager && manager->GetDocChangeCtxt(document, 0);
}

// A null object still gives an event, with a null database, an empty target and no object type
// set.
std::unique_ptr<RDxEntityEvent> RDxEntityEvents::About(LONG number, const RDxObject* object) {
  RSeDatabase* database = object ? object->Database() : nullptr;
  FBxPathedObject target = object ? FBxPathedObject(RDxFBxObject(object)) : FBxPathedObject();
  auto event = std::make_unique<RDxEntityEvent>(number, const_cast<RDxObject*>(object), database, std::move(target));
  // No paths: a model object here is edited in no sketch or occurrence of another.
  if (object) event->SetObjectType(static_cast<LONG>(object->ObjectType()));
  return event;
}

void RDxEntityEvents::RaiseCreated(const RDxObject* object) {
  if (!object || !InChangeOn(object->Database())) return;
  std::unique_ptr<RDxEntityEvent> created = About(RDxEntityEvent::kCreated, object);
  if (!object->Name().empty()) created->AddEditRecord(std::make_unique<FBxObjectEditRecord>(L"Name", object->Name()));
  // Once: its listeners take the one raise as both halves.
  RSeNotifier::NotifyOf(*created, RSeNotifier::kBeforeMask);
}
