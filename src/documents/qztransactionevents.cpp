/*
 * Carries transaction notifications from the object database to API clients. The observer receives
 * the database callbacks, filters them, obtains the Transaction wrapper from the manager and calls
 * the events object, which fires its dispatch sinks first and its vtable sinks second. Before an
 * undo or redo the sinks' answer travels back and can cancel the operation. Queued notifications
 * take a second path: the id is stored and reported at a later flush.
 */
#include "qztransactionevents.h"

#include <atlcomcli.h>

#include <new>
#include <utility>

#include <qzevents.h>
#include <qzfilerefutil.h>
#include <qzprivateinterfaces.h>
#include <qzutil.h>
#include <rsetxnmgr.h>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "apiroutines.h"
#include "qzapplicationbase.h"
#include "qzhandlingcode.h"
#include "qztransactionmanager.h"
#include "xkeepalive.h"

namespace {

HRESULT NewContext(CComPtr<NameValueMap>& context) {
  const HRESULT hr = QzUtil::GetNameValueMap(&context);
  // Success without a map is turned into a failure, so callers that get past the check can rely on
  // a context being there.
  if (SUCCEEDED(hr) && !context) return E_FAIL;
  return hr;
}

// The user interface hears of every transaction notification it is told about; its answer is its own.
void NotifyUserInterface() {
  if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) ui->OnTransactionNotification();
}

// Accepts null, so the callbacks can pass on what the database gave them without a check of their
// own.
bool Qualifies(RSeTxn* txn) { return txn && txn->IsIdentified() && txn->IsReportable(); }

// The transaction an undo-before or redo-after reports: the given one when identified, else the
// newest completed one.
RSeTxn* ReportedTxn(RSeTxn* txn) {
  // Says nothing about IsReportable, which callers test themselves, and can give null when nothing
  // has been completed. If the given transaction is unidentified and the newest completed one has
  // id 7, then 7 is reported.
  if (!txn) return nullptr;
  return txn->IsIdentified() ? txn : RSeTxnMgr::GetTxn(RSeTxnMgr::kLastCompletedTxn);
}

}  // namespace

// The manager is stored without taking a reference; _DoRef takes and drops that as outside owners
// come and go.
CQzTransactionEvents::CQzTransactionEvents(CQzTransactionManager* manager) : XUnknown(nullptr), m_manager(manager) {
  AttachConnectionPoints();
  // The registry's flush after each framework request sends what was queued in it.
  QzEvents::RegisterEventImpl(this, true, false, true);
}

CQzTransactionEvents::~CQzTransactionEvents() {
  m_observing = false;
  // The points release their sinks and the container leaves the registry as the bases go.
}

HRESULT CQzTransactionEvents::InternalQueryInterface(REFIID riid, void** ppv) {
  TransactionEventsObject* dispatch = this;
  IConnectionPointContainer* container = this;
  IProvideClassInfo* classInfo = this;
  return QzFindFace(riid, ppv,
                    {{&IID_TransactionEventsObject, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID_IConnectionPointContainer, container},
                     {&IID_IProvideClassInfo, classInfo}});
}

ULONG CQzTransactionEvents::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_TransactionEventsObject, cache);
}

void CQzTransactionEvents::_DoRef(bool adding) {
  if (!m_manager || !QzIsOwnerRefChange(*this, adding)) return;
  // Counting on the manager can lead back into this method for the same object. The marker makes
  // such a nested call return before it touches the manager's count again.
  QzDoRefInProgress<CQzTransactionEvents> running(this);
  if (!running.Entered()) return;
  if (adding)
    m_manager->ExternalAddRef();
  else
    m_manager->ExternalRelease();
}

// One sink of either kind is enough. The observer uses this to avoid building wrappers and
// contexts that nobody would receive.
bool CQzTransactionEvents::HasSinks() { return Dispatch().ConnectionCount() > 0 || Vtable().ConnectionCount() > 0; }

