// A model object together with the occurrence path through which it is reached.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

class RSeDatabase;

class FBxPathedObject {
 public:
  // Empty: no object, no path.
  FBxPathedObject() = default;
  FBxPathedObject(RSeDatabase* database, ULONG objectId, std::vector<ULONG> occurrencePath = {})
      : m_database(database), m_objectId(objectId), m_occurrencePath(std::move(occurrencePath)) {}

  bool IsEmpty() const { return m_database == nullptr; }
  RSeDatabase* Database() const { return m_database; }
  ULONG ObjectId() const { return m_objectId; }
  // Occurrence ids from the top document down to the object's own document.
  const std::vector<ULONG>& OccurrencePath() const { return m_occurrencePath; }

 private:
  RSeDatabase* m_database = nullptr;
  ULONG m_objectId = 0;
  std::vector<ULONG> m_occurrencePath;
};

class FBxObject {
 public:
  // The database holding the pathed object; null for an empty one.
  static RSeDatabase* Database(const FBxPathedObject& object);
};
