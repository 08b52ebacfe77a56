// The object database's transaction manager: one per process.
//
// Model (see docs/ARCHITECTURE.md, "Object database stand-in"):
// - The root transaction (id 1) is always open: unidentified, no database, never ended. Every
//   transaction started nests in the innermost open one; ids count up from 2.
// - Every change to a database value is recorded in the innermost open transaction.
// - An identified transaction ended directly inside the root joins the completed list (newest at
//   index 0) and empties the undone list; any other ended transaction stays a child of its parent
//   and its changes become the parent's.
// - Undo and redo move the newest step between the completed and the undone list.
//
// Selectors stand for a transaction in every call that takes an id:
//   kCurrentTxn (0xFFFFFFFE)        the innermost open transaction (the root when nothing else is)
//   kInnermostStartedTxn (0xFFFFFFF7) the innermost open transaction other than the root
//   kLastCompletedTxn (0xFFFFFFFD)  the newest completed transaction
//   kAllOpenTxns (0xFFFFFFFF)       AbortTxns: every open transaction; elsewhere the newest undone
// The other reserved ids (0xFFFFFFF8 to 0xFFFFFFFC) and 0 select nothing.
//
// Every operation passes the fault point "RSeTxnMgr.<operation>" (an armed fault refuses it with
// the armed code and changes nothing); what changes state is logged to "objectdb".
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "rsetxn.h"
#include "utxresult.h"

class RSeDatabase;

class RSeTxnMgr {
 public:
  using EId = ULONG;

  static constexpr EId kRootTxnId = 1;
  static constexpr EId kFirstReservedId = 0xFFFFFFF7;
  static constexpr EId kInnermostStartedTxn = 0xFFFFFFF7;
  static constexpr EId kLastCompletedTxn = 0xFFFFFFFD;
  static constexpr EId kCurrentTxn = 0xFFFFFFFE;
  static constexpr EId kAllOpenTxns = 0xFFFFFFFF;
  // Both lists are kept below 65536 entries (oldest dropped), so 16-bit counts are exact.
  static constexpr size_t kMaxChainLength = 65535;

  // The transaction for an id or selector; null when there is none.
  static RSeTxn* GetTxn(EId id);
  // While an undo or redo runs (its observers' notifications included): true, with the ids of the
  // first and last transaction it moves (either pointer may be null). False otherwise.
  static bool GetUndoRedoRange(EId* first, EId* last);

  // Starts a transaction inside the innermost open one: identified (kind 1) with a database,
  // unbound (kind 0) without. *id is the new id, 0 when refused. Observers: OnPreStart (may refuse).
  static UTxResult StartTxn(RSeDatabase* database, const std::wstring& name, EId* id);
  // Binds the innermost open transaction other than the root to a database and a name (identified,
  // kind 1). Refused for the root, for one already identified and for a null database.
  static UTxResult IdentifyCurrentTxn(RSeDatabase* database, const std::wstring& name);
  // Sets a check point (kind 2) as a child of the innermost open transaction; *id is its id.
  static UTxResult CheckPointTxn(EId* id);

  // Ends the transaction when it is the innermost open one other than the root; any other id is
  // refused and changes nothing. Observers: OnPreEnd (may refuse), OnPostEnd, and for a transaction
  // that joins the completed list QueueTxnNotification.
  static UTxResult EndTxn(EId id);
  // Rolls back, newest first, every change since the target began and closes what opened since.
  // Targets: an open transaction other than the root (with everything open inside it),
  // kAllOpenTxns, a check point of an open transaction (kept, so it can be gone back to again; for
  // a check point of the root also the transactions completed after it, which leave the completed
  // list, and the undone list is emptied), kLastCompletedTxn (rolled back and dropped). Every
  // transaction closed gets OnPreAbort and OnPostAbort, innermost first.
  static UTxResult AbortTxns(EId id);
  static bool IsTxnAbortable(EId id);

  // Undoes the newest completed transaction (kLastCompletedTxn or its id) / redoes the newest undone
  // one (kAllOpenTxns or its id). Refused while a transaction other than the root is open.
  // Observers: OnPreUndo / OnPreRedo (may refuse), OnPostUndo / OnPostRedo.
  static UTxResult UndoTxn(EId id);
  static UTxResult RedoTxn(EId id);
  // Forgets the history: both lists, and what the root keeps of the past (its check points, its
  // ended unbound transactions, its changes).
  static UTxResult ClearTxnChain();
  // Folds the newest completed transaction into the previous identified one, which then stands for
  // both in the completed list; the folded one stays readable by id, unidentified, kind 1.
  static UTxResult CoalesceWithPreviousIdedTxn(EId id);

  // Marks the transaction reportable or not (tests); false when the id names no transaction.
  static bool SetTxnReportable(EId id, bool reportable);

  // The ids of the transaction's children (direct, or with allDescendants every descendant),
  // oldest first. False (and an empty list) when the id names no transaction.
  static bool GetChildTxns(EId id, bool allDescendants, std::vector<EId>& ids);

  // The completed and undone lists, newest first. With identifiedOnly the list's steps (identified
  // transactions); without, each step preceded by the transactions folded into it, newest first.
  static ULONG GetCompletedTxns(bool identifiedOnly);
  static RSeTxn* GetCompletedTxn(ULONG index, bool identifiedOnly);
  static ULONG GetUndoneTxns(bool identifiedOnly);
  static RSeTxn* GetUndoneTxn(ULONG index, bool identifiedOnly);
};