HRESULT CQzTransactionEvents::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kTransactionEventsObject;
  return S_OK;
}

HRESULT CQzTransactionEvents::get_Parent(TransactionManager** manager) {
  QZ_CHECK_OUT(manager);
  QZ_RETURN_IF_NULL(m_manager, E_FAIL);
  return m_manager->ExternalQueryInterface(IID_TransactionManager, reinterpret_cast<void**>(manager));
}

HRESULT CQzTransactionEvents::get_Application(IDispatch** application) {
  QZ_CHECK_OUT(application);
  QZ_RETURN_IF_NULL(m_manager, E_FAIL);
  return m_manager->get_Application(application);
}

void CQzTransactionEvents::FlushPendingEvents(bool) {
  if (!m_manager || m_queued.empty()) return;
  // Held for the flush: a sink may let go of everything else that holds this object.
  CComPtr<IUnknown> self(ControllingUnknown());
  // The queue is emptied before the first sink runs, so the loop walks a list that cannot change
  // under it. With 4 and 7 queued, a sink that causes 9 to be queued during 4 still sees 4 and 7
  // reported now; 9 waits for the next flush.
  const std::vector<ULONG> ids = std::exchange(m_queued, {});
  for (ULONG id : ids) {
    // Checked again for each id, because a sink called in the previous round may have led to the
    // manager link being cleared.
    if (!m_manager) return;
    CComPtr<Transaction> transaction;
    // A transaction that can no longer be wrapped is skipped, and the ids after it are still
    // reported.
    if (FAILED(m_manager->GetTransactionObject(id, IID_Transaction, reinterpret_cast<void**>(&transaction))) ||
        !transaction)
      continue;
    OnQueuedNotification(transaction, kEventTimingAfter);
  }
}

HRESULT CQzTransactionEvents::OnCommit(Transaction* transaction, EventTimingEnum timing, HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(transaction, E_INVALIDARG);
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  CComPtr<NameValueMap> context;
  QZ_RETURN_IF_FAILED(NewContext(context));
  QzPassedCode passed;
  Dispatch().Fire_OnCommit(transaction, context, timing, code, passed);
  // The code after the dispatch sinks decides: the vtable sinks are called just when it reads
  // kEventNotHandled, so a handled or cancelled event stops here.
  if (*code == kEventNotHandled) Vtable().Fire_OnCommit(transaction, timing, code);
  return S_OK;
}

HRESULT CQzTransactionEvents::OnUndo(Transaction* transaction, EventTimingEnum timing, HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(transaction, E_INVALIDARG);
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  CComPtr<NameValueMap> context;
  QZ_RETURN_IF_FAILED(NewContext(context));
  QzPassedCode passed;
  if (timing == kEventTimingAfter) {
    // The scope object lives for the dispatch fire alone and is gone before the vtable sinks are
    // called. The event before an undo runs without it.
    NotifyUIPvtFactory scope;
    Dispatch().Fire_OnUndo(transaction, context, timing, code, passed);
  } else {
    Dispatch().Fire_OnUndo(transaction, context, timing, code, passed);
  }
  if (*code == kEventNotHandled) Vtable().Fire_OnUndo(transaction, timing, code);
  return S_OK;
}

HRESULT CQzTransactionEvents::OnRedo(Transaction* transaction, EventTimingEnum timing, HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(transaction, E_INVALIDARG);
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  CComPtr<NameValueMap> context;
  QZ_RETURN_IF_FAILED(NewContext(context));
  QzPassedCode passed;
  // Follows the same pattern as OnUndo, but without a scope object for either timing.
  Dispatch().Fire_OnRedo(transaction, context, timing, code, passed);
  if (*code == kEventNotHandled) Vtable().Fire_OnRedo(transaction, timing, code);
  return S_OK;
}

