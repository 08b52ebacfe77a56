/*
 * Answers the transaction calls of the API by asking RSeTxnMgr at call time and handing out cached
 * wrappers keyed by transaction or check point id. Document starts funnel through
 * StartDocumentTransaction, which turns a Document into its FWxSceneDoc and refuses while SVxApp
 * holds a global transaction id. Starts, ends and aborts must keep that id in step with the
 * database, or later document starts fail; the QzTxnSteps functions do the resets. Undo and redo
 * go to the user interface when its factory exists, else straight to RSeTxnMgr. The bypass
 * observer at the end suspends a document's refresh until its transaction ends or aborts.
 */
#include "qztransactionmanager.h"

#include <new>
#include <vector>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "fwx.h"
#include "fwxscenedoc.h"
#include "qzaccess.h"
#include "qzapplicationbase.h"
#include "qzfilerefutil.h"
#include "qzmisc.h"
#include "qznamevaluemap.h"
#include "qzprivateinterfaces.h"
#include "qztransaction.h"
#include "qztransactionevents.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "svxdocutil.h"
#include "ucxcachedgraphicsutil.h"

namespace {

constexpr ULONG kInnermostStartedTxn = RSeTxnMgr::kInnermostStartedTxn;
constexpr ULONG kCurrentTxn = RSeTxnMgr::kCurrentTxn;
constexpr ULONG kLastCompletedTxn = RSeTxnMgr::kLastCompletedTxn;
// The same value AbortTransactions passes as RSeTxnMgr::kAllOpenTxns; RedoTransaction hands it to
// RedoTxn, where it selects what to redo, hence the second name.
constexpr ULONG kAllOpenOrLastUndone = RSeTxnMgr::kAllOpenTxns;
constexpr ULONG kNoGlobal = SVxApp::kNoGlobalTransaction;

bool GlobalTransactionOpen(const SVxApp* app) { return app->GetGlobalTransactionId() != kNoGlobal; }

// The transaction for 0xFFFFFFF7, else for 0xFFFFFFFE.
RSeTxn* CurrentForEnd() {
  // Either lookup can find nothing, so the result may be null; both callers turn that into E_FAIL.
  RSeTxn* txn = RSeTxnMgr::GetTxn(kInnermostStartedTxn);
  return txn ? txn : RSeTxnMgr::GetTxn(kCurrentTxn);
}

// Undo and redo need the current transaction to exist and not to be identified.
HRESULT RequireNoOpenIdentifiedTransaction() {
  RSeTxn* current = RSeTxnMgr::GetTxn(kCurrentTxn);
  return current && !current->IsIdentified() ? S_OK : E_FAIL;
}

// Drops one reference per non-null entry and empties the list, so a second call releases nothing
// twice.
void ReleaseAll(std::vector<IUnknown*>& items) {
  for (IUnknown* item : items)
    if (item) item->Release();
  items.clear();
}

}  // namespace

// Steps shared with the Transaction object.

namespace QzTxnSteps {

void UIBracket::Before() {
  // Cleared here so that After passes 0, and not an old token, when the factory is absent now but
  // present by the time After asks for it.
  m_token = 0;
  if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) ui->PreTransactionOperation(&m_token);
}

void UIBracket::After() {
  if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) ui->PostTransactionOperation(m_token);
}

void ResetGlobalIfIs(ULONG id) {
  SVxApp* app = SVxApp::Get();
  if (app && app->GetGlobalTransactionId() == id) app->SetGlobalTransactionId(kNoGlobal);
}

void ForgetClosedGlobalTransaction() {
  SVxApp* app = SVxApp::Get();
  if (!app || !GlobalTransactionOpen(app)) return;
  // Example: with global id 7 and open transactions 9 and its parent 7, the walk finds 7 and keeps
  // the id; with 9 and parent 8 it runs off the top and resets it. No open transaction at all also
  // resets it.
  const ULONG global = app->GetGlobalTransactionId();
  // The open transactions are the current one and its parents.
  for (RSeTxn* open = RSeTxnMgr::GetTxn(kCurrentTxn); open; open = open->Parent())
    if (open->Id() == global) return;
  app->SetGlobalTransactionId(kNoGlobal);
}

