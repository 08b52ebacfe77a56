// A browser entry: a node of a document's browser, belonging to that document's database (or to
// none, for an entry not yet placed).
#pragma once

#include <string>
#include <utility>

#include "rseexception.h"

class RSeDatabase;

class BRxEntry {
 public:
  explicit BRxEntry(RSeDatabase* database = nullptr, std::wstring name = {})
      : m_database(database), m_name(std::move(name)) {}

  RSeDatabase* Database() const { return m_database; }
  const std::wstring& Name() const { return m_name; }

 private:
  RSeDatabase* m_database;
  std::wstring m_name;
};

inline RSeDatabase* RSe::DatabaseOf(const BRxEntry* entry) { return entry ? entry->Database() : nullptr; }
