// Event classes of the object database. Each is raised on its class's subject (set by the
// Set...Subject setter; null: nobody hears it) in the application set index 30.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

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

// An occurrence path as the database passes it: the instance ids from the top assembly down.
class UFRxPassiveOccPath {
 public:
  UFRxPassiveOccPath() = default;
  explicit UFRxPassiveOccPath(std::vector<ULONG> ids) : m_ids(std::move(ids)) {}
  ULONG InstanceIds() const { return static_cast<ULONG>(m_ids.size()); }
  // 0 for an index outside the path.
  ULONG InstanceId(ULONG index) const { return index < m_ids.size() ? m_ids[index] : 0; }
  bool IsEmpty() const { return m_ids.empty(); }

 private:
  std::vector<ULONG> m_ids;
};

// The key of a representation: its name.
class UFRxRepKey {
 public:
  UFRxRepKey() = default;
  explicit UFRxRepKey(std::wstring name) : m_name(std::move(name)) {}
  const std::wstring& Name() const { return m_name; }

 private:
  std::wstring m_name;
};

// A property of an assembly occurrence changed: 0x06001007 to 0x06001020, the number naming the
// property. It carries the entity (a database object of the assembly), the occurrence's path and
// its parent's (possibly empty), a representation key, a transformation of 16 values row by row, a
// state and a text; which of them mean anything depends on the number. Raised on the
// occurrence-event subject (tests stand in for the database).
class RSeOccurrenceChangeEvent : public RSeEvent {
 public:
  explicit RSeOccurrenceChangeEvent(LONG number, RSeObject* entity = nullptr);
  std::string Describe() const override;

  RSeObject* Entity() const { return m_entity; }
  const UFRxPassiveOccPath& OccurrencePath() const { return m_occurrence; }
  const UFRxPassiveOccPath& ParentOccurrencePath() const { return m_parent; }
  void SetPaths(UFRxPassiveOccPath occurrence, UFRxPassiveOccPath parent = {}) {
    m_occurrence = std::move(occurrence);
    m_parent = std::move(parent);
  }
  const UFRxRepKey& RepKey() const { return m_repKey; }
  void SetRepKey(UFRxRepKey key) { m_repKey = std::move(key); }
  const std::array<double, 16>& Transformation() const { return m_transformation; }
  void SetTransformation(const std::array<double, 16>& values) { m_transformation = values; }
  LONG State() const { return m_state; }
  void SetState(LONG state) { m_state = state; }
  const std::wstring& Text() const { return m_text; }
  void SetText(std::wstring text) { m_text = std::move(text); }

  static void SetOccEventsSubject(RSeSubject* subject);
  static RSeSubject* OccEventsSubject();

 private:
  RSeObject* m_entity;
  UFRxPassiveOccPath m_occurrence;
  UFRxPassiveOccPath m_parent;
  UFRxRepKey m_repKey;
  std::array<double, 16> m_transformation{};
  LONG m_state = 0;
  std::wstring m_text;
};