HRESULT CQzTransactionEvents::OnAbort(Transaction* transaction, EventTimingEnum timing) {
  QZ_RETURN_IF_NULL(transaction, E_INVALIDARG);
  CComPtr<NameValueMap> context;
  QZ_RETURN_IF_FAILED(NewContext(context));
  QzPassedCode passed;
  // An abort takes no answer, so there is no code to test and both kinds of sinks are told.
  Dispatch().Fire_OnAbort(transaction, context, timing, passed);
  Vtable().Fire_OnAbort(transaction, timing);
  return S_OK;
}

HRESULT CQzTransactionEvents::OnQueuedNotification(Transaction* transaction, EventTimingEnum timing) {
  CComPtr<NameValueMap> context;
  QZ_RETURN_IF_FAILED(NewContext(context));
  QzPassedCode passed;
  Dispatch().Fire_OnQueuedNotification(transaction, context, timing, passed);
  Vtable().Fire_OnQueuedNotification(transaction, timing);
  return S_OK;
}

// The observer.

HRESULT QzObserverOfTxn::Make(CQzApplicationBase& application, QzAppSlot& slot, REFIID) {
  // Running out of memory becomes a result code here instead of an exception, and the slot is then
  // left untouched.
  auto* made = new (std::nothrow) QzObserverOfTxn(&application);
  QZ_RETURN_IF_NULL(made, E_OUTOFMEMORY);
  slot.object = made;
  return S_OK;
}

bool QzObserverOfTxn::FindTransactionEventsWithSinks() {
  // Once found, the events object is remembered and just its sinks are counted again, so clients
  // may disconnect and reconnect. It is first remembered when it has sinks; until then each call
  // asks the manager anew.
  if (m_events) return m_events->HasSinks();
  CQzTransactionManager* manager = m_application ? m_application->GetTxnMgr() : nullptr;
  CQzTransactionEvents* events = manager ? manager->TransactionEventsMember() : nullptr;
  if (!events || !events->HasSinks()) return false;
  m_events = events;
  return true;
}

// Needs a non-null txn and a preceding successful FindTransactionEventsWithSinks, which sets
// m_events. False means that the event was not delivered properly, so the caller must not read
// code as an answer. Abort ignores code, which may then be null.
bool QzObserverOfTxn::FireTxn(Fire fire, RSeTxn* txn, EventTimingEnum timing, HandlingCodeEnum* code) {
  CQzTransactionManager* manager = m_application ? m_application->GetTxnMgr() : nullptr;
  if (!manager || !m_events) return false;
  CComPtr<Transaction> transaction;
  if (FAILED(manager->GetTransactionObject(txn->Id(), IID_Transaction, reinterpret_cast<void**>(&transaction))) ||
      !transaction)
    return false;
  // Held for the fire: a sink may let go of whatever else holds the events object.
  CComPtr<IUnknown> events(m_events->ControllingUnknown());
  IQzTransactionEvents* face = m_events;
  HRESULT hr = E_FAIL;
  switch (fire) {
    case Fire::Commit: hr = face->OnCommit(transaction, timing, code); break;
    case Fire::Undo: hr = face->OnUndo(transaction, timing, code); break;
    case Fire::Redo: hr = face->OnRedo(transaction, timing, code); break;
    case Fire::Abort: hr = face->OnAbort(transaction, timing); break;
  }
  return SUCCEEDED(hr);
}

UTxResult QzObserverOfTxn::OnPreStart(RSeTxn*) {
  // The start is reported to the user interface alone; no API event is fired for it, and the start
  // is not held up.
  NotifyUserInterface();
  return UTxResult::Success();
}

UTxResult QzObserverOfTxn::OnPreEnd(RSeTxn* txn) {
  NotifyUserInterface();
  if (Qualifies(txn) && FindTransactionEventsWithSinks()) {
    // What the sinks answer cannot stop an end.
    HandlingCodeEnum code = kEventHandled;
    FireTxn(Fire::Commit, txn, kEventTimingBefore, &code);
  }
  return UTxResult::Success();
}

