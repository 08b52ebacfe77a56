/*
 * Keeps nested transactions over database values and uses their recorded changes to abort, undo
 * and redo. The RSeTxnMgr functions forward to one TxnManager. RSeDatabase::SetValue records old
 * and new values in the innermost open transaction; ending it passes the changes to its parent or,
 * for an identified transaction directly under the root, makes it a completed step. Undo and redo
 * move steps between two lists and write values through RSeDatabase::Restore, which records
 * nothing. Observers may refuse a start, end, undo or redo, but not an abort.
 */
#include "rsetxnmgr.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <utility>

#include "qzcontrol.h"
#include "qztext.h"
#include "rsedatabase.h"
#include "rsetxnobserver.h"

namespace RSeInternal {

using EId = RSeTxnMgr::EId;

// Owns the transactions. The root sits at the bottom of m_open and is never closed, so
// m_open.back() needs no empty check. An ended transaction hangs in its parent's children, in the
// completed or undone list, or in the merged list of another step; m_txns finds it by id in any of
// these places.
class TxnManager {
 public:
  // Never destroyed: databases and observers may outlive static destruction order.
  static TxnManager& Get() {
    static TxnManager* manager = new TxnManager;
    return *manager;
  }

  // Every public operation runs inside one: transactions dropped meanwhile are freed only when the
  // outermost operation returns, so a notification's transaction pointer stays valid for its call.
  class Op {
   public:
    Op() { ++Get().m_depth; }
    ~Op() {
      TxnManager& m = Get();
      // An operation called from an observer runs at depth 2 or more, so its end frees nothing;
      // the outer operation still uses its pointers.
      if (--m.m_depth == 0) m.Collect();
    }
    Op(const Op&) = delete;
    Op& operator=(const Op&) = delete;
  };

  // Marks an undo or redo under way for GetUndoRedoRange, from its admission to its return.
  class UndoRedoScope {
   public:
    UndoRedoScope(TxnManager& manager, const RSeTxn* step) : m_manager(manager), m_saved(manager.m_undoRedoStep) {
      manager.m_undoRedoStep = step->m_id;
    }
    // Restoring the saved id, not zero, keeps the range right for an outer undo when an observer
    // runs another one inside it.
    ~UndoRedoScope() { m_manager.m_undoRedoStep = m_saved; }
    UndoRedoScope(const UndoRedoScope&) = delete;
    UndoRedoScope& operator=(const UndoRedoScope&) = delete;

   private:
    TxnManager& m_manager;
    EId m_saved;
  };

  // An armed fault of "RSeTxnMgr.<op>": true and the refusal.
  static bool Injected(const char* op, UTxResult* result) {
    int32_t code = 0;
    if (!QzControl::ShouldFail(std::string("RSeTxnMgr.") + op, &code)) return false;
    if (result) *result = UTxResult(code ? code : E_FAIL);
    QzControl::Log("objectdb", std::string(op) + " failed (injected)");
    return true;
  }

