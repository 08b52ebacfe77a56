/*
 * Turns API calls on one transaction into lookups and requests to RSeTxnMgr by id. No RSeTxn
 * pointer is kept between calls, so a wrapper can outlive its transaction. Related wrappers come
 * through the manager link; once that link is cleared, the calls that need it give E_FAIL. The one
 * piece of state a transaction wrapper adds is its list of suppressed event names, which goes back
 * to the framework before the transaction is ended, aborted or merged, and at the latest when the
 * wrapper is destroyed.
 */
#include "qztransaction.h"

#include <oleauto.h>

#include <algorithm>
#include <cwctype>
#include <new>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "apiroutines.h"
#include "brxarrangement.h"
#include "brxdocmanager.h"
#include "fwxscenedoc.h"
#include "qzprivateinterfaces.h"
#include "qztransactionmanager.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "svxdocutil.h"
#include "xkeepalive.h"
#include "xliveobjects.h"

namespace {

// Passed where an id is expected. The manager resolves them at the time of the call, so two calls
// with the same constant can give different transactions.
constexpr ULONG kCurrentTxn = RSeTxnMgr::kCurrentTxn;
constexpr ULONG kLastCompletedTxn = RSeTxnMgr::kLastCompletedTxn;

// How AbortTransactions tells this library's wrappers from other objects that answer Transaction.
using LiveTransactions = QzLiveObjects<CQzTransaction>;

// The length is explicit, so a null character inside a BSTR does not cut the name short.
// Characters are mapped one for one, which keeps the length unchanged.
std::wstring UpperCase(const OLECHAR* text, UINT length) {
  std::wstring upper(text, length);
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return upper;
}

// Every entry queried for IUnknown is released again once the enumerator holds its own.
void ReleaseAll(std::vector<IUnknown*>& items) {
  // Null entries are skipped. The list is cleared afterwards because its pointers are no longer
  // owned, so a second call releases nothing twice.
  for (IUnknown* item : items)
    if (item) item->Release();
  items.clear();
}

// The items stay the caller's: it must still release its own references afterwards, whatever this
// returns.
template <class Enumerator>
HRESULT CreateEnumerator(const std::vector<IUnknown*>& items, REFIID iid, void** out) {
  QZ_CHECK_OUT(out);
  return ApiBody("CreateEnumerator", [&]() -> HRESULT {
    Enumerator* enumerator = new Enumerator(items, 0);
    return QzHandOutNewObject(enumerator, iid, out);
  });
}

}  // namespace

// The wrapper base.

void CQzTxnWrapper::_DoRef(bool adding) {
  // The counting rule is shared by both kinds of wrapper. The lambda adds the part that differs,
  // the cache to leave, because a Transaction and a CheckPoint with the same id sit in separate
  // caches.
  QzCachedDoRef(*this, adding, m_manager, [this](CQzTransactionManager* manager) { LeaveCache(manager); });
}

// Looked up afresh on each call, since the transaction may have gone since the last one. Callers
// must allow for null and should not store the result.
RSeTxn* CQzTxnWrapper::Txn() const { return RSeTxnMgr::GetTxn(m_id); }

HRESULT CQzTxnWrapper::ParentBody(TransactionManager** manager) {
  QZ_CHECK_OUT(manager);
  QZ_RETURN_IF_NULL(m_manager, E_FAIL);
  return m_manager->ExternalQueryInterface(IID_TransactionManager, reinterpret_cast<void**>(manager));
}

HRESULT CQzTxnWrapper::ApplicationBody(IDispatch** application) {
  QZ_CHECK_OUT(application);
  QZ_RETURN_IF_NULL(m_manager, E_FAIL);
  return m_manager->get_Application(application);
}

HRESULT CQzTxnWrapper::IdBody(LONG* id) {
  QZ_RETURN_IF_NULL(id, E_INVALIDARG);
  *id = static_cast<LONG>(m_id);
  return S_OK;
}

HRESULT CQzTxnWrapper::NameBody(BSTR* name) { return TxnNameToBstr(Txn(), name); }

// Transaction.

CQzTransaction::CQzTransaction(ULONG id, CQzTransactionManager* manager)
    : CQzTxnWrapper(id, manager), XObjectSupport(this) {
  // Registration is what lets FromIdentity recognise this object later; the destructor takes it
  // out again.
  LiveTransactions::Add(this);
}