void UpdateViewsAfterEnd() {
  RSeTxn* current = RSeTxnMgr::GetTxn(kCurrentTxn);
  // When a nested transaction ends inside an identified one, the outer one is current again and
  // the views are left alone until a later end finds no identified transaction current.
  if (!current || current->IsIdentified()) return;
  if (FWxSceneDoc* active = SVxDocUtil::GetActiveDocument()) active->UpdateViews();
}

}  // namespace QzTxnSteps

// The manager.

CQzTransactionManager::CQzTransactionManager(CQzApplicationBase* application)
    : XUnknown(nullptr), XObjectSupport(this), m_application(application) {}

CQzTransactionManager::~CQzTransactionManager() {
  // The member is nulled and the back link cut before the release, because a client may still hold
  // the events object and it would otherwise keep a pointer to a dead manager.
  if (CQzTransactionEvents* events = m_events) {
    m_events = nullptr;
    events->ClearManager();
    events->ExternalRelease();
  }
  // A cached wrapper still here holds only the cache's reference: nobody else keeps it.
  std::map<ULONG, CQzTransaction*> transactions;
  // The wrappers are released from a local map, so a call back into the manager during a release
  // meets an empty cache and cannot disturb the iteration.
  transactions.swap(m_transactions);
  for (auto& [id, wrapper] : transactions) {
    wrapper->ClearManager();
    wrapper->ExternalRelease();
  }
  std::map<ULONG, CQzCheckPoint*> checkPoints;
  checkPoints.swap(m_checkPoints);
  for (auto& [id, wrapper] : checkPoints) {
    wrapper->ClearManager();
    wrapper->ExternalRelease();
  }
}

HRESULT CQzTransactionManager::InternalQueryInterface(REFIID riid, void** ppv) {
  // The conversions pick the right base subobject for each face; IDispatch is answered with the
  // TransactionManager pointer, so both ids give the same address.
  TransactionManager* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_TransactionManager, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzTransactionManager::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_TransactionManager, cache);
}

HRESULT CQzTransactionManager::GetNativeObject(void**) { return QzNotImplemented(); }

// Caches.

HRESULT CQzTransactionManager::FindOrCreateTransaction(ULONG id, CQzTransaction** wrapper) {
  *wrapper = nullptr;
  // Reserved ids are selectors such as the current transaction, whose meaning moves. Caching a
  // wrapper under 0xFFFFFFFE would tie it to no particular transaction.
  if (id >= RSeTxnMgr::kFirstReservedId) return E_INVALIDARG;
  return ApiBody("FindOrCreateTransaction", [&]() -> HRESULT {
    auto it = m_transactions.find(id);
    if (it != m_transactions.end()) {
      *wrapper = it->second;  // no reference: the caller's QueryInterface adds the first client's
      return S_OK;
    }
    CQzTransaction* made = new CQzTransaction(id, this);
    // This reference keeps the wrapper alive with no client, so repeated requests for an id get
    // the same object until RemoveCachedTransaction or the destructor drops it.
    made->ExternalAddRef();  // the cache's
    m_transactions.emplace(id, made);
    *wrapper = made;
    return S_OK;
  });
}

HRESULT CQzTransactionManager::FindOrCreateCheckPoint(ULONG id, CQzCheckPoint** wrapper) {
  *wrapper = nullptr;
  // Check points have a map of their own, so a number used both as a transaction id and as a check
  // point id never yields the wrong kind of wrapper.
  if (id >= RSeTxnMgr::kFirstReservedId) return E_INVALIDARG;
  return ApiBody("FindOrCreateCheckPoint", [&]() -> HRESULT {
    auto it = m_checkPoints.find(id);
    if (it != m_checkPoints.end()) {
      *wrapper = it->second;
      return S_OK;
    }
    CQzCheckPoint* made = new CQzCheckPoint(id, this);
    made->ExternalAddRef();
    m_checkPoints.emplace(id, made);
    *wrapper = made;
    return S_OK;
  });
}

