/*
 * Builds the notification events and keeps, for each event type, one process-wide slot naming the
 * subject it is sent through. A constructor reads its slot once and hands that subject to
 * RSeEvent, so a setter must run before the events it should affect are built; a later change does
 * not reach an existing event. The slots are function-local statics, created on first use. The
 * Describe texts end up in the notifier's log.
 */
#include "rseevents.h"

#include <cstdio>

#include "rsedatabase.h"

namespace {

// Writes the event number in hex after the name: number 26 gives "name 0x1A". Text beyond the
// buffer is cut, not overrun.
std::string Number(const char* name, LONG number) {
  char text[64];
  std::snprintf(text, sizeof text, "%s 0x%lX", name, static_cast<unsigned long>(number));
  return text;
}

RSeEventSubjectSlot& DbRefSlot() {
  static RSeEventSubjectSlot slot;
  return slot;
}
RSeEventSubjectSlot& LODRepSlot() {
  static RSeEventSubjectSlot slot;
  return slot;
}
RSeEventSubjectSlot& MigrateSlot() {
  static RSeEventSubjectSlot slot;
  return slot;
}
RSeEventSubjectSlot& OccurrenceSlot() {
  static RSeEventSubjectSlot slot;
  return slot;
}

}  // namespace

RSeDbRefChangedEvent::RSeDbRefChangedEvent(LONG number, RSeDatabase* database)
    : RSeEvent(number, AppEventsSubject(), RSeNotifier::kApplicationSetIndex), m_database(database) {}
// Naming the database as second subject lets RSeNotifier::NotifyOf also reach observers subscribed
// to that database.
RSeSubject* RSeDbRefChangedEvent::AlsoSubjectRef() const { return m_database; }
std::string RSeDbRefChangedEvent::Describe() const { return Number("RSeDbRefChangedEvent", Event()); }
void RSeDbRefChangedEvent::SetAppEventsSubject(RSeSubject* subject) { DbRefSlot().Set(subject); }
RSeSubject* RSeDbRefChangedEvent::AppEventsSubject() { return DbRefSlot().Get(); }

RSeLODRepChangeEvent::RSeLODRepChangeEvent(LONG number, UFRxRep* rep, ULONG repId)
    : RSeEvent(number, RepEventsSubject(), RSeNotifier::kApplicationSetIndex), m_rep(rep), m_repId(repId) {}
std::string RSeLODRepChangeEvent::Describe() const {
  return Number("RSeLODRepChangeEvent", Event()) + " rep=" + std::to_string(m_repId);
}
void RSeLODRepChangeEvent::SetRepEventsSubject(RSeSubject* subject) { LODRepSlot().Set(subject); }
RSeSubject* RSeLODRepChangeEvent::RepEventsSubject() { return LODRepSlot().Get(); }

// The event number is fixed to kMigrate here, while the other events take theirs from the caller.
RSeExplicitMigrateEvent::RSeExplicitMigrateEvent(RSeObject* first, RSeObject* second, RSeDatabase* database)
    : RSeEvent(kMigrate, CurrentSubject(), RSeNotifier::kApplicationSetIndex),
      m_first(first),
      m_second(second),
      m_database(database) {}
std::string RSeExplicitMigrateEvent::Describe() const { return Number("RSeExplicitMigrateEvent", Event()); }
void RSeExplicitMigrateEvent::Subject(RSeSubject* subject) { MigrateSlot().Set(subject); }
RSeSubject* RSeExplicitMigrateEvent::CurrentSubject() { return MigrateSlot().Get(); }

RSeOccurrenceChangeEvent::RSeOccurrenceChangeEvent(LONG number, RSeObject* entity)
    : RSeEvent(number, OccEventsSubject(), RSeNotifier::kApplicationSetIndex), m_entity(entity) {}
std::string RSeOccurrenceChangeEvent::Describe() const { return Number("RSeOccurrenceChangeEvent", Event()); }
void RSeOccurrenceChangeEvent::SetOccEventsSubject(RSeSubject* subject) { OccurrenceSlot().Set(subject); }
RSeSubject* RSeOccurrenceChangeEvent::OccEventsSubject() { return OccurrenceSlot().Get(); }
