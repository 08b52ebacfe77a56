// An entity event of the document kernel: raised through RSeNotifier on one process-wide subject
// (GetSubject) with the event's number as its set index, inside a change on the entity's database.
// Number 0: a model object is made inside a change on its database, raised once; 2: a model object
// is deleted, raised before and after for each object a model-data delete request removes; 3: a
// value of a model object changes inside a change, before and after. Each event carries its entity (the database object concerned), the segment of
// its database (RSeEvent::Segment), the object type of the before half, the edit records it owns
// until a listener takes them, the edited object's paths and the target object.
#pragma once

#include <rsenotifier.h>

#include <memory>
#include <string>
#include <vector>

#include "fbxobjecteditrecord.h"
#include "fbxpathedobject.h"

class RDxObject;
class RSeDatabase;
class RSeObject;

// A nesting lock by which the framework holds back entity events of one kind while it works.
class RDxEventLock {
 public:
  void Lock() { ++m_depth; }
  void Unlock() {
    if (m_depth > 0) --m_depth;
  }
  bool IsHeld() const { return m_depth > 0; }

  // Held while the scope lives.
  class Scope {
   public:
    explicit Scope(RDxEventLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~Scope() { m_lock.Unlock(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RDxEventLock& m_lock;
  };

 private:
  int m_depth = 0;
};

class RDxEntityEvent : public RSeEvent {
 public:
  static constexpr LONG kCreated = 0;
  static constexpr LONG kDeleted = 2;
  static constexpr LONG kValueChanged = 3;
  static constexpr LONG kComponentCompute = 6;

  // entity: the database object concerned (null when none is known); target: the object as a
  // pathed object. The segment is the database's.
  RDxEntityEvent(LONG number, RSeObject* entity, RSeDatabase* database, FBxPathedObject target);
  ~RDxEntityEvent() override;
  RDxEntityEvent(const RDxEntityEvent&) = delete;
  RDxEntityEvent& operator=(const RDxEntityEvent&) = delete;

  RSeObject* Entity() const { return m_entity; }
  RSeDatabase* Database() const { return m_database; }
  const FBxPathedObject& GetTarget() const { return m_target; }
  // The object type the before half announces.
  LONG ObjectType() const { return m_objectType; }
  void SetObjectType(LONG type) { m_objectType = type; }
  // The records the event owns; a listener that takes them over empties the list (it is the
  // event's to hand out, even to a listener holding the event as const).
  std::vector<FBxObjectEditRecord*>& EditRecords() const { return m_records; }
  size_t EditRecordCount() const { return m_records.size(); }
  void AddEditRecord(std::unique_ptr<FBxObjectEditRecord> record) { m_records.push_back(record.release()); }
  const std::vector<FBxPathedObject>& Paths() const { return m_paths; }
  void SetPaths(std::vector<FBxPathedObject> paths) { m_paths = std::move(paths); }

  std::string Describe() const override { return "RDxEntityEvent " + std::to_string(Event()); }

  // The subject every entity event is raised on.
  static RSeSubject* GetSubject();
  // The lock of entity events of a kind (3: value changes and occurrence changes), one per kind.
  static RDxEventLock& GetEventLock(int kind);

 private:
  RSeObject* m_entity;
  RSeDatabase* m_database;
  FBxPathedObject m_target;
  LONG m_objectType = 0;
  mutable std::vector<FBxObjectEditRecord*> m_records;
  std::vector<FBxPathedObject> m_paths;
};

// An assembly's component recompute (event 6): the solve context the assembly solver works in.
class RDxComponentComputeEvent : public RDxEntityEvent {
 public:
  RDxComponentComputeEvent(RSeObject* entity, RSeDatabase* database, FBxPathedObject target, ULONG solveContext)
      : RDxEntityEvent(kComponentCompute, entity, database, std::move(target)), m_solveContext(solveContext) {}
  ULONG AssemblySolveContext() const { return m_solveContext; }
  std::string Describe() const override { return "RDxComponentComputeEvent " + std::to_string(m_solveContext); }

 private:
  ULONG m_solveContext;
};

// The kernel's raises, for the framework operations and the tests that stand in for the kernel.
namespace RDxEntityEvents {
// Before, then after when the change went ahead (a before raise always; after only when body
// answers true).
template <class Body>
bool RaiseAround(const RDxEntityEvent& event, Body body) {
  RSeNotifier::NotifyOf(event, RSeNotifier::kBeforeMask);
  if (!body()) return false;
  RSeNotifier::NotifyOf(event, RSeNotifier::kAfterMask);
  return true;
}
// An assembly's component recompute: event 6 before and after about the component (a database
// object of the assembly), with the solve context (a framework call that tests make). False
// (nothing raised) for a null component or one without database.
bool RecomputeComponent(RSeObject* component, ULONG solveContext);
// Whether a change runs on the database: its document's change context is open.
bool InChangeOn(RSeDatabase* database);
// An event about a model object as the kernel makes it: the object as entity and target, its
// database's segment and its object type as the before half's; no paths (the stand-in's model
// objects are edited in no sketch or occurrence of another object).
std::unique_ptr<RDxEntityEvent> About(LONG number, const RDxObject* object);
// A model object made: event 0, raised once (its listeners take it as before and after), while a
// change runs on its database; with a name, one record "Name" holding it. Nothing otherwise.
void RaiseCreated(const RDxObject* object);
}  // namespace RDxEntityEvents
