// A model object together with the occurrence path through which it is reached.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

class RSeDatabase;

// What the pathed object holds. Selections (UTxSelection::Generate) and API objects are chosen by it.
enum class FBxObjectKind {
  ModelObject,       // an object of the database's model
  IdentifiedObject,  // something known only by its id (a browser entry, a component definition)
};

class FBxPathedObject {
 public:
  // Empty: no object, no path.
  FBxPathedObject() = default;
  FBxPathedObject(RSeDatabase* database, ULONG objectId, std::vector<ULONG> occurrencePath = {},
                  FBxObjectKind kind = FBxObjectKind::ModelObject)
      : m_database(database), m_objectId(objectId), m_occurrencePath(std::move(occurrencePath)), m_kind(kind) {}

  bool IsEmpty() const { return m_database == nullptr; }
  RSeDatabase* Database() const { return m_database; }
  ULONG ObjectId() const { return m_objectId; }
  // Occurrence ids from the top document down to the object's own document.
  const std::vector<ULONG>& OccurrencePath() const { return m_occurrencePath; }
  FBxObjectKind Kind() const { return m_kind; }

  bool operator==(const FBxPathedObject&) const = default;

 private:
  RSeDatabase* m_database = nullptr;
  ULONG m_objectId = 0;
  std::vector<ULONG> m_occurrencePath;
  FBxObjectKind m_kind = FBxObjectKind::ModelObject;
};

class FBxObject {
 public:
  // The database holding the pathed object; null for an empty one.
  static RSeDatabase* Database(const FBxPathedObject& object);
};