CQzTransaction::~CQzTransaction() {
  // The list of held-back names dies with this object, so this is the last chance to hand them
  // back under this id.
  ReleaseSuppressedDocuments();
  LiveTransactions::Remove(this);
}

CQzTransaction* CQzTransaction::FromIdentity(IUnknown* identity) {
  return LiveTransactions::FromUnknown(identity);
}

HRESULT CQzTransaction::InternalQueryInterface(REFIID riid, void** ppv) {
  Transaction* dispatch = this;
  _IQzObjectSupport* support = this;
  // The class has several interface bases at different addresses, so each entry is a pointer
  // already converted to its own interface type, not a bare this.
  return QzFindFace(riid, ppv,
                    {{&IID_Transaction, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzTransaction::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_Transaction, cache);
}

void CQzTransaction::LeaveCache(CQzTransactionManager* manager) { manager->RemoveCachedTransaction(m_id); }

// Hands out the bare RSeTxn pointer with no reference taken on it, so the caller must not keep it
// beyond the life of the transaction.
HRESULT CQzTransaction::GetNativeObject(void** native) {
  QZ_CHECK_OUT(native);
  RSeTxn* txn = Txn();
  QZ_RETURN_IF_NULL(txn, E_FAIL);
  *native = txn;
  return S_OK;
}

HRESULT CQzTransaction::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kTransactionObject;
  return S_OK;
}

// Follows id, transaction, database and document, and stops at the first one that is missing. Pass
// null for scene to ask just whether there is a document; on false, scene is left as it was.
bool CQzTransaction::GetTransactionDocument(FWxSceneDoc** scene) const {
  RSeTxn* txn = Txn();
  if (!txn || !txn->Database()) return false;
  FWxSceneDoc* document = SVxDocUtil::DocumentOf(txn->Database());
  if (!document) return false;
  if (scene) *scene = document;
  return true;
}

HRESULT CQzTransaction::get_Document(Document** document) {
  QZ_CHECK_OUT(document);
  FWxSceneDoc* scene = nullptr;
  if (!GetTransactionDocument(&scene)) return E_FAIL;
  IUnknown* controlling = scene->GetControllingUnknown();
  QZ_RETURN_IF_NULL(controlling, E_FAIL);
  // The reference the client receives comes from this QueryInterface; the scene and controlling
  // pointers before it are merely borrowed.
  return controlling->QueryInterface(IID_Document, reinterpret_cast<void**>(document));
}

HRESULT CQzTransaction::get_IsNested(VARIANT_BOOL* nested) {
  QZ_RETURN_IF_NULL(nested, E_INVALIDARG);
  *nested = VARIANT_FALSE;
  if (!GetTransactionDocument(nullptr)) return E_FAIL;
  // Txn() needs no null check here, because GetTransactionDocument has just succeeded and it fails
  // without a transaction. A parent that is not identified does not count as nesting.
  RSeTxn* parent = Txn()->Parent();
  *nested = parent && parent->IsIdentified() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQzTransaction::IdentifyWithDocument(Document* document) {
  QZ_RETURN_IF_NULL(document, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_manager, E_FAIL);
  RSeTxn* txn = Txn();
  QZ_RETURN_IF_NULL(txn, E_FAIL);
  // Identification happens once: a transaction that already has its document is refused before the
  // document argument is looked at.
  if (txn->IsIdentified()) return E_FAIL;
  // The database identifies its current transaction: asked of any other wrapper, it would name a
  // transaction this one does not stand for.
  if (RSeTxnMgr::GetTxn(kCurrentTxn) != txn) return E_FAIL;
  _IQzTalmarisDocumentSupport* support = nullptr;
  if (FAILED(document->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))) ||
      !support)
    return E_FAIL;
  RSeDatabase* database = nullptr;
  HRESULT hr = support->GetDatabase(&database);
  // The interface serves just to read the database pointer, so it is released before the result is
  // tested, which covers the failing path as well.
  support->Release();
  if (FAILED(hr)) return hr;
  return ApiBody("Transaction::IdentifyWithDocument", [&]() -> HRESULT {
    const std::wstring name = m_manager->PendingTransactionName();
    if (RSeTxnMgr::IdentifyCurrentTxn(database, name).IsFailure()) return E_FAIL;
    // The pending name is used up on success alone. When identification fails it stays with the
    // manager, and a later attempt still finds it.
    m_manager->PendingTransactionName().clear();
    return S_OK;
  });
}