  // Reserved ids are logged in hex and ordinary ones in decimal, which keeps them apart in the
  // log.
  static std::string IdText(EId id) {
    char text[16];
    if (id >= RSeTxnMgr::kFirstReservedId)
      std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(id));
    else
      std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(id));
    return text;
  }

  static UTxResult Refuse(const std::string& what, HRESULT status = E_FAIL) {
    QzControl::Log("objectdb", what + " refused");
    return UTxResult(status);
  }

  RSeTxn* Resolve(EId id) const {
    switch (id) {
      case RSeTxnMgr::kCurrentTxn:
        // With nothing started this is the root, whereas kInnermostStartedTxn gives null in that
        // case.
        return m_open.back();
      case RSeTxnMgr::kInnermostStartedTxn:
        return m_open.size() > 1 ? m_open.back() : nullptr;
      case RSeTxnMgr::kLastCompletedTxn:
        return m_completed.empty() ? nullptr : m_completed.front();
      case RSeTxnMgr::kAllOpenTxns:
        // Here and in Redo this id stands for the next step to redo. Abort and Abortable test for
        // it before calling Resolve and take it as the open transactions.
        return m_undone.empty() ? nullptr : m_undone.front();
      default:
        break;
    }
    if (id >= RSeTxnMgr::kFirstReservedId) return nullptr;
    auto it = m_txns.find(id);
    return it == m_txns.end() ? nullptr : it->second;
  }

  UTxResult Start(RSeDatabase* database, const std::wstring& name, EId* id) {
    if (!id) return Refuse("StartTxn", E_POINTER);
    *id = 0;
    UTxResult result;
    if (Injected("StartTxn", &result)) return result;
    // Ids count up and are not reused, so starting stops when they would run into the reserved
    // range.
    if (m_nextId >= RSeTxnMgr::kFirstReservedId) return Refuse("StartTxn");
    RSeTxn* parent = m_open.back();
    RSeTxn* txn = new RSeTxn(m_nextId++, parent, database, name,
                             database ? RSeTxn::kKindIdentified : RSeTxn::kKindUnbound, Tick());
    // Observers see the new transaction before it is entered in m_txns or m_open, so a refusal has
    // nothing to take back there.
    result = NotifyPre([txn](RSeTxnObserver* o) { return o->OnPreStart(txn); });
    // An observer that started or ended a transaction itself has changed the innermost one, and
    // the new transaction would hang under the wrong parent.
    if (result.IsSuccess() && m_open.back() != parent) result = UTxResult(E_FAIL);
    if (result.IsFailure()) {
      // Not deleted at once: its id is still read below, and an outer operation may be running.
      // Its number stays used up.
      m_graveyard.push_back(txn);
      return Refuse("StartTxn " + IdText(txn->m_id), result.Status());
    }
    txn->m_open = true;
    m_txns[txn->m_id] = txn;
    parent->m_children.push_back(txn);
    m_open.push_back(txn);
    *id = txn->m_id;
    QzControl::Log("objectdb", "StartTxn " + IdText(txn->m_id) + " in " + IdText(parent->m_id) + " \"" +
                                   QzText::ToUtf8(name) + "\"" + (database ? " identified" : " unbound"));
    return UTxResult::Success();
  }

  UTxResult Identify(RSeDatabase* database, const std::wstring& name) {
    UTxResult result;
    if (Injected("IdentifyCurrentTxn", &result)) return result;
    if (!database) return Refuse("IdentifyCurrentTxn", E_INVALIDARG);
    RSeTxn* txn = m_open.back();
    // The root cannot be identified, and a transaction can be identified once only. Doing so
    // before the end is what lets End turn an unbound transaction under the root into an undoable
    // step.
    if (txn == m_root || txn->m_identified) return Refuse("IdentifyCurrentTxn " + IdText(txn->m_id));
    txn->m_database = database;
    txn->m_name = name;
    txn->m_identified = true;
    txn->m_kind = RSeTxn::kKindIdentified;
    QzControl::Log("objectdb", "IdentifyCurrentTxn " + IdText(txn->m_id) + " \"" + QzText::ToUtf8(name) + "\"");
    return UTxResult::Success();
  }

  UTxResult CheckPoint(EId* id) {
    if (!id) return Refuse("CheckPointTxn", E_POINTER);
    *id = 0;
    UTxResult result;
    if (Injected("CheckPointTxn", &result)) return result;
    if (m_nextId >= RSeTxnMgr::kFirstReservedId) return Refuse("CheckPointTxn");
    RSeTxn* parent = m_open.back();
    // A check point is a transaction that is never opened. Its creation tick is what counts: going
    // back to it undoes the parent's changes with a later tick.
    RSeTxn* cp = new RSeTxn(m_nextId++, parent, parent->m_database, std::wstring(), RSeTxn::kKindCheckPoint, Tick());
    m_txns[cp->m_id] = cp;
    parent->m_children.push_back(cp);
    // This count makes RecordChange keep changes written directly in the root.
    if (parent == m_root) ++m_rootCheckPoints;
    *id = cp->m_id;
    QzControl::Log("objectdb", "CheckPointTxn " + IdText(cp->m_id) + " in " + IdText(parent->m_id));
    return UTxResult::Success();
  }

  UTxResult End(EId id) {
    UTxResult result;
    if (Injected("EndTxn", &result)) return result;
    const std::string what = "EndTxn " + IdText(id);
    RSeTxn* txn = Resolve(id);
    // Only the innermost transaction can end, and never the root. An outer one has to wait until
    // those inside it are closed.
    if (!txn || m_open.size() < 2 || m_open.back() != txn) return Refuse(what);
    result = NotifyPre([txn](RSeTxnObserver* o) { return o->OnPreEnd(txn); });
    // Checked again because an observer may have ended or aborted it, or started another inside
    // it.
    if (result.IsSuccess() && m_open.back() != txn) result = UTxResult(E_FAIL);
    if (result.IsFailure()) return Refuse(what, result.Status());

    m_open.pop_back();
    txn->m_open = false;
    RSeTxn* parent = txn->m_parent;
    // An identified transaction deeper down does not become a step of its own; its changes go to
    // its parent and are undone with it.
    const bool joins = parent == m_root && txn->m_identified;
    if (joins) {
      // The completed list holds it from here on; left among the root's children it would be
      // listed, and later erased, twice.
      Unlink(txn);
      txn->m_completed = Tick();
      m_completed.push_front(txn);
      // Undone steps were recorded against the values before this step, so they can no longer be
      // redone.
      DropAll(m_undone);
      Trim(m_completed);
    } else {
      // While the child was open, writes went to it and not to the parent, so appending keeps
      // ticks rising: 5, 8 followed by 12, 15. RollBack and the check points depend on this order.
      for (auto& change : txn->m_changes) parent->m_changes.push_back(std::move(change));
      txn->m_changes.clear();
      if (parent == m_root) {
        // Without a root check point these changes are dropped at once, so an unbound transaction
        // ended under the root cannot be undone.
        PruneRootChanges();
        TrimRootChildren();
      }
    }
    QzControl::Log("objectdb", what + (joins ? " completed" : " into " + IdText(parent->m_id)));
    NotifyPost([txn](RSeTxnObserver* o) { o->OnPostEnd(txn); });
    // Sent for completed steps alone, after the observers have had OnPostEnd.
    if (joins) NotifyPost([txn](RSeTxnObserver* o) { o->QueueTxnNotification(txn); });
    return UTxResult::Success();
  }

  bool SetReportable(EId id, bool reportable) {
    RSeTxn* txn = Resolve(id);
    if (!txn) return false;
    txn->m_reportable = reportable;
    return true;
  }

  bool Abortable(EId id) const {
    if (id == RSeTxnMgr::kAllOpenTxns) return m_open.size() > 1;
    if (id == RSeTxnMgr::kLastCompletedTxn) return !m_completed.empty();
    RSeTxn* txn = Resolve(id);
    if (!txn) return false;
    // Any open transaction but the root can be aborted. Of the closed ones given by plain id, just
    // a check point whose parent is still open qualifies; a completed step has to be named by
    // kLastCompletedTxn.
    if (txn->m_open) return txn != m_root;
    return txn->m_kind == RSeTxn::kKindCheckPoint && txn->m_parent && txn->m_parent->m_open;
  }

  UTxResult Abort(EId id) {
    UTxResult result;
    if (Injected("AbortTxns", &result)) return result;
    const std::string what = "AbortTxns " + IdText(id);
    if (!Abortable(id)) return Refuse(what);
    bool whole = true;
    if (id == RSeTxnMgr::kAllOpenTxns) {
      // One transaction stays open: the root.
      whole = CloseDownTo(1);
    } else if (id == RSeTxnMgr::kLastCompletedTxn) {
      whole = AbortLastCompleted();
    } else {
      RSeTxn* txn = Resolve(id);
      if (txn->m_open) {
        // With root, A, B and C open, A has index 1, so C, B and A are closed in that order and
        // the root remains.
        whole = CloseDownTo(OpenIndex(txn));
      } else {
        whole = GoToCheckPoint(txn);
      }
    }
    // An interruption does not reopen what was already closed; those values stay rolled back.
    if (!whole) return Refuse(what + " interrupted");
    QzControl::Log("objectdb", what);
    return UTxResult::Success();
  }

  // The transactions an undo or redo moves, while it runs (its observers' calls included).
  bool UndoRedoRange(EId* first, EId* last) const {
    // Zero means no undo or redo is running, as no transaction started here gets id 0.
    if (!m_undoRedoStep) return false;
    if (first) *first = m_undoRedoStep;
    if (last) *last = m_undoRedoStep;
    return true;
  }

  UTxResult Undo(EId id) {
    UTxResult result;
    if (Injected("UndoTxn", &result)) return result;
    const std::string what = "UndoTxn " + IdText(id);
    RSeTxn* step = m_completed.empty() ? nullptr : m_completed.front();
    // Steps can be undone from the newest backwards only, and not while a transaction is open,
    // because the recorded old values fit just that state.
    if (!step || m_open.size() > 1 || (id != RSeTxnMgr::kLastCompletedTxn && id != step->m_id)) return Refuse(what);
    UndoRedoScope running(*this, step);
    result = NotifyPre([step](RSeTxnObserver* o) { return o->OnPreUndo(step); });
    // An observer may have undone, completed or started something, so the conditions are tested
    // again before any value changes.
    if (result.IsSuccess() && (m_completed.empty() || m_completed.front() != step || m_open.size() > 1))
      result = UTxResult(E_FAIL);
    if (result.IsFailure()) return Refuse(what, result.Status());
    RollBack(step->m_changes);
    m_completed.pop_front();
    m_undone.push_front(step);
    Trim(m_undone);
    // A check point of the root set after this step completed saw it done; it can no longer be
    // gone back to.
    const uint64_t completed = step->m_completed;
    // For a step completed at tick 40, a root check point made at 45 is dropped, while one made at
    // 30 stays valid.
    DiscardRootCheckPoints([completed](const RSeTxn* cp) { return cp->m_created > completed; });
    QzControl::Log("objectdb", "UndoTxn " + IdText(step->m_id));
    NotifyPost([step](RSeTxnObserver* o) { o->OnPostUndo(step); });
    return UTxResult::Success();
  }

  UTxResult Redo(EId id) {
    UTxResult result;
    if (Injected("RedoTxn", &result)) return result;
    const std::string what = "RedoTxn " + IdText(id);
    RSeTxn* step = m_undone.empty() ? nullptr : m_undone.front();
    // The mirror of Undo: just the most recently undone step can be redone, and no transaction may
    // be open.
    if (!step || m_open.size() > 1 || (id != RSeTxnMgr::kAllOpenTxns && id != step->m_id)) return Refuse(what);
    UndoRedoScope running(*this, step);
    result = NotifyPre([step](RSeTxnObserver* o) { return o->OnPreRedo(step); });
    if (result.IsSuccess() && (m_undone.empty() || m_undone.front() != step || m_open.size() > 1))
      result = UTxResult(E_FAIL);
    if (result.IsFailure()) return Refuse(what, result.Status());
    RollForward(step->m_changes);
    m_undone.pop_front();
    step->m_completed = Tick();  // a redo is a completion: a later go-to-check-point undoes it
    m_completed.push_front(step);
    Trim(m_completed);
    QzControl::Log("objectdb", "RedoTxn " + IdText(step->m_id));
    NotifyPost([step](RSeTxnObserver* o) { o->OnPostRedo(step); });
    return UTxResult::Success();
  }

  UTxResult Clear() {
    UTxResult result;
    if (Injected("ClearTxnChain", &result)) return result;
    DropAll(m_completed);
    DropAll(m_undone);
    std::vector<RSeTxn*> kept;
    for (RSeTxn* child : m_root->m_children) {
      // Open transactions survive with their changes. The others, check points of the root
      // included, are dropped; database values are not touched.
      if (child->m_open)
        kept.push_back(child);
      else
        Erase(child);
    }
    m_root->m_children = std::move(kept);
    // Erasing the root's check points removed the last use of these changes.
    m_root->m_changes.clear();
    QzControl::Log("objectdb", "ClearTxnChain");
    return UTxResult::Success();
  }

  UTxResult Coalesce(EId id) {
    UTxResult result;
    if (Injected("CoalesceWithPreviousIdedTxn", &result)) return result;
    const std::string what = "CoalesceWithPreviousIdedTxn " + IdText(id);
    RSeTxn* newest = Resolve(id);
    // Just the newest completed step can be folded, so no step lies on top of it.
    if (!newest || m_completed.empty() || m_completed.front() != newest || !newest->m_identified) return Refuse(what);
    auto previousIt = std::find_if(m_completed.begin() + 1, m_completed.end(),
                                   [](const RSeTxn* t) { return t->m_identified; });
    if (previousIt == m_completed.end()) return Refuse(what);
    RSeTxn* previous = *previousIt;
    // The newer changes go behind the older ones, so one undo of the merged step first takes back
    // the newest.
    for (auto& change : newest->m_changes) previous->m_changes.push_back(std::move(change));
    newest->m_changes.clear();
    // A root check point set between the two saw only the previous one done: no longer reachable.
    const uint64_t from = previous->m_completed, to = newest->m_completed;
    // With completions at 20 and 30, a check point made at 25 is dropped, because the merged step
    // cannot be undone by half. Those made at 10 or 35 stay.
    DiscardRootCheckPoints([from, to](const RSeTxn* cp) { return cp->m_created > from && cp->m_created < to; });
    // The merged step now counts as completed at the later time, so going back to a check point
    // made before that undoes it whole.
    previous->m_completed = newest->m_completed;
    for (RSeTxn* merged : newest->m_merged) previous->m_merged.push_back(merged);
    newest->m_merged.clear();
    previous->m_merged.push_back(newest);
    // It is no longer a step but stays in m_txns, so its id still resolves.
    newest->m_identified = false;
    m_completed.pop_front();
    QzControl::Log("objectdb", "CoalesceWithPreviousIdedTxn " + IdText(newest->m_id) + " into " + IdText(previous->m_id));
    return UTxResult::Success();
  }

  bool Children(EId id, bool all, std::vector<EId>& ids) const {
    // Cleared first, so an unknown id leaves an empty list and not the caller's old contents.
    ids.clear();
    const RSeTxn* txn = Resolve(id);
    if (!txn) return false;
    if (!all) {
      for (const RSeTxn* child : txn->m_children) ids.push_back(child->m_id);
      return true;
    }
    // Walks the descendants with an explicit stack. The visiting order does not matter, since the
    // ids are sorted afterwards.
    std::vector<const RSeTxn*> pending(txn->m_children.begin(), txn->m_children.end());
    while (!pending.empty()) {
      const RSeTxn* t = pending.back();
      pending.pop_back();
      ids.push_back(t->m_id);
      pending.insert(pending.end(), t->m_children.begin(), t->m_children.end());
    }
    std::sort(ids.begin(), ids.end());  // ids count up, so this is the order they were made in
    return true;
  }

  static ULONG Count(const std::deque<RSeTxn*>& list, bool identifiedOnly) {
    // Two steps, one of them with two transactions folded in, count as 2 here and as 4 otherwise.
    if (identifiedOnly) return static_cast<ULONG>(list.size());
    size_t n = 0;
    for (const RSeTxn* step : list) n += 1 + step->m_merged.size();
    return static_cast<ULONG>(n);
  }

  static RSeTxn* At(const std::deque<RSeTxn*>& list, ULONG index, bool identifiedOnly) {
    // Index 0 is the front of the list, and an index past the end gives null.
    if (identifiedOnly) return index < list.size() ? list[index] : nullptr;
    for (RSeTxn* step : list) {
      // Folded transactions completed after their step, so they come first, newest first.
      if (index < step->m_merged.size()) return step->m_merged[step->m_merged.size() - 1 - index];
      // For a step with two folded transactions, indexes 0 and 1 are those two and 2 is the step.
      // Index 3 becomes 1 here and 0 below, so it starts the next step.
      index -= static_cast<ULONG>(step->m_merged.size());
      if (index == 0) return step;
      --index;
    }
    return nullptr;
  }

  const std::deque<RSeTxn*>& Completed() const { return m_completed; }
  const std::deque<RSeTxn*>& Undone() const { return m_undone; }

  // A value written through a database.
  void RecordChange(RSeDatabase* database, const std::wstring& key, std::optional<std::wstring> before,
                    std::optional<std::wstring> after) {
    RSeTxn* txn = m_open.back();
    // Changes in the root matter only to a check point of the root: nothing else rolls them back.
    if (txn == m_root && !RootHasCheckPoint()) return;
    // An empty before means that the key did not exist. The tick lets a check point tell later
    // changes from earlier ones.
    txn->m_changes.push_back(RSeTxn::Change{database, key, std::move(before), std::move(after), Tick()});
  }

  void ForgetDatabase(RSeDatabase* database) {
    // This is called from the database's destructor, perhaps outside any operation; without an Op
    // here, what is erased would wait for the next one.
    Op op;
    auto bound = [database](const RSeTxn* t) { return t->m_database == database; };
    for (auto* list : {&m_completed, &m_undone}) {
      for (auto it = list->begin(); it != list->end();) {
        if (bound(*it)) {
          Erase(*it);
          it = list->erase(it);
        } else {
          ++it;
        }
      }
    }
    auto forget = [database](RSeTxn* t) {
      // Changes hold plain database pointers that RollBack and RollForward follow, so none may
      // keep pointing at a destroyed database. Changes to other databases in the same transaction
      // stay.
      std::erase_if(t->m_changes, [database](const RSeTxn::Change& c) { return c.database == database; });
      if (t->m_database == database) t->m_database = nullptr;
    };
    for (auto& [id, txn] : m_txns) forget(txn);
    // Dropped transactions are cleaned as well, because observers may still be holding them until
    // the outermost operation returns.
    for (RSeTxn* txn : m_graveyard) forget(txn);
  }

  void Register(RSeTxnObserver* observer) {
    // A fresh serial identifies the registration. The address would not do: a new observer could
    // be allocated where one destroyed during a notification had been.
    observer->m_serial = m_nextSerial++;
    m_observers.emplace_back(observer->m_serial, observer);
  }

  void Unregister(RSeTxnObserver* observer) {
    std::erase_if(m_observers, [observer](const auto& entry) { return entry.second == observer; });
  }

 private:
  TxnManager() {
    // The root is open from the start and no operation closes it. Writes outside any started
    // transaction land in it.
    m_root = new RSeTxn(RSeTxnMgr::kRootTxnId, nullptr, nullptr, std::wstring(), RSeTxn::kKindUnbound, Tick());
    m_root->m_reportable = false;
    m_root->m_open = true;
    m_txns[m_root->m_id] = m_root;
    m_open.push_back(m_root);
  }

  // One counter stamps creations, completions and changes alike, so their times can be compared
  // and no two are equal.
  uint64_t Tick() { return ++m_clock; }

  // Calls the observers registered now that are still registered when their turn comes; the first
  // refusal stops.
  UTxResult NotifyPre(const std::function<UTxResult(RSeTxnObserver*)>& call) {
    const auto snapshot = m_observers;
    for (const auto& [serial, observer] : snapshot) {
      if (!IsRegistered(serial)) continue;
      UTxResult result = call(observer);
      // Observers that had already agreed are not told that a later one refused.
      if (result.IsFailure()) return result;
    }
    return UTxResult::Success();
  }

  // Also used for OnPreAbort, which returns nothing and so cannot stop an abort.
  void NotifyPost(const std::function<void(RSeTxnObserver*)>& call) {
    const auto snapshot = m_observers;
    for (const auto& [serial, observer] : snapshot) {
      if (IsRegistered(serial)) call(observer);
    }
  }

  bool IsRegistered(uint64_t serial) const {
    return std::any_of(m_observers.begin(), m_observers.end(), [serial](const auto& e) { return e.first == serial; });
  }

  size_t OpenIndex(const RSeTxn* txn) const {
    // For a transaction that is not open this is m_open.size(), and CloseDownTo then closes
    // nothing.
    return static_cast<size_t>(std::find(m_open.begin(), m_open.end(), txn) - m_open.begin());
  }

  static void RollBack(const std::vector<RSeTxn::Change>& changes) {
    // Newest first, so the oldest value wins: a key changed from a to b and then to c goes back to
    // b and then to a. Forward order would leave b.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) it->database->Restore(it->key, it->before);
  }

  static void RollForward(const std::vector<RSeTxn::Change>& changes) {
    // Oldest first, so the value written last remains.
    for (const auto& change : changes) change.database->Restore(change.key, change.after);
  }

  // Aborts the innermost open transaction. False when an observer changed what is open meanwhile.
  bool CloseInnermost() {
    RSeTxn* txn = m_open.back();
    NotifyPost([txn](RSeTxnObserver* o) { o->OnPreAbort(txn); });
    // If an observer ended it or opened another inside it, rolling back here would take changes
    // out of order, so the abort stops.
    if (m_open.back() != txn) return false;
    RollBack(txn->m_changes);
    txn->m_changes.clear();
    m_open.pop_back();
    txn->m_open = false;
    // Erase does not touch the parent's list, so the entry has to go separately.
    Unlink(txn);
    QzControl::Log("objectdb", "abort " + IdText(txn->m_id));
    NotifyPost([txn](RSeTxnObserver* o) { o->OnPostAbort(txn); });
    // Done after OnPostAbort, so observers can still look the transaction up by id during that
    // call.
    Erase(txn);
    return true;
  }

  // Closes the open transactions from the innermost one until `depth` are left open.
  bool CloseDownTo(size_t depth) {
    while (m_open.size() > depth) {
      if (!CloseInnermost()) return false;
    }
    return true;
  }

  bool AbortLastCompleted() {
    RSeTxn* step = m_completed.front();
    NotifyPost([step](RSeTxnObserver* o) { o->OnPreAbort(step); });
    // Checked again because an observer may have undone or aborted this step, or completed
    // another.
    if (m_completed.empty() || m_completed.front() != step) return false;
    RollBack(step->m_changes);
    m_completed.pop_front();
    const uint64_t completed = step->m_completed;
    DiscardRootCheckPoints([completed](const RSeTxn* cp) { return cp->m_created > completed; });
    QzControl::Log("objectdb", "abort " + IdText(step->m_id));
    NotifyPost([step](RSeTxnObserver* o) { o->OnPostAbort(step); });
    // Unlike Undo, the step is not kept for redo.
    Erase(step);
    return true;
  }

  bool GoToCheckPoint(RSeTxn* cp) {
    RSeTxn* parent = cp->m_parent;
    // Closes what was started inside the parent and is still open. The + 1 keeps the parent
    // itself.
    if (!CloseDownTo(OpenIndex(parent) + 1)) return false;
    if (!cp->m_parent || !parent->m_open) return false;  // an observer dropped it meanwhile
    const uint64_t since = cp->m_created;
    auto after = [since](const RSeTxn::Change& c) { return c.time > since; };
    if (parent == m_root) {
      // The root's own changes and the steps completed since interleave in time: undo both
      // together, newest first, a step as one block.
      struct Item {
        uint64_t time;
        const RSeTxn::Change* change;
        const RSeTxn* step;
      };
      std::vector<Item> items;
      for (const auto& change : parent->m_changes)
        if (after(change)) items.push_back({change.time, &change, nullptr});
      size_t steps = 0;
      // The newest completed step is in front, so the loop can stop at the first one older than
      // the check point.
      while (steps < m_completed.size() && m_completed[steps]->m_completed > since) {
        items.push_back({m_completed[steps]->m_completed, nullptr, m_completed[steps]});
        ++steps;
      }
      // With a check point at 10, root changes at 12 and 25 and a step completed at 20, the order
      // is 25, the step, 12. Any other order could leave a value from in between when they share a
      // key.
      std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.time > b.time; });
      for (const Item& item : items) {
        if (item.change)
          item.change->database->Restore(item.change->key, item.change->before);
        else
          RollBack(item.step->m_changes);
      }
      for (size_t i = 0; i < steps; ++i) {
        Erase(m_completed.front());
        m_completed.pop_front();
      }
      // The undone steps built on steps that have just been erased.
      DropAll(m_undone);
    } else {
      std::vector<RSeTxn::Change> undone;
      for (const auto& change : parent->m_changes)
        if (after(change)) undone.push_back(change);
      RollBack(undone);
    }
    // This must follow the rollback, because the items above point into this vector.
    std::erase_if(parent->m_changes, after);
    // What was started or set in the parent after the check point is gone with its changes.
    std::vector<RSeTxn*> kept;
    for (RSeTxn* child : parent->m_children) {
      // Ids rise with creation: for check point 7, closed children from 8 on go, while 7 itself
      // stays and can be gone back to again.
      if (child->m_id > cp->m_id && !child->m_open)
        Erase(child);
      else
        kept.push_back(child);
    }
    parent->m_children = std::move(kept);
    return true;
  }

  bool RootHasCheckPoint() const { return m_rootCheckPoints != 0; }

  // Root changes older than the oldest root check point can never be rolled back.
  void PruneRootChanges() {
    if (!RootHasCheckPoint()) {
      m_root->m_changes.clear();
      return;
    }
    // With the oldest check point at 30, changes at 12 and 28 go and one at 33 stays.
    uint64_t oldest = UINT64_MAX;
    for (const RSeTxn* child : m_root->m_children)
      if (child->m_kind == RSeTxn::kKindCheckPoint) oldest = std::min(oldest, child->m_created);
    std::erase_if(m_root->m_changes, [oldest](const RSeTxn::Change& c) { return c.time < oldest; });
  }

  void DiscardRootCheckPoints(const std::function<bool(const RSeTxn*)>& discard) {
    std::vector<RSeTxn*> kept;
    for (RSeTxn* child : m_root->m_children) {
      if (child->m_kind == RSeTxn::kKindCheckPoint && discard(child))
        Erase(child);
      else
        kept.push_back(child);
    }
    m_root->m_children = std::move(kept);
    // The oldest remaining check point may now be later, which lets more changes go.
    PruneRootChanges();
  }

  // The root's ended unbound transactions are bounded like the lists.
  void TrimRootChildren() {
    if (m_root->m_children.size() <= RSeTxnMgr::kMaxChainLength) return;
    // Open transactions and check points do not count towards the limit and are not dropped by it.
    size_t ended = std::count_if(m_root->m_children.begin(), m_root->m_children.end(),
                                 [](const RSeTxn* t) { return !t->m_open && t->m_kind != RSeTxn::kKindCheckPoint; });
    if (ended <= RSeTxnMgr::kMaxChainLength) return;
    std::vector<RSeTxn*> kept;
    for (RSeTxn* child : m_root->m_children) {
      // Children are in creation order, so the oldest ended ones go first: with a limit of 3 and
      // five ended, the first two are erased.
      if (ended > RSeTxnMgr::kMaxChainLength && !child->m_open && child->m_kind != RSeTxn::kKindCheckPoint) {
        Erase(child);
        --ended;
      } else {
        kept.push_back(child);
      }
    }
    m_root->m_children = std::move(kept);
  }

  void Trim(std::deque<RSeTxn*>& list) {
    while (list.size() > RSeTxnMgr::kMaxChainLength) {
      // The back is the entry farthest from the next undo or redo.
      Erase(list.back());
      list.pop_back();
    }
  }

  void DropAll(std::deque<RSeTxn*>& list) {
    for (RSeTxn* txn : list) Erase(txn);
    list.clear();
  }

  void Unlink(RSeTxn* txn) {
    if (txn->m_parent) std::erase(txn->m_parent->m_children, txn);
  }

  // Takes a transaction and all it holds out of the manager; freed when the outermost operation ends.
  void Erase(RSeTxn* txn) {
    // Goes down through children and folded transactions but leaves the lists that hold txn alone.
    // Callers can therefore loop over such a list while erasing, and must then remove the entry
    // themselves.
    for (RSeTxn* child : txn->m_children) Erase(child);
    for (RSeTxn* merged : txn->m_merged) Erase(merged);
    txn->m_children.clear();
    txn->m_merged.clear();
    // Keeps the count matched to CheckPoint's increment, whichever way a root check point is
    // dropped.
    if (txn->m_kind == RSeTxn::kKindCheckPoint && txn->m_parent == m_root) --m_rootCheckPoints;
    m_txns.erase(txn->m_id);
    m_graveyard.push_back(txn);
  }

  void Collect() {
    std::vector<RSeTxn*> dead;
    // The list is emptied before the first delete, so nothing in it can be freed twice.
    dead.swap(m_graveyard);
    for (RSeTxn* txn : dead) delete txn;
  }

  std::map<EId, RSeTxn*> m_txns;  // every live transaction by id
  std::vector<RSeTxn*> m_open;    // the root first, the innermost last
  // Newest in front, which is the next step to undo.
  std::deque<RSeTxn*> m_completed;
  // Most recently undone in front, which is the next step to redo.
  std::deque<RSeTxn*> m_undone;
  RSeTxn* m_root = nullptr;
  size_t m_rootCheckPoints = 0;  // check points among the root's children
  EId m_nextId = 2;
  uint64_t m_clock = 0;
  std::vector<std::pair<uint64_t, RSeTxnObserver*>> m_observers;
  uint64_t m_nextSerial = 1;
  EId m_undoRedoStep = 0;  // the step an undo or redo moves while it runs
  // How many Op objects are alive; the graveyard is emptied when this returns to zero.
  int m_depth = 0;
  std::vector<RSeTxn*> m_graveyard;
};

}  // namespace RSeInternal

