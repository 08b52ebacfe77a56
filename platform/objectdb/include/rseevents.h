// Event classes of the object database. Each is raised on its class's subject (set by the
// Set...Subject setter; null: nobody hears it) in the application set index 30.
#pragma once

#include <windows.h>

#include <string>

#include "rsenotifier.h"

class RSeDatabase;
class RSeObject;
class UFRxRep;

// The references of a database changed: 0x1002 (before the change is known) and 0x1004.
class RSeDbRefChangedEvent : public RSeEvent {
 public:
  static constexpr LONG kRefsChanging = 0x1002;
  static constexpr LONG kRefsChanged = 0x1004;

  // Heard on the application-events subject and, after it, on the database itself.
  RSeDbRefChangedEvent(LONG number, RSeDatabase* database);
  RSeDatabase* Database() const { return m_database; }
  RSeSubject* AlsoSubjectRef() const override;
  std::string Describe() const override;

  static void SetAppEventsSubject(RSeSubject* subject);
  static RSeSubject* AppEventsSubject();

 private:
  RSeDatabase* m_database;
};

// A level-of-detail representation changed: 0x1111 to 0x1118, with the representation and its id.
class RSeLODRepChangeEvent : public RSeEvent {
 public:
  static constexpr LONG kFirst = 0x1111;
  static constexpr LONG kLast = 0x1118;

  RSeLODRepChangeEvent(LONG number, UFRxRep* rep, ULONG repId);
  UFRxRep* Rep() const { return m_rep; }
  ULONG RepId() const { return m_repId; }
  std::string Describe() const override;

  static void SetRepEventsSubject(RSeSubject* subject);
  static RSeSubject* RepEventsSubject();

 private:
  UFRxRep* m_rep;
  ULONG m_repId;
};

// An explicit migration of a database's objects: 0x6001104, with the two objects it concerns.
class RSeExplicitMigrateEvent : public RSeEvent {
 public:
  static constexpr LONG kMigrate = 0x6001104;

  RSeExplicitMigrateEvent(RSeObject* first, RSeObject* second, RSeDatabase* database);
  RSeObject* First() const { return m_first; }
  RSeObject* Second() const { return m_second; }
  RSeDatabase* Database() const { return m_database; }
  std::string Describe() const override;

  static void Subject(RSeSubject* subject);
  static RSeSubject* CurrentSubject();

 private:
  RSeObject* m_first;
  RSeObject* m_second;
  RSeDatabase* m_database;
};

// Occurrence changes of assemblies. The fields come with the events that read them; the subject
// setter is here now.
class RSeOccurrenceChangeEvent : public RSeEvent {
 public:
  explicit RSeOccurrenceChangeEvent(LONG number);
  std::string Describe() const override;

  static void SetOccEventsSubject(RSeSubject* subject);
  static RSeSubject* OccEventsSubject();
};
