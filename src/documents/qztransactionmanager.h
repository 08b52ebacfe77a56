// CQzTransactionManager: the Application's TransactionManager. It keeps no transaction state: every
// answer is read from RSeTxnMgr when asked, and the framework's global transaction id is kept by
// SVxApp. What it holds are two caches that map transaction ids to their wrappers (one reference
// each), the pending name of StartUnboundNamedTransaction and, once asked for, the TransactionEvents
// object.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <map>
#include <string>

#include "rsetxnobserver.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzApplicationBase;
class CQzCheckPoint;
class CQzTransaction;
class CQzTransactionEvents;
class RSeDatabase;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzTransactionManager : public XUnknown, public XObjectSupport, public XDispatchT3<TransactionManager> {
 public:
  // application: the owning Application (no reference); it calls ClearApplication before it
  // releases the manager.
  explicit CQzTransactionManager(CQzApplicationBase* application);
  ~CQzTransactionManager() override;

  void ClearApplication() { m_application = nullptr; }
  CQzApplicationBase* Application() const { return m_application; }
  // Where the manager keeps the Application, for the Application to clear.
  CQzApplicationBase** ApplicationLink() { return &m_application; }

  // The cached wrapper of the id (made on first request) queried for riid. Null out: E_INVALIDARG;
  // reserved ids (0xFFFFFFF7 and above): E_INVALIDARG; E_OUTOFMEMORY.
  HRESULT GetTransactionObject(ULONG id, REFIID riid, void** ppv);
  HRESULT GetCheckPointObject(ULONG id, REFIID riid, void** ppv);
  // Releases the cache's reference to the wrapper of the id, if cached, and forgets it.
  void RemoveCachedTransaction(ULONG id);
  void RemoveCachedCheckPoint(ULONG id);

  // Kept by StartUnboundNamedTransaction, consumed by Transaction.IdentifyWithDocument.
  std::wstring& PendingTransactionName() { return m_pendingName; }
  // Null until TransactionEvents is first asked for.
  CQzTransactionEvents* TransactionEventsMember() const { return m_events; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_TransactionManager; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // _IQzObjectSupport: the manager wraps no native object.
  HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override;

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_CompletedTransactions(TransactionsEnumerator** transactions) override;
  HRESULT STDMETHODCALLTYPE get_UndoneTransactions(TransactionsEnumerator** transactions) override;
  HRESULT STDMETHODCALLTYPE get_CurrentTransaction(Transaction** transaction) override;
  HRESULT STDMETHODCALLTYPE get_TransactionEvents(TransactionEventsObject** events) override;
  HRESULT STDMETHODCALLTYPE StartTransaction(Document* document, BSTR name, Transaction** transaction) override;
  HRESULT STDMETHODCALLTYPE StartGlobalTransaction(Document* document, BSTR name, Transaction** transaction) override;
  HRESULT STDMETHODCALLTYPE SetCheckPoint(CheckPoint** checkPoint) override;
  HRESULT STDMETHODCALLTYPE UndoTransaction() override;
  HRESULT STDMETHODCALLTYPE GoToCheckPoint(CheckPoint* checkPoint) override;
  HRESULT STDMETHODCALLTYPE RedoTransaction() override;
  HRESULT STDMETHODCALLTYPE StartUnboundTransaction(Transaction** transaction) override;
  HRESULT STDMETHODCALLTYPE StartUnboundNamedTransaction(BSTR name, Transaction** transaction) override;
  HRESULT STDMETHODCALLTYPE ClearTransactionChain() override;
  HRESULT STDMETHODCALLTYPE StartTransactionWithOptions(Document* document, BSTR name, NameValueMap* options,
                                                        Transaction** transaction) override;
  HRESULT STDMETHODCALLTYPE EndCurrentTransaction(Transaction** transaction) override;
  HRESULT STDMETHODCALLTYPE AbortTransactions(AbortTypeEnum kind, VARIANT transaction) override;

 private:
  HRESULT FindOrCreateTransaction(ULONG id, CQzTransaction** wrapper);
  HRESULT FindOrCreateCheckPoint(ULONG id, CQzCheckPoint** wrapper);
  HRESULT StartDocumentTransaction(Document* document, BSTR name, ULONG* id);
  HRESULT ListTransactions(bool completed, TransactionsEnumerator** transactions);
  void AttachBypassObserver(CQzTransaction* transaction);

  std::wstring m_pendingName;
  CQzApplicationBase* m_application;
  std::map<ULONG, CQzTransaction*> m_transactions;
  std::map<ULONG, CQzCheckPoint*> m_checkPoints;
  CQzTransactionEvents* m_events = nullptr;
};

#pragma GCC diagnostic pop

// Holds back the cached-graphics refresh of one document for the life of one transaction: made by
// StartTransactionWithOptions with "SuppressGraphicsNotification"; at the before-end or
// before-abort notification of its transaction it puts the document's saved refresh state back and
// deletes itself.
class QzBypassPCRTxnObserver : public RSeTxnObserver {
 public:
  explicit QzBypassPCRTxnObserver(ULONG id) : m_id(id) {}

  UTxResult OnPreEnd(RSeTxn* txn) override;
  void OnPreAbort(RSeTxn* txn) override;

  // Through the document's refresh control: its flag saved into the observer, then set to
  // suspend; and the framework's cached-graphics refresh switched. Nothing without a database.
  static void SetDocumentRefreshSuspended(QzBypassPCRTxnObserver* observer, bool suspend, RSeDatabase* database);

 private:
  void Restore(RSeTxn* txn);

  ULONG m_id;
  bool m_saved = false;
};

// Transaction starts, ends and aborts, and the resets of the global transaction id, that the
// manager and the Transaction object share.
namespace QzTxnSteps {

// The user-interface private factory's brackets around one start, end or abort: Before calls its
// position 26 with a token set to 0, After its position 27 with that token. Each asks for the
// factory when called and does nothing without one; their results are not used.
class UIBracket {
 public:
  void Before();
  void After();

 private:
  LONG_PTR m_token = 0;
};

// Resets the global transaction id when it names id (before the database ends or aborts it).
void ResetGlobalIfIs(ULONG id);
// After an abort or a go-to: resets the global transaction id when the transaction it names is no
// longer open in the database (an abort that closed it without naming it).
void ForgetClosedGlobalTransaction();
// After an end: the active document's views, when the current transaction is not identified.
void UpdateViewsAfterEnd();

}  // namespace QzTxnSteps