using RSeInternal::TxnManager;

bool RSeTxnMgr::GetUndoRedoRange(EId* first, EId* last) {
  // Needs no Op, as it copies ids and drops nothing.
  return TxnManager::Get().UndoRedoRange(first, last);
}

// The manager keeps ownership. The pointer is good until the transaction is dropped and the
// outermost operation returns, so hold the id, not the pointer, across operations.
RSeTxn* RSeTxnMgr::GetTxn(EId id) {
  TxnManager::Op op;
  if (TxnManager::Injected("GetTxn", nullptr)) return nullptr;
  return TxnManager::Get().Resolve(id);
}

UTxResult RSeTxnMgr::StartTxn(RSeDatabase* database, const std::wstring& name, EId* id) {
  TxnManager::Op op;
  return TxnManager::Get().Start(database, name, id);
}

UTxResult RSeTxnMgr::IdentifyCurrentTxn(RSeDatabase* database, const std::wstring& name) {
  TxnManager::Op op;
  return TxnManager::Get().Identify(database, name);
}

UTxResult RSeTxnMgr::CheckPointTxn(EId* id) {
  TxnManager::Op op;
  return TxnManager::Get().CheckPoint(id);
}

UTxResult RSeTxnMgr::EndTxn(EId id) {
  TxnManager::Op op;
  return TxnManager::Get().End(id);
}

