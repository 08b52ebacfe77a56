// A transaction of the object database, as RSeTxnMgr keeps it.
//
// Only the transaction manager makes, changes and destroys these; callers read them. A pointer
// is valid until the next operation of RSeTxnMgr that may drop transactions; callers that keep a
// transaction across calls keep its id and ask RSeTxnMgr::GetTxn again.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class RSeDatabase;

namespace RSeInternal {
class TxnManager;
}

class RSeTxn {
 public:
  // Kinds: an unbound transaction, one identified with a database, a check point.
  static constexpr int kKindUnbound = 0;
  static constexpr int kKindIdentified = 1;
  static constexpr int kKindCheckPoint = 2;

  RSeTxn(const RSeTxn&) = delete;
  RSeTxn& operator=(const RSeTxn&) = delete;

  // Named for the positions the callers know them by: 1 Name, 2 Database, 4 Id, 5 IsIdentified,
  // 6 IsCheckPoint, 7 Parent, 8 IsReportable, 9 Kind.
  const std::wstring& Name() const { return m_name; }
  // The database this transaction is bound to; null for an unbound one and for the root.
  RSeDatabase* Database() const { return m_database; }
  ULONG Id() const { return m_id; }
  bool IsIdentified() const { return m_identified; }
  bool IsCheckPoint() const { return m_kind == kKindCheckPoint; }
  // The transaction this one was started (or set, for a check point) in; null for the root.
  RSeTxn* Parent() const { return m_parent; }
  // Whether its events may be reported to clients: every transaction but the root, unless a test
  // marked it (RSeTxnMgr::SetTxnReportable).
  bool IsReportable() const { return m_reportable; }
  int Kind() const { return m_kind; }

 private:
  friend class RSeInternal::TxnManager;

  // One value written: the key's value before and after (nullopt: the key had no value).
  struct Change {
    RSeDatabase* database;
    std::wstring key;
    std::optional<std::wstring> before;
    std::optional<std::wstring> after;
    uint64_t time;
  };

  RSeTxn(ULONG id, RSeTxn* parent, RSeDatabase* database, std::wstring name, int kind, uint64_t time)
      : m_id(id), m_parent(parent), m_database(database), m_name(std::move(name)), m_kind(kind),
        m_identified(kind == kKindIdentified), m_created(time) {}
  ~RSeTxn() = default;

  ULONG m_id;
  RSeTxn* m_parent;
  RSeDatabase* m_database;
  std::wstring m_name;
  int m_kind;
  bool m_identified;
  bool m_reportable = true;
  bool m_open = false;
  uint64_t m_created;        // manager clock when started or set
  uint64_t m_completed = 0;  // manager clock when it last joined the completed list
  std::vector<RSeTxn*> m_children;  // started or set in this one, oldest first
  std::vector<RSeTxn*> m_merged;    // completed transactions folded into this one, oldest first
  std::vector<Change> m_changes;    // oldest first
};
