// A kernel entity held in a document's database: what the lower layers pass when they hand a body
// to its document (the cross-layer utility's ForwardBodyToDocument).
#pragma once

class ENTITY;
class RSeDatabase;

class RSeAcisEntityWrapper {
 public:
  RSeAcisEntityWrapper(RSeDatabase* database, const ENTITY* entity) : m_database(database), m_entity(entity) {}
  // The database the entity lives in; null for none.
  RSeDatabase* Database() const { return m_database; }
  const ENTITY* GetEntity() const { return m_entity; }

 private:
  RSeDatabase* m_database;
  const ENTITY* m_entity;
};