UTxResult RSeTxnMgr::AbortTxns(EId id) {
  TxnManager::Op op;
  return TxnManager::Get().Abort(id);
}

bool RSeTxnMgr::IsTxnAbortable(EId id) {
  TxnManager::Op op;
  if (TxnManager::Injected("IsTxnAbortable", nullptr)) return false;
  return TxnManager::Get().Abortable(id);
}

UTxResult RSeTxnMgr::UndoTxn(EId id) {
  TxnManager::Op op;
  return TxnManager::Get().Undo(id);
}

UTxResult RSeTxnMgr::RedoTxn(EId id) {
  TxnManager::Op op;
  return TxnManager::Get().Redo(id);
}

UTxResult RSeTxnMgr::ClearTxnChain() {
  TxnManager::Op op;
  return TxnManager::Get().Clear();
}

UTxResult RSeTxnMgr::CoalesceWithPreviousIdedTxn(EId id) {
  TxnManager::Op op;
  return TxnManager::Get().Coalesce(id);
}

bool RSeTxnMgr::SetTxnReportable(EId id, bool reportable) {
  TxnManager::Op op;
  return TxnManager::Get().SetReportable(id, reportable);
}

bool RSeTxnMgr::GetChildTxns(EId id, bool allDescendants, std::vector<EId>& ids) {
  TxnManager::Op op;
  if (TxnManager::Injected("GetChildTxns", nullptr)) {
    // Leaves the same empty list that an unknown id gives.
    ids.clear();
    return false;
  }
  return TxnManager::Get().Children(id, allDescendants, ids);
}

