// An entity event of the document kernel: raised through RSeNotifier on one process-wide subject
// (GetSubject) with the event's number as its set index. Number 2: a model object is deleted,
// raised before and after for each object a model-data delete request removes, inside that
// change's document change context.
#pragma once

#include <rsenotifier.h>

#include <string>

#include "fbxpathedobject.h"

class RSeDatabase;
class RSeObject;

class RDxEntityEvent : public RSeEvent {
 public:
  static constexpr LONG kDeleted = 2;

  // entity: the kernel entity (null for a model-data object); target: the object as a pathed object.
  RDxEntityEvent(LONG number, RSeObject* entity, RSeDatabase* database, FBxPathedObject target)
      : RSeEvent(number, GetSubject(), number), m_entity(entity), m_database(database), m_target(std::move(target)) {}

  RSeObject* Entity() const { return m_entity; }
  RSeDatabase* Database() const { return m_database; }
  const FBxPathedObject& GetTarget() const { return m_target; }

  std::string Describe() const override { return "RDxEntityEvent " + std::to_string(Event()); }

  // The subject every entity event is raised on.
  static RSeSubject* GetSubject();

 private:
  RSeObject* m_entity;
  RSeDatabase* m_database;
  FBxPathedObject m_target;
};