HRESULT CQzTransactionManager::GetTransactionObject(ULONG id, REFIID riid, void** ppv) {
  QZ_CHECK_OUT(ppv);
  // Borrowed from the cache and not released here; only the query below adds a reference for the
  // client. If riid is refused, the wrapper stays cached.
  CQzTransaction* wrapper = nullptr;
  QZ_RETURN_IF_FAILED(FindOrCreateTransaction(id, &wrapper));
  return wrapper->ExternalQueryInterface(riid, ppv);
}

HRESULT CQzTransactionManager::GetCheckPointObject(ULONG id, REFIID riid, void** ppv) {
  QZ_CHECK_OUT(ppv);
  CQzCheckPoint* wrapper = nullptr;
  QZ_RETURN_IF_FAILED(FindOrCreateCheckPoint(id, &wrapper));
  return wrapper->ExternalQueryInterface(riid, ppv);
}

void CQzTransactionManager::RemoveCachedTransaction(ULONG id) {
  auto it = m_transactions.find(id);
  if (it == m_transactions.end()) return;
  CQzTransaction* wrapper = it->second;
  // The entry goes before the release: if that was the last reference, the wrapper dies while the
  // map no longer points to it.
  m_transactions.erase(it);
  wrapper->ExternalRelease();
}

void CQzTransactionManager::RemoveCachedCheckPoint(ULONG id) {
  auto it = m_checkPoints.find(id);
  if (it == m_checkPoints.end()) return;
  CQzCheckPoint* wrapper = it->second;
  m_checkPoints.erase(it);
  wrapper->ExternalRelease();
}

// Properties.

HRESULT CQzTransactionManager::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kTransactionManagerObject;
  return S_OK;
}

HRESULT CQzTransactionManager::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzTransactionManager::get_Parent(IDispatch** parent) { return QzGetApplication(parent); }

HRESULT CQzTransactionManager::ListTransactions(bool completed, TransactionsEnumerator** transactions) {
  QZ_CHECK_OUT(transactions);
  return ApiBody("ListTransactions", [&]() -> HRESULT {
    const USHORT count =
        static_cast<USHORT>(completed ? RSeTxnMgr::GetCompletedTxns(true) : RSeTxnMgr::GetUndoneTxns(true));
    std::vector<IUnknown*> items;
    for (USHORT i = 0; i < count; ++i) {
      RSeTxn* txn = completed ? RSeTxnMgr::GetCompletedTxn(i, true) : RSeTxnMgr::GetUndoneTxn(i, true);
      // An index without a transaction is skipped, so the enumerator can hold fewer items than
      // count.
      if (!txn) continue;
      IUnknown* item = nullptr;
      HRESULT hr = GetTransactionObject(txn->Id(), IID_IUnknown, reinterpret_cast<void**>(&item));
      // One failure gives up the whole list: the references gathered so far are dropped and no
      // partial enumerator is returned.
      if (FAILED(hr)) {
        ReleaseAll(items);
        return hr;
      }
      items.push_back(item);
    }
    HRESULT hr =
        CreateTransactionsEnumerator(items, IID_TransactionsEnumerator, reinterpret_cast<void**>(transactions));
    // The list's own references end here whether or not the enumerator was made.
    ReleaseAll(items);
    return hr;
  });
}

HRESULT CQzTransactionManager::get_CompletedTransactions(TransactionsEnumerator** transactions) {
  return ListTransactions(true, transactions);
}

HRESULT CQzTransactionManager::get_UndoneTransactions(TransactionsEnumerator** transactions) {
  return ListTransactions(false, transactions);
}

HRESULT CQzTransactionManager::get_CurrentTransaction(Transaction** transaction) {
  QZ_CHECK_OUT(transaction);
  // The same choice as EndCurrentTransaction makes, so a client sees the transaction that call
  // would end.
  RSeTxn* txn = CurrentForEnd();
  QZ_RETURN_IF_NULL(txn, E_FAIL);
  return GetTransactionObject(txn->Id(), IID_Transaction, reinterpret_cast<void**>(transaction));
}