ULONG RSeTxnMgr::GetCompletedTxns(bool identifiedOnly) {
  TxnManager::Op op;
  if (TxnManager::Injected("GetCompletedTxns", nullptr)) return 0;
  return TxnManager::Count(TxnManager::Get().Completed(), identifiedOnly);
}

RSeTxn* RSeTxnMgr::GetCompletedTxn(ULONG index, bool identifiedOnly) {
  TxnManager::Op op;
  if (TxnManager::Injected("GetCompletedTxn", nullptr)) return nullptr;
  return TxnManager::At(TxnManager::Get().Completed(), index, identifiedOnly);
}

ULONG RSeTxnMgr::GetUndoneTxns(bool identifiedOnly) {
  TxnManager::Op op;
  if (TxnManager::Injected("GetUndoneTxns", nullptr)) return 0;
  return TxnManager::Count(TxnManager::Get().Undone(), identifiedOnly);
}

RSeTxn* RSeTxnMgr::GetUndoneTxn(ULONG index, bool identifiedOnly) {
  TxnManager::Op op;
  if (TxnManager::Injected("GetUndoneTxn", nullptr)) return nullptr;
  return TxnManager::At(TxnManager::Get().Undone(), index, identifiedOnly);
}

// Observers.

RSeTxnObserver::RSeTxnObserver() {
  // Observers are called in the order they were constructed.
  TxnManager::Get().Register(this);
  QzControl::CountUp("objectdb.observers");
}