HRESULT CQzTransaction::get_ParentTransaction(Transaction** parent) {
  QZ_CHECK_OUT(parent);
  RSeTxn* txn = Txn();
  QZ_RETURN_IF_NULL(txn, E_FAIL);
  RSeTxn* up = txn->Parent();
  // The same parent test as in get_IsNested: an unidentified parent is treated as none, and the
  // answer is then E_FAIL, not S_OK with a null result.
  if (!up || !up->IsIdentified() || !m_manager) return E_FAIL;
  return m_manager->GetTransactionObject(up->Id(), IID_Transaction, reinterpret_cast<void**>(parent));
}

HRESULT CQzTransaction::get_CheckPoints(CheckPointsEnumerator** checkPoints) {
  QZ_CHECK_OUT(checkPoints);
  QZ_RETURN_IF_NULL(m_manager, E_FAIL);
  if (!GetTransactionDocument(nullptr)) return E_FAIL;
  return ApiBody("Transaction::get_CheckPoints", [&]() -> HRESULT {
    std::vector<ULONG> ids;
    // Those of the current transaction, whichever transaction this wrapper stands for.
    if (!RSeTxnMgr::GetChildTxns(kCurrentTxn, false, ids)) return E_FAIL;
    std::vector<IUnknown*> items;
    for (ULONG id : ids) {
      RSeTxn* child = RSeTxnMgr::GetTxn(id);
      // The child ids can include transactions that are not checkpoints, and an id may no longer
      // resolve; both are passed over without failing the call.
      if (!child || !child->IsCheckPoint()) continue;
      IUnknown* item = nullptr;
      HRESULT hr = m_manager->GetCheckPointObject(id, IID_IUnknown, reinterpret_cast<void**>(&item));
      if (FAILED(hr)) {
        // The wrappers gathered so far each carry a reference from the query, so they must be
        // released before leaving early.
        ReleaseAll(items);
        return hr;
      }
      items.push_back(item);
    }
    HRESULT hr = CreateCheckPointsEnumerator(items, IID_CheckPointsEnumerator, reinterpret_cast<void**>(checkPoints));
    // Runs on success and failure alike: a finished enumerator has its own references, and after a
    // failure these are the last ones taken here.
    ReleaseAll(items);
    return hr;
  });
}

HRESULT CQzTransaction::get_ChildTransactions(TransactionsEnumerator** children) {
  QZ_CHECK_OUT(children);
  QZ_RETURN_IF_NULL(m_manager, E_FAIL);
  if (!GetTransactionDocument(nullptr)) return E_FAIL;
  return ApiBody("Transaction::get_ChildTransactions", [&]() -> HRESULT {
    std::vector<ULONG> ids;
    // A failed lookup that delivered no ids is taken as having no children and leads to an empty
    // enumerator. A failure with, say, two ids already in the list is reported as E_FAIL.
    if (!RSeTxnMgr::GetChildTxns(m_id, true, ids) && !ids.empty()) return E_FAIL;
    std::vector<IUnknown*> items;
    for (ULONG id : ids) {
      IUnknown* item = nullptr;
      HRESULT hr = m_manager->GetTransactionObject(id, IID_IUnknown, reinterpret_cast<void**>(&item));
      if (FAILED(hr)) {
        ReleaseAll(items);
        return hr;
      }
      items.push_back(item);
    }
    HRESULT hr = CreateTransactionsEnumerator(items, IID_TransactionsEnumerator, reinterpret_cast<void**>(children));
    ReleaseAll(items);
    return hr;
  });
}

// The order matters: suppressed names are handed back while the id still stands for an open
// transaction, and the user interface bracket encloses the end itself. The bracket is closed and
// the views are updated even when EndTxn fails; its result is kept in ended and returned last.
HRESULT CQzTransaction::End() {
  QZ_RETURN_IF_NULL(SVxApp::Get(), E_FAIL);
  QzTxnSteps::UIBracket ui;
  ui.Before();
  QzTxnSteps::ResetGlobalIfIs(m_id);
  ReleaseSuppressedDocuments();
  const bool ended = RSeTxnMgr::EndTxn(m_id).IsSuccess();
  ui.After();
  QzTxnSteps::UpdateViewsAfterEnd();
  return ended ? S_OK : E_FAIL;
}