HRESULT CQzTransactionManager::get_TransactionEvents(TransactionEventsObject** events) {
  QZ_CHECK_OUT(events);
  // After ClearApplication this fails even if the events object already exists.
  QZ_RETURN_IF_NULL(m_application, E_FAIL);
  if (!m_events) {
    CQzTransactionEvents* made = new (std::nothrow) CQzTransactionEvents(this);
    QZ_RETURN_IF_NULL(made, E_OUTOFMEMORY);
    made->ExternalAddRef();  // the manager's
    // Stored before InitTxnObserver, so that TransactionEventsMember already answers with the
    // object while the observer is being set up. Later requests skip this block and only add a
    // client reference.
    m_events = made;
    m_application->InitTxnObserver();
  }
  return m_events->ExternalQueryInterface(IID_TransactionEventsObject, reinterpret_cast<void**>(events));
}

// Starts.

HRESULT CQzTransactionManager::StartDocumentTransaction(Document* document, BSTR name, ULONG* id) {
  *id = 0;
  // A null BSTR is refused although COM usually treats it as an empty string; an allocated BSTR of
  // length zero passes.
  if (!document || !name) return E_INVALIDARG;
  SVxApp* app = SVxApp::Get();
  // While a global transaction is open, no other document transaction may start, whichever public
  // method asked.
  if (!app || GlobalTransactionOpen(app)) return E_FAIL;
  _IQzObjectSupport* support = nullptr;
  if (FAILED(document->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support))) || !support)
    return E_FAIL;
  void* native = nullptr;
  HRESULT hr = support->GetNativeObject(&native);
  // The native pointer is not reference counted here; the caller's Document reference is what the
  // rest of the method relies on.
  support->Release();
  if (FAILED(hr) || !native) return E_FAIL;
  auto* scene = static_cast<FWxSceneDoc*>(native);
  return ApiBody("StartDocumentTransaction", [&]() -> HRESULT {
    QzTxnSteps::UIBracket ui;
    ui.Before();
    // SysStringLen keeps the full length of the name, embedded nulls included: L"a\0b" stays three
    // characters. A start that reports failure still gets its closing bracket call.
    const bool started = RSeTxnMgr::StartTxn(scene->GetRSeDb(), std::wstring(name, SysStringLen(name)), id).IsSuccess();
    ui.After();
    return started ? S_OK : E_FAIL;
  });
}

HRESULT CQzTransactionManager::StartTransaction(Document* document, BSTR name, Transaction** transaction) {
  QZ_CHECK_OUT(transaction);
  QZ_RETURN_IF_NULL(document, E_INVALIDARG);
  ULONG id = 0;
  QZ_RETURN_IF_FAILED(StartDocumentTransaction(document, name, &id));
  return GetTransactionObject(id, IID_Transaction, reinterpret_cast<void**>(transaction));
}

HRESULT CQzTransactionManager::StartGlobalTransaction(Document* document, BSTR name, Transaction** transaction) {
  QZ_CHECK_OUT(transaction);
  QZ_RETURN_IF_NULL(document, E_INVALIDARG);
  SVxApp* app = SVxApp::Get();
  if (!app || !QzAccess::QzInvokeSetting::IsWritePermitted() || GlobalTransactionOpen(app)) return E_FAIL;
  ULONG id = 0;
  QZ_RETURN_IF_FAILED(StartDocumentTransaction(document, name, &id));
  // Set only after the start succeeded: StartDocumentTransaction refuses while a global id is
  // present, so setting it earlier would make this method block itself.
  app->SetGlobalTransactionId(id);
  return GetTransactionObject(id, IID_Transaction, reinterpret_cast<void**>(transaction));
}

HRESULT CQzTransactionManager::StartUnboundTransaction(Transaction** transaction) {
  QZ_CHECK_OUT(transaction);
  ULONG id = 0;
  RSeTxnMgr::StartTxn(nullptr, std::wstring(), &id);
  // Success is judged by the id, which stays 0 if StartTxn assigned none; the returned result is
  // not consulted.
  if (id == 0) return E_FAIL;
  return GetTransactionObject(id, IID_Transaction, reinterpret_cast<void**>(transaction));
}