RSeTxnObserver::~RSeTxnObserver() {
  // A notification under way skips this observer from here on, because its serial is no longer
  // found.
  TxnManager::Get().Unregister(this);
  QzControl::CountDown("objectdb.observers");
}

// The defaults agree to everything and do nothing, so a subclass overrides just the hooks it
// needs.
UTxResult RSeTxnObserver::OnPreStart(RSeTxn*) { return UTxResult::Success(); }
UTxResult RSeTxnObserver::OnPreEnd(RSeTxn*) { return UTxResult::Success(); }
void RSeTxnObserver::OnPostEnd(RSeTxn*) {}
void RSeTxnObserver::OnPreAbort(RSeTxn*) {}
void RSeTxnObserver::OnPostAbort(RSeTxn*) {}
UTxResult RSeTxnObserver::OnPreUndo(RSeTxn*) { return UTxResult::Success(); }
void RSeTxnObserver::OnPostUndo(RSeTxn*) {}
UTxResult RSeTxnObserver::OnPreRedo(RSeTxn*) { return UTxResult::Success(); }
void RSeTxnObserver::OnPostRedo(RSeTxn*) {}
void RSeTxnObserver::QueueTxnNotification(RSeTxn*) {}

// Databases.

namespace {
// Numbers are not reused, so the log id of a destroyed database finds nothing instead of a newer
// one.
ULONG g_nextDatabaseLogId = 1;
std::map<ULONG, RSeDatabase*>& LiveDatabases() {
  static std::map<ULONG, RSeDatabase*> live;
  return live;
}
}  // namespace