HRESULT CQzTransaction::Abort() {
  // Tested before anything is touched, so a refused abort leaves the user interface, the global
  // transaction and the suppressed names as they were.
  if (!RSeTxnMgr::IsTxnAbortable(m_id)) return E_FAIL;
  QZ_RETURN_IF_NULL(SVxApp::Get(), E_FAIL);
  QzTxnSteps::UIBracket ui;
  ui.Before();
  QzTxnSteps::ResetGlobalIfIs(m_id);
  ReleaseSuppressedDocuments();
  const bool aborted = RSeTxnMgr::AbortTxns(m_id).IsSuccess();
  QzTxnSteps::ForgetClosedGlobalTransaction();
  ui.After();
  // Works on the active document, which need not be the one this transaction belongs to. The
  // rebuild is requested before UpdateViews so that the update can take it into account; a missing
  // browser or arrangement skips just the rebuild.
  if (FWxSceneDoc* active = SVxDocUtil::GetActiveDocument()) {
    if (BRxDocManager* browser = active->GetBRxDocManager())
      if (BRxArrangement* arrangement = browser->DefaultArrangement()) arrangement->SetFullRebuild();
    active->UpdateViews();
  }
  return aborted ? S_OK : E_FAIL;
}

HRESULT CQzTransaction::get_TransactionType(TransactionTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  RSeTxn* txn = Txn();
  QZ_RETURN_IF_NULL(txn, E_FAIL);
  switch (txn->Kind()) {
    case RSeTxn::kKindUnbound:
      *type = kUnboundTransactionType;
      return S_OK;
    case RSeTxn::kKindIdentified:
      *type = kIdentifiedTransactionType;
      return S_OK;
    case RSeTxn::kKindCheckPoint:
      *type = kCheckPointTransactionType;
      return S_OK;
    // An unknown kind is an error, and the caller's variable is left unwritten.
    default:
      return E_FAIL;
  }
}

HRESULT CQzTransaction::get_MergedWithPrevious(VARIANT_BOOL* merged) {
  QZ_RETURN_IF_NULL(merged, E_INVALIDARG);
  RSeTxn* txn = Txn();
  QZ_RETURN_IF_NULL(txn, E_FAIL);
  // A transaction folded into the previous one is readable, unidentified, of kind 1.
  *merged = !txn->IsIdentified() && txn->Kind() == RSeTxn::kKindIdentified ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQzTransaction::put_MergedWithPrevious(VARIANT_BOOL merged) {
  VARIANT_BOOL now = VARIANT_FALSE;
  QZ_RETURN_IF_FAILED(get_MergedWithPrevious(&now));
  const bool want = merged != VARIANT_FALSE;
  // Asking for the state the transaction is already in succeeds without changing anything.
  if ((now != VARIANT_FALSE) == want) return S_OK;
  if (want) ReleaseSuppressedDocuments();
  RSeTxn* txn = Txn();
  QZ_RETURN_IF_NULL(txn, E_FAIL);
  // Only merging can get here with an identified transaction; un-merging always fails.
  if (!txn->IsIdentified()) return E_FAIL;
  // Merging is limited to the newest completed transaction; an older one is refused.
  if (txn != RSeTxnMgr::GetTxn(kLastCompletedTxn)) return E_FAIL;
  if (txn->Kind() != RSeTxn::kKindIdentified) return E_FAIL;
  const ULONG count = RSeTxnMgr::GetCompletedTxns(true);
  if (count == 0) return E_FAIL;
  int found = 0;
  for (ULONG i = 0; i < count; ++i) {
    RSeTxn* step = RSeTxnMgr::GetCompletedTxn(i, true);
    if (!step || !step->IsIdentified() || step->Kind() != RSeTxn::kKindIdentified) continue;
    // A merge needs two identified completed transactions, this one and one to fold it into. With
    // completed steps identified, checkpoint, identified, found goes 1, 1, 2 and the merge runs at
    // the third; with a single identified step the loop runs out and the result is E_FAIL.
    if (++found == 2) return RSeTxnMgr::CoalesceWithPreviousIdedTxn(m_id).IsSuccess() ? S_OK : E_FAIL;
  }
  return E_FAIL;
}

HRESULT CQzTransaction::SuppressNotifications(SAFEARRAY** eventNames, VARIANT_BOOL suppress) {
  if (!eventNames || !*eventNames) return E_INVALIDARG;
  SAFEARRAY* names = *eventNames;
  // The elements are read below as a flat row of BSTR, so other ranks and element types must be
  // turned away first.
  if (SafeArrayGetDim(names) != 1) return E_INVALIDARG;
  VARTYPE type = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(names, &type)) || type != VT_BSTR) return E_INVALIDARG;
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(names, 1, &lower)) || FAILED(SafeArrayGetUBound(names, 1, &upper)))
    return E_INVALIDARG;
  BSTR* data = nullptr;
  QZ_RETURN_IF_FAILED(SafeArrayAccessData(names, reinterpret_cast<void**>(&data)));
  const bool on = suppress != VARIANT_FALSE;
  // The array stays locked from SafeArrayAccessData until the unaccess call below. Keeping the
  // work in a lambda makes its early returns end up in hr, so they cannot skip the unlock.
  HRESULT hr = ApiBody("Transaction::SuppressNotifications", [&]() -> HRESULT {
    std::vector<std::wstring> changed;
    for (LONG i = lower; i <= upper; ++i) {
      // The bounds are the client's, but the data starts at 0: with bounds 5 to 7, i = 5 reads
      // data[0] and i = 7 reads data[2]. An empty array has upper below lower, and the loop does
      // not run.
      BSTR element = data[i - lower];
      // What the loop changed so far stays; nobody is told.
      if (!element) return E_INVALIDARG;
      std::wstring name = UpperCase(element, SysStringLen(element));
      auto it = std::find(m_suppressed.begin(), m_suppressed.end(), name);
      // Just real changes are collected. Suppressing "Save" and "SAVE" in one call adds SAVE once,
      // because the second finds it in the list; releasing a name that is not held is ignored.
      if (on && it == m_suppressed.end()) {
        m_suppressed.push_back(name);
        changed.push_back(std::move(name));
      } else if (!on && it != m_suppressed.end()) {
        m_suppressed.erase(it);
        changed.push_back(std::move(name));
      }
    }
    if (changed.empty()) return S_OK;
    return SuppressChangeNotificationsByEventName(m_id, on, changed);
  });
  SafeArrayUnaccessData(names);
  return hr;
}