HRESULT CQzTransactionManager::StartUnboundNamedTransaction(BSTR name, Transaction** transaction) {
  // The out is cleared before anything is refused, as every method of the table does.
  if (transaction) *transaction = nullptr;
  if (!name || !transaction) return E_FAIL;
  RSeTxn* current = RSeTxnMgr::GetTxn(kCurrentTxn);
  if (!current || current->IsIdentified()) return E_FAIL;
  ULONG empty = 0;
  // A nameless transaction without a database is started and ended before the real one; if either
  // step fails, the real one is not started.
  if (RSeTxnMgr::StartTxn(nullptr, std::wstring(), &empty).IsFailure()) return E_FAIL;
  if (RSeTxnMgr::EndTxn(empty).IsFailure()) return E_FAIL;
  HRESULT hr = StartUnboundTransaction(transaction);
  if (FAILED(hr)) return hr;
  return ApiBody("StartUnboundNamedTransaction", [&]() -> HRESULT {
    // Kept only once the transaction exists, so a failed start leaves an earlier pending name as
    // it was. A success replaces it.
    m_pendingName.assign(name, SysStringLen(name));
    return hr;
  });
}

HRESULT CQzTransactionManager::StartTransactionWithOptions(Document* document, BSTR name, NameValueMap* options,
                                                           Transaction** transaction) {
  if (transaction) *transaction = nullptr;
  // A null name is not tested here but in StartDocumentTransaction, so with a global transaction
  // open it yields E_FAIL and not E_INVALIDARG.
  if (!document || !options || !transaction) return E_INVALIDARG;
  SVxApp* app = SVxApp::Get();
  QZ_RETURN_IF_NULL(app, E_FAIL);
  bool global = false;
  bool suppressGraphics = false;
  // A missing or unreadable option counts as false; the assignment covers a GetValue that failed
  // after writing to the variable.
  if (FAILED(QzNameValueMapUtil::GetValue(options, L"Global", global))) global = false;
  if (FAILED(QzNameValueMapUtil::GetValue(options, L"SuppressGraphicsNotification", suppressGraphics)))
    suppressGraphics = false;
  // Write permission matters only for the Global option; a plain start with options goes on
  // without it.
  if (global && !QzAccess::QzInvokeSetting::IsWritePermitted()) return E_FAIL;
  if (GlobalTransactionOpen(app)) return E_FAIL;
  ULONG id = 0;
  QZ_RETURN_IF_FAILED(StartDocumentTransaction(document, name, &id));
  if (global) app->SetGlobalTransactionId(id);
  HRESULT hr = GetTransactionObject(id, IID_Transaction, reinterpret_cast<void**>(transaction));
  if (suppressGraphics && *transaction) {
    // The client's pointer is an interface, while the observer needs the wrapper itself;
    // GetTransactionObject has just put it in the cache under this id.
    auto it = m_transactions.find(id);
    if (it != m_transactions.end()) AttachBypassObserver(it->second);
  }
  return hr;
}

// Ends, aborts, check points.

HRESULT CQzTransactionManager::EndCurrentTransaction(Transaction** transaction) {
  QZ_CHECK_OUT(transaction);
  RSeTxn* txn = CurrentForEnd();
  QZ_RETURN_IF_NULL(txn, E_FAIL);
  QZ_RETURN_IF_NULL(SVxApp::Get(), E_FAIL);
  // Read now because the transaction is gone from the open ones after EndTxn; from here on only
  // the id is used.
  const ULONG id = txn->Id();
  QzTxnSteps::UIBracket ui;
  ui.Before();
  QzTxnSteps::ResetGlobalIfIs(id);
  const bool ended = RSeTxnMgr::EndTxn(id).IsSuccess();
  ui.After();
  QzTxnSteps::UpdateViewsAfterEnd();
  if (!ended) return E_FAIL;
  // Names the transaction just ended, not the one that has become current.
  return GetTransactionObject(id, IID_Transaction, reinterpret_cast<void**>(transaction));
}