RSeDatabase::RSeDatabase() : m_logId(g_nextDatabaseLogId++) {
  LiveDatabases()[m_logId] = this;
  QzControl::CountUp("objectdb.databases");
}

RSeDatabase* RSeDatabase::FromLogId(ULONG logId) {
  auto it = LiveDatabases().find(logId);
  return it == LiveDatabases().end() ? nullptr : it->second;
}

RSeObject* RSeDatabase::LiveObjectAt(const void* address) {
  if (!address) return nullptr;
  for (const auto& [logId, database] : LiveDatabases())
    for (const auto& [id, object] : database->m_objects)
      if (object == address) return object;
  return nullptr;
}

RSeDatabase::~RSeDatabase() {
  LiveDatabases().erase(m_logId);
  // The objects are not deleted here, just detached, so they do not keep a pointer to a destroyed
  // database.
  for (auto& [id, object] : m_objects) {
    object->m_database = nullptr;
    object->m_id = 0;
  }
  // Takes this database out of the transaction history before its memory goes, since a later undo
  // would call Restore on it.
  TxnManager::Get().ForgetDatabase(this);
  QzControl::CountDown("objectdb.databases");
}

UTxResult RSeDatabase::SetValue(const std::wstring& key, const std::wstring& value) {
  int32_t code = 0;
  if (QzControl::ShouldFail("RSeDatabase.SetValue", &code)) {
    QzControl::Log("objectdb", "SetValue failed (injected)");
    return UTxResult(code ? code : E_FAIL);
  }
  if (key.empty()) return UTxResult(E_INVALIDARG);
  TxnManager::Op op;
  // The old value has to be read before the write; it is what an abort or undo puts back.
  std::optional<std::wstring> before = GetValue(key);
  m_values[key] = value;
  m_modified = true;
  m_changed = true;
  TxnManager::Get().RecordChange(this, key, std::move(before), value);
  QzControl::Log("objectdb", "SetValue " + QzText::ToUtf8(key) + "=" + QzText::ToUtf8(value));
  return UTxResult::Success();
}

