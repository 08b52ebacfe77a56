// CQzTransactionEvents: the one application-wide TransactionEvents object, made and held by the
// transaction manager on first request. Clients connect dispatch sinks (TransactionEventsSink) and
// internal vtable sinks (IQzTransactionEvents). It never subscribes: the Application's transaction
// observer (QzObserverOfTxn) is always there and fires through the object's own IQzTransactionEvents
// face while anyone listens. Queued notifications wait in the object until the event registry's
// flush after the framework request they arose in; the object joins the registry when made.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <QzTalmaris.h>
#include <QzTalmaris_proxies.h>

#include <vector>

#include "rsetxnobserver.h"
#include "xconnectionpoint.h"
#include "xdispatch.h"
#include "xface.h"
#include "xprovideclassinfo.h"
#include "xunknown.h"

class CQzApplicationBase;
class CQzTransactionManager;
struct QzAppSlot;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzTransactionEvents final : public XUnknown,
                                   public XConnectionPointContainerImpl<CQzTransactionEvents>,
                                   public XDispatchT3<TransactionEventsObject>,
                                   public XForwardingFace<CQzTransactionEvents, IQzTransactionEvents>,
                                   public CProxyTransactionEventsSink<CQzTransactionEvents>,
                                   public CProxyIQzTransactionEvents<CQzTransactionEvents>,
                                   public XProvideClassInfo<CQzTransactionEvents> {
 public:
  using DispatchPoint = CProxyTransactionEventsSink<CQzTransactionEvents>;
  using VtablePoint = CProxyIQzTransactionEvents<CQzTransactionEvents>;
  using ConnectionMap = XConnectionMap<DispatchPoint, VtablePoint>;

  // manager: the creating manager (no reference, except while a client holds this object).
  explicit CQzTransactionEvents(CQzTransactionManager* manager);
  ~CQzTransactionEvents() override;

  // The manager clears the link before it releases the object.
  void ClearManager() { m_manager = nullptr; }
  CQzTransactionManager* Manager() const { return m_manager; }
  bool IsObserving() const { return m_observing; }
  void SetObserving(bool observing) { m_observing = observing; }
  // Whether either point has a sink.
  bool HasSinks();
  // Ids waiting for the next flush, in arrival order.
  void QueueTransaction(ULONG id) { m_queued.push_back(id); }
  const std::vector<ULONG>& QueuedTransactions() const { return m_queued; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return CLSID_TransactionEvents; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  // While a client holds the object besides the manager, it holds one reference on the manager.
  void _DoRef(bool adding) override;

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Parent(TransactionManager** manager) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;

  // The registry's flush: each queued id once, in arrival order, as a queued notification (4098);
  // ids queued meanwhile wait for the next flush. Nothing without a manager.
  void FlushPendingEvents(bool committed) override;

  // The internal fire face, as the observer reaches it. Each makes an empty context (its failure is
  // returned, nothing fired) and fires the dispatch sinks with (transaction, context, timing[, code]);
  // the caller's code goes to every sink as it is. End, undo and redo reach the vtable sinks only
  // when the code is 514 afterwards; abort and the queued notification always. A null transaction
  // (and for the first three a null code) is E_INVALIDARG, except for the queued notification.
  HRESULT STDMETHODCALLTYPE OnCommit(Transaction* transaction, EventTimingEnum timing, HandlingCodeEnum* code) override;
  // The after-fire runs inside NotifyUIPvtFactory.
  HRESULT STDMETHODCALLTYPE OnUndo(Transaction* transaction, EventTimingEnum timing, HandlingCodeEnum* code) override;
  HRESULT STDMETHODCALLTYPE OnRedo(Transaction* transaction, EventTimingEnum timing, HandlingCodeEnum* code) override;
  HRESULT STDMETHODCALLTYPE OnAbort(Transaction* transaction, EventTimingEnum timing) override;
  HRESULT STDMETHODCALLTYPE OnQueuedNotification(Transaction* transaction, EventTimingEnum timing) override;

  DispatchPoint& Dispatch() { return *this; }
  VtablePoint& Vtable() { return *this; }

 private:
  CQzTransactionManager* m_manager;
  bool m_observing = true;
  std::vector<ULONG> m_queued;
};

// The Application's transaction observer: registered with the object database for the Application's
// life (made by InitTxnObserver, deleted by the Application before it releases its transaction
// manager). It calls the user interface's transaction notification (position 24) and the
// Application's undo and redo hooks, and fires the transaction events of identified, reportable
// transactions while the events object has a sink.
class QzObserverOfTxn : public RSeTxnObserver {
 public:
  // application: the owning Application (no reference).
  explicit QzObserverOfTxn(CQzApplicationBase* application) : m_application(application) {}

  // The kWiring maker of the Application's observer slot.
  static HRESULT Make(CQzApplicationBase& application, QzAppSlot& slot, REFIID iid);

  UTxResult OnPreStart(RSeTxn* txn) override;
  UTxResult OnPreEnd(RSeTxn* txn) override;
  void OnPostEnd(RSeTxn* txn) override;
  void OnPreAbort(RSeTxn* txn) override;
  void OnPostAbort(RSeTxn* txn) override;
  // A 515 from the sinks refuses the undo or redo (E_ABORT).
  UTxResult OnPreUndo(RSeTxn* txn) override;
  void OnPostUndo(RSeTxn* txn) override;
  UTxResult OnPreRedo(RSeTxn* txn) override;
  void OnPostRedo(RSeTxn* txn) override;
  void QueueTxnNotification(RSeTxn* txn) override;

  // The events object with a sink: the first one found is kept (without a reference: it lives with
  // the transaction manager, which outlives this observer), then only asked whether it still has one.
  bool FindTransactionEventsWithSinks();
  CQzTransactionEvents* CachedEvents() const { return m_events; }

 private:
  enum class Fire { Commit, Undo, Redo, Abort };
  // The transaction's Transaction object fired through the kept events object; false when nothing
  // fired (no manager, no object, a failed fire).
  bool FireTxn(Fire fire, RSeTxn* txn, EventTimingEnum timing, HandlingCodeEnum* code);

  CQzApplicationBase* m_application;
  CQzTransactionEvents* m_events = nullptr;
};

#pragma GCC diagnostic pop