HRESULT CQzTransactionManager::AbortTransactions(AbortTypeEnum kind, VARIANT transaction) {
  ULONG id = 0;
  switch (kind) {
    case kAbortAllOpenTransactions:
      id = RSeTxnMgr::kAllOpenTxns;
      break;
    case kAbortLastCompletedTransaction:
      id = kLastCompletedTxn;
      break;
    case kAbortCurrentTransaction:
      id = kCurrentTxn;
      break;
    case kAbortGivenTransaction: {
      const VARIANT* given = &transaction;
      // Script callers often pass a variant by reference; one level is unwrapped.
      if (given->vt == (VT_BYREF | VT_VARIANT)) {
        given = given->pvarVal;
        QZ_RETURN_IF_NULL(given, E_INVALIDARG);
      }
      // An omitted optional argument arrives as VT_ERROR with DISP_E_PARAMNOTFOUND and is refused
      // like an empty one.
      if (given->vt == VT_EMPTY || given->vt == VT_NULL ||
          (given->vt == VT_ERROR && given->scode == DISP_E_PARAMNOTFOUND))
        return E_INVALIDARG;
      Transaction* object = nullptr;
      if (FAILED(QzMisc::GetInterfaceFromVariant(*given, IID_Transaction, reinterpret_cast<void**>(&object))) ||
          !object)
        return E_INVALIDARG;
      // COM guarantees one IUnknown pointer per object, which makes it the reliable key for
      // recognising a wrapper of this implementation. A Transaction implemented elsewhere ends in
      // E_FAIL.
      IUnknown* identity = nullptr;
      HRESULT hr = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
      object->Release();
      CQzTransaction* own = SUCCEEDED(hr) && identity ? CQzTransaction::FromIdentity(identity) : nullptr;
      if (identity) identity->Release();
      QZ_RETURN_IF_NULL(own, E_FAIL);
      // Both local references are already released; the caller's variant still holds the object,
      // so the wrapper can be read.
      id = own->Id();
      break;
    }
    default:
      return E_INVALIDARG;
  }
  // Asked before the global id is touched, so a refused abort leaves that id unchanged.
  if (!RSeTxnMgr::IsTxnAbortable(id)) return E_FAIL;
  QZ_RETURN_IF_NULL(SVxApp::Get(), E_FAIL);
  QzTxnSteps::ResetGlobalIfIs(id);
  const bool aborted = RSeTxnMgr::AbortTxns(id).IsSuccess();
  // Covers what the reset above cannot match. Example: global id 7 and an abort of all open
  // transactions, where id is a selector and not 7; afterwards 7 is no longer in the open chain
  // and is reset here.
  QzTxnSteps::ForgetClosedGlobalTransaction();
  return aborted ? S_OK : E_FAIL;
}

HRESULT CQzTransactionManager::SetCheckPoint(CheckPoint** checkPoint) {
  QZ_CHECK_OUT(checkPoint);
  ULONG id = 0;
  if (RSeTxnMgr::CheckPointTxn(&id).IsFailure()) return E_FAIL;
  return GetCheckPointObject(id, IID_CheckPoint, reinterpret_cast<void**>(checkPoint));
}

HRESULT CQzTransactionManager::GoToCheckPoint(CheckPoint* checkPoint) {
  QZ_RETURN_IF_NULL(checkPoint, E_INVALIDARG);
  LONG id = 0;
  QZ_RETURN_IF_FAILED(checkPoint->get_Id(&id));
  // The interface carries the id as a signed LONG; the cast restores large ones, so -2147483648
  // becomes 0x80000000 again.
  const bool gone = RSeTxnMgr::AbortTxns(static_cast<ULONG>(id)).IsSuccess();
  QzTxnSteps::ForgetClosedGlobalTransaction();
  return gone ? S_OK : E_FAIL;
}

// Undo and redo.

HRESULT CQzTransactionManager::UndoTransaction() {
  QZ_RETURN_IF_FAILED(RequireNoOpenIdentifiedTransaction());
  // With a user interface present it does the whole undo, and its result is returned as it is.
  if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) return ui->Undo();
  // Nothing to undo counts as success.
  if (RSeTxnMgr::GetCompletedTxns(true) == 0) return S_OK;
  // Documents that lose their last reference during the undo must not be closed under it. The
  // setting is switched back on only if it was on before, so a caller that had disabled it keeps
  // it disabled.
  const bool closing = SVxDocUtil::IsCloseUnreferencedDocumentsEnabled();
  if (closing) SVxDocUtil::DisableCloseUnreferencedDocuments();
  if (RSeTxnMgr::GetTxn(kLastCompletedTxn)) RSeTxnMgr::UndoTxn(kLastCompletedTxn);
  if (closing) SVxDocUtil::EnableCloseUnreferencedDocuments();
  return S_OK;
}

