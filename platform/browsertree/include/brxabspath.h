// A browser path: an arrangement and its entries from the top down; and the context of entry
// queries (the path a pane shows an entry under).
#pragma once

#include <vector>

class BRxArrangement;
class BRxEntry;

class BRxAbsPath {
 public:
  BRxAbsPath() = default;
  explicit BRxAbsPath(BRxArrangement* arrangement, std::vector<BRxEntry*> entries = {})
      : m_arrangement(arrangement), m_entries(std::move(entries)) {}

  BRxArrangement* Arrangement() const { return m_arrangement; }
  void SetArrangement(BRxArrangement* arrangement) { m_arrangement = arrangement; }
  const std::vector<BRxEntry*>& Entries() const { return m_entries; }

  void Push(BRxEntry* entry) { m_entries.push_back(entry); }
  void Pop() {
    if (!m_entries.empty()) m_entries.pop_back();
  }
  // The last entry; null for an empty path.
  BRxEntry* Entry() const { return m_entries.empty() ? nullptr : m_entries.back(); }
  bool IsEmpty() const { return m_entries.empty(); }
  // True when this path is a proper start of other (same arrangement, fewer entries, same ones).
  bool IsOnlyStartOf(const BRxAbsPath& other) const;
  bool operator==(const BRxAbsPath&) const = default;

 private:
  BRxArrangement* m_arrangement = nullptr;
  std::vector<BRxEntry*> m_entries;
};

class BRxContext {
 public:
  BRxContext() = default;
  explicit BRxContext(BRxAbsPath path) : m_path(std::move(path)) {}
  const BRxAbsPath& Path() const { return m_path; }

 private:
  BRxAbsPath m_path;
};
