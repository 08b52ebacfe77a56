#include "rdxentityevent.h"

#include <map>

#include "fbxmodel.h"
#include "qzcontrol.h"
#include "rsedatabase.h"

namespace {
// A subject made for the entity events alone.
class EntityEventsSubject : public RSeSubject {};
}  // namespace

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