void CQzTransaction::ReleaseSuppressedDocuments() {
  if (m_suppressed.empty()) return;
  // The names are kept when the framework refuses, so the next caller, in the end the destructor,
  // tries again. After a success the empty list makes further calls do nothing.
  if (SUCCEEDED(SuppressChangeNotificationsByEventName(m_id, false, m_suppressed))) m_suppressed.clear();
}

// CheckPoint.

HRESULT CQzCheckPoint::InternalQueryInterface(REFIID riid, void** ppv) {
  CheckPoint* dispatch = this;
  // Unlike CQzTransaction, the table has no _IQzObjectSupport entry, since this class does not
  // implement that interface.
  return QzFindFace(riid, ppv, {{&IID_CheckPoint, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzCheckPoint::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_CheckPoint, cache);
}

void CQzCheckPoint::LeaveCache(CQzTransactionManager* manager) { manager->RemoveCachedCheckPoint(m_id); }

HRESULT CQzCheckPoint::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kCheckPointObject;
  return S_OK;
}

HRESULT CQzCheckPoint::get_Transaction(Transaction** transaction) {
  QZ_CHECK_OUT(transaction);
  QZ_RETURN_IF_NULL(m_manager, E_FAIL);
  // The checkpoint's own id is passed on, so the result is the Transaction wrapper of the same
  // RSeTxn, not of its parent.
  return m_manager->GetTransactionObject(m_id, IID_Transaction, reinterpret_cast<void**>(transaction));
}

// Enumerators.

HRESULT CreateTransactionsEnumerator(const std::vector<IUnknown*>& items, REFIID iid, void** out) {
  // The template is local to this source; these two functions are how other code reaches it, each
  // fixing one enumerator class.
  return CreateEnumerator<CQzTransactionsEnumerator>(items, iid, out);
}

HRESULT CreateCheckPointsEnumerator(const std::vector<IUnknown*>& items, REFIID iid, void** out) {
  return CreateEnumerator<CQzCheckPointsEnumerator>(items, iid, out);
}