HRESULT CQzTransactionManager::RedoTransaction() {
  QZ_RETURN_IF_FAILED(RequireNoOpenIdentifiedTransaction());
  if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) return ui->Redo();
  if (RSeTxnMgr::GetUndoneTxns(true) == 0) return S_OK;
  RSeTxnMgr::RedoTxn(kAllOpenOrLastUndone);
  // Runs after RedoTxn, as the work it handles was put off during the redo; the user-interface
  // path above does not come through here.
  FWx::DeferredPostRedo();
  return S_OK;
}

HRESULT CQzTransactionManager::ClearTransactionChain() {
  QZ_RETURN_IF_FAILED(RequireNoOpenIdentifiedTransaction());
  RSeTxnMgr::ClearTxnChain();
  return S_OK;
}

// The bypass observer.

void CQzTransactionManager::AttachBypassObserver(CQzTransaction* transaction) {
  // Suppression is best effort: this method reports nothing, so the started transaction still
  // reaches the client without it.
  auto* observer = new (std::nothrow) QzBypassPCRTxnObserver(transaction->Id());
  if (!observer) return;
  RSeTxn* txn = RSeTxnMgr::GetTxn(transaction->Id());
  if (!txn) return;
  QzBypassPCRTxnObserver::SetDocumentRefreshSuspended(observer, true, txn->Database());
}

void QzBypassPCRTxnObserver::SetDocumentRefreshSuspended(QzBypassPCRTxnObserver* observer, bool suspend,
                                                         RSeDatabase* database) {
  if (!database) return;
  FWxSceneDoc* scene = SVxDocUtil::DocumentOf(database);
  if (!scene) return;
  // Borrowed from the document, so it is not released here, unlike the Document reference queried
  // from it.
  IUnknown* controlling = scene->GetControllingUnknown();
  if (!controlling) return;
  Document* document = nullptr;
  if (FAILED(controlling->QueryInterface(IID_Document, reinterpret_cast<void**>(&document))) || !document) return;
  _IQzTalmarisDocumentSupport* support = nullptr;
  if (SUCCEEDED(document->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))) &&
      support) {
    _IQzRefreshControl* control = nullptr;
    if (SUCCEEDED(support->GetRefreshControl(&control)) && control) {
      // The old flag must be read before it is overwritten. Restore comes through here too and so
      // overwrites m_saved, but suspend was passed by value and still carries the state to put
      // back.
      control->GetRefreshSuspended(&observer->m_saved);
      control->SetRefreshSuspended(suspend);
      control->Release();
    }
    support->Release();
  }
  // Done even if the document offers no refresh control; m_saved then keeps its initial false, and
  // Restore switches the refresh on again.
  UCxCachedGraphicsUtil::SetSuspendRefresh(suspend, scene);
  document->Release();
}

void QzBypassPCRTxnObserver::Restore(RSeTxn* txn) {
  SetDocumentRefreshSuspended(this, m_saved, txn->Database());
  // The observer is gone after this, so no caller may touch a member once Restore returns.
  delete this;
}

UTxResult QzBypassPCRTxnObserver::OnPreEnd(RSeTxn* txn) {
  // Notifications for other transactions are ignored: an observer for 12 stays suspended while a
  // nested 13 ends. The id is compared first because Restore deletes this object.
  if (txn && txn->Id() == m_id) Restore(txn);
  return UTxResult::Success();
}

void QzBypassPCRTxnObserver::OnPreAbort(RSeTxn* txn) {
  // The abort path to the same restore; whichever of the two notifications comes first for the id
  // ends the observer's life.
  if (txn && txn->Id() == m_id) Restore(txn);
}