void QzObserverOfTxn::OnPostEnd(RSeTxn* txn) {
  // The user interface is told in the callbacks before an operation, not in those after it.
  if (!Qualifies(txn) || !FindTransactionEventsWithSinks()) return;
  HandlingCodeEnum code = kEventHandled;
  FireTxn(Fire::Commit, txn, kEventTimingAfter, &code);
}

void QzObserverOfTxn::OnPreAbort(RSeTxn* txn) {
  // Comes ahead of the filter, so the user interface also hears of aborts that API clients are not
  // told about.
  NotifyUserInterface();
  if (Qualifies(txn) && FindTransactionEventsWithSinks()) FireTxn(Fire::Abort, txn, kEventTimingBefore, nullptr);
}

void QzObserverOfTxn::OnPostAbort(RSeTxn* txn) {
  if (Qualifies(txn) && FindTransactionEventsWithSinks()) FireTxn(Fire::Abort, txn, kEventTimingAfter, nullptr);
}

UTxResult QzObserverOfTxn::OnPreUndo(RSeTxn* txn) {
  RSeTxn* reported = ReportedTxn(txn);
  if (!reported) return UTxResult::Success();
  NotifyUserInterface();
  if (!reported->IsReportable()) return UTxResult::Success();
  // The application hook runs before the sinks are asked, so it also sees undos that a sink then
  // cancels.
  if (m_application) m_application->OnPreUndo(reported);
  if (!FindTransactionEventsWithSinks()) return UTxResult::Success();
  HandlingCodeEnum code = kEventHandled;
  if (!FireTxn(Fire::Undo, reported, kEventTimingBefore, &code)) return UTxResult::Success();
  // E_ABORT is returned for kEventCanceled alone. Other answers, like a failed delivery above, let
  // the undo go ahead.
  return code == kEventCanceled ? UTxResult::PostHResult(E_ABORT) : UTxResult::Success();
}

void QzObserverOfTxn::OnPostUndo(RSeTxn* txn) {
  // No substitute is looked up here, unlike in OnPreUndo: an unidentified transaction is dropped.
  if (!Qualifies(txn)) return;
  if (m_application) m_application->OnPostUndo(txn);
  if (!FindTransactionEventsWithSinks()) return;
  HandlingCodeEnum code = kEventHandled;
  FireTxn(Fire::Undo, txn, kEventTimingAfter, &code);
}

UTxResult QzObserverOfTxn::OnPreRedo(RSeTxn* txn) {
  if (!Qualifies(txn)) return UTxResult::Success();
  NotifyUserInterface();
  if (m_application) m_application->OnPreRedo(txn);
  if (!FindTransactionEventsWithSinks()) return UTxResult::Success();
  HandlingCodeEnum code = kEventHandled;
  if (!FireTxn(Fire::Redo, txn, kEventTimingBefore, &code)) return UTxResult::Success();
  return code == kEventCanceled ? UTxResult::PostHResult(E_ABORT) : UTxResult::Success();
}

void QzObserverOfTxn::OnPostRedo(RSeTxn* txn) {
  RSeTxn* reported = ReportedTxn(txn);
  // A null txn also gives a null reported, so the hook below gets a real transaction.
  if (!reported || !reported->IsReportable()) return;
  // The hook is given the transaction the database named, the sinks the one reported.
  if (m_application) m_application->OnPostRedo(txn);
  if (!FindTransactionEventsWithSinks()) return;
  HandlingCodeEnum code = kEventHandled;
  FireTxn(Fire::Redo, reported, kEventTimingAfter, &code);
}

void QzObserverOfTxn::QueueTxnNotification(RSeTxn* txn) {
  // Just the id is stored, not the pointer, because the transaction may be gone by the time
  // FlushPendingEvents asks for its wrapper.
  if (Qualifies(txn) && FindTransactionEventsWithSinks()) m_events->QueueTransaction(txn->Id());
}