std::optional<std::wstring> RSeDatabase::GetValue(const std::wstring& key) const {
  auto it = m_values.find(key);
  // A missing key gives nullopt, which differs from a key holding an empty string; undo relies on
  // this to remove a key again.
  if (it == m_values.end()) return std::nullopt;
  return it->second;
}

// Puts a recorded value back without calling RecordChange, so undo and redo create no history. No
// value means the key is removed. Watchers are called after the change, so GetValue already gives
// them the new state.
void RSeDatabase::Restore(const std::wstring& key, const std::optional<std::wstring>& value) {
  m_modified = true;
  m_changed = true;
  if (value)
    m_values[key] = *value;
  else
    m_values.erase(key);
  // A copy: a watcher may watch or unwatch while it is told.
  std::vector<Watch> watches = m_watches;
  for (const Watch& watch : watches)
    if (key.starts_with(watch.prefix)) watch.watcher(key, value);
}

void RSeDatabase::WatchRestores(const void* owner, std::wstring prefix, RestoreWatcher watcher) {
  for (Watch& watch : m_watches)
    if (watch.owner == owner && watch.prefix == prefix) {
      watch.watcher = std::move(watcher);
      return;
    }
  m_watches.push_back({owner, std::move(prefix), std::move(watcher)});
}

void RSeDatabase::UnwatchRestores(const void* owner) {
  // Removes the owner's watchers for all prefixes. One already copied by a running Restore may
  // still be called once more.
  std::erase_if(m_watches, [owner](const Watch& watch) { return watch.owner == owner; });
}
