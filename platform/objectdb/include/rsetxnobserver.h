// An observer of the object database's transactions.
//
// It registers with RSeTxnMgr when constructed and leaves when destroyed; it may destroy itself
// (or another observer) inside a notification, and an observer destroyed meanwhile is not called.
// A refusal (a result that is not success) from OnPreStart, OnPreEnd, OnPreUndo or OnPreRedo stops
// the operation; the other observers are then not asked.
#pragma once

#include <cstdint>

#include "rsetxn.h"
#include "utxresult.h"

namespace RSeInternal {
class TxnManager;
}

class RSeTxnObserver {
 public:
  RSeTxnObserver();
  virtual ~RSeTxnObserver();
  RSeTxnObserver(const RSeTxnObserver&) = delete;
  RSeTxnObserver& operator=(const RSeTxnObserver&) = delete;

  // In the order of the notification numbers: 1 OnPreStart, 3 OnPreEnd, 4 OnPostEnd, 5 OnPreAbort,
  // 6 OnPostAbort, 7 OnPreUndo, 8 OnPostUndo, 9 OnPreRedo, 10 OnPostRedo, 11 QueueTxnNotification.
  virtual UTxResult OnPreStart(RSeTxn* txn);
  virtual UTxResult OnPreEnd(RSeTxn* txn);
  virtual void OnPostEnd(RSeTxn* txn);
  virtual void OnPreAbort(RSeTxn* txn);
  virtual void OnPostAbort(RSeTxn* txn);
  virtual UTxResult OnPreUndo(RSeTxn* txn);
  virtual void OnPostUndo(RSeTxn* txn);
  virtual UTxResult OnPreRedo(RSeTxn* txn);
  virtual void OnPostRedo(RSeTxn* txn);
  // A transaction completed whose events wait for a later flush.
  virtual void QueueTxnNotification(RSeTxn* txn);

 private:
  friend class RSeInternal::TxnManager;
  uint64_t m_serial = 0;
};
