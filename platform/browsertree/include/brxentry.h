// A browser entry: a node of a document's browser, belonging to that document's database (or to
// none, for an entry not yet placed).
#pragma once

#include <string>
#include <utility>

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

namespace RSe {
// The database an entry belongs to; null for none.
inline RSeDatabase* DatabaseOf(const BRxEntry* entry) { return entry ? entry->Database() : nullptr; }
}  // namespace RSe
