// The transaction events: the object's faces, what the Application's transaction observer fires for
// the end, abort, undo and redo of transactions, the refused undo and redo, the queued notifications
// flushed after a framework request, and the object's lifetime against the Application's.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <ocidl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "events_fixture.h"
#include "fbxmodel.h"
#include "fbxpathedobject.h"
#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qzevents.h"
#include "qztest_advise.h"
#include "qztest_byname.h"
#include "qztest_uipvtfactory.h"
#include "qztransactionevents.h"
#include "qztransactionmanager.h"
#include "rsedatabase.h"
#include "rsetxnmgr.h"
#include "svxdocutil.h"

using namespace QzEventsTest;
using ATL::CComPtr;
using ATL::CComVariant;

namespace {

// Adds a part, the transaction manager and its events object to the base fixture, and keeps the
// cookies of the sinks it connects so they can be taken off per table row or at teardown.
class TxnEventsFixture : public EventsFixture {
 protected:
  void SetUp() override {
    // The base comes first: NewPart and Server below use what it sets up.
    EventsFixture::SetUp();
    NewPart(&m_scene);
    ASSERT_EQ(S_OK, Server()->get_TransactionManager(&m_manager));
    ASSERT_EQ(S_OK, m_manager->get_TransactionEvents(&m_events));
  }
  void TearDown() override {
    // Sinks are unadvised while the events object is still held, then the interfaces are released
    // before the base teardown. The reference check comes last, when nothing should hold a vtable
    // sink but its owner here.
    for (auto& [iid, cookie] : m_txnCookies) QzTest::Unadvise(m_events, iid, cookie);
    m_txnCookies.clear();
    m_events.Release();
    m_manager.Release();
    EventsFixture::TearDown();
    for (auto& sink : m_txnSinks) EXPECT_EQ(1u, sink->Refs());
  }

  QzTest::RecordingSink* ConnectTxn(const std::string& name = "txn") {
    // Dispatch sinks go into the base fixture's list. The list holds unique_ptrs, so the raw
    // pointer returned stays valid when the vector grows.
    m_sinks.push_back(std::make_unique<QzTest::RecordingSink>(name, DIID_TransactionEventsSink));
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, QzTest::Advise(m_events, DIID_TransactionEventsSink, m_sinks.back().get(), &cookie));
    m_txnCookies.emplace_back(DIID_TransactionEventsSink, cookie);
    return m_sinks.back().get();
  }
  // Advises the internal interface's own point. Its cookie is stored with the IID, because a
  // cookie means something only to the connection point that issued it.
  QzTest::RecordingTxnEventsSink* ConnectTxnVtable() {
    m_txnSinks.push_back(std::make_unique<QzTest::RecordingTxnEventsSink>());
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, QzTest::Advise(m_events, IID_IQzTransactionEvents, m_txnSinks.back().get(), &cookie));
    m_txnCookies.emplace_back(IID_IQzTransactionEvents, cookie);
    return m_txnSinks.back().get();
  }
  // Clearing the list keeps TearDown from unadvising the same cookies again. The sinks themselves
  // stay alive, so what they recorded can still be read.
  void DisconnectAllTxn() {
    for (auto& [iid, cookie] : m_txnCookies) EXPECT_EQ(S_OK, QzTest::Unadvise(m_events, iid, cookie));
    m_txnCookies.clear();
  }
  // The implementation behind m_events, reached through the Application, so it is for use while
  // the Application is alive.
  CQzTransactionEvents& Object() { return *App().GetTxnMgr()->TransactionEventsMember(); }

  // The document's database. Transactions started with it are identified, while those started with
  // a null database are the unbound ones some tests need.
  RSeDatabase* Db() { return m_scene->GetRSeDb(); }
  // One step of the document's database, identified; its id.
  ULONG Step(const wchar_t* value, bool reportable = true) {
    RSeTxnMgr::EId id = 0;
    EXPECT_TRUE(RSeTxnMgr::StartTxn(Db(), L"step", &id).IsSuccess());
    Db()->SetValue(L"key", value);
    // Must come before EndTxn, because the end is what would fire and queue the transaction.
    if (!reportable) EXPECT_TRUE(RSeTxnMgr::SetTxnReportable(id, false));
    EXPECT_TRUE(RSeTxnMgr::EndTxn(id).IsSuccess());
    return id;
  }
  // A missing key reads as an empty string.
  std::wstring Value() { return Db()->GetValue(L"key").value_or(L""); }

  // "<dispid low 12 bits hex> <transaction id> <timing>[ <code on arrival>]" per dispatch call.
  static std::vector<std::string> Seen(const QzTest::RecordingSink& sink) {
    // Arguments are stored last declared first, so the transaction sits at n - 1 and the timing at
    // n - 3. With four arguments the code is at 0 and the timing at 1; with three there is no code
    // and the timing is at 0. An undo of transaction 7 reads "982 7 4097 513".
    std::vector<std::string> seen;
    for (const QzTest::SinkCall& call : sink.Calls()) {
      char text[16];
      std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(call.dispid & 0xFFF));
      const size_t n = call.args.size();
      // Arguments as the sink declares them: transaction, context, timing[, code].
      const CComVariant& transaction = call.args[n - 1];
      const CComVariant& timing = call.args[n - 3];
      std::string entry = text;
      entry += ' ';
      LONG id = 0;
      CComPtr<Transaction> txn;
      // The checks run left to right, so a null or wrongly typed argument is never dereferenced.
      // If one fails, the id is written as "?", which makes the comparison fail with readable
      // text.
      if (transaction.vt == VT_DISPATCH && transaction.pdispVal &&
          SUCCEEDED(transaction.pdispVal->QueryInterface(IID_Transaction, reinterpret_cast<void**>(&txn))) &&
          SUCCEEDED(txn->get_Id(&id)))
        entry += std::to_string(id);
      else
        entry += "?";
      entry += ' ';
      entry += std::to_string(timing.lVal);
      // The code is taken as it was on arrival, since the sink may have written its own answer
      // into the argument afterwards.
      if (n == 4) {
        entry += ' ';
        entry += std::to_string(call.codeSeen);
      }
      seen.push_back(entry);
    }
    return seen;
  }

  // A plain pointer: this fixture does not release the document.
  FWxSceneDoc* m_scene = nullptr;
  CComPtr<TransactionManager> m_manager;
  CComPtr<TransactionEventsObject> m_events;
  std::vector<std::unique_ptr<QzTest::RecordingTxnEventsSink>> m_txnSinks;
  std::vector<std::pair<IID, DWORD>> m_txnCookies;
};

std::string Id(ULONG id) { return std::to_string(id); }

// The object is checked from three sides: the interfaces it hands out, the properties a script
// reaches by name, and the class and connection points it describes itself with.
TEST_F(TxnEventsFixture, FacesTypeParentApplicationAndClass) {
  CComPtr<IUnknown> unknown;
  EXPECT_EQ(S_OK, m_events->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&unknown)));
  // Released before reuse, since taking the address of a CComPtr that still holds a pointer would
  // leak it and asserts in debug builds.
  unknown.Release();
  EXPECT_EQ(S_OK, m_events->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&unknown)));
  unknown.Release();
  // The internal fire face is the object's own, not handed out.
  EXPECT_EQ(E_NOINTERFACE, m_events->QueryInterface(IID_IQzTransactionEvents, reinterpret_cast<void**>(&unknown)));
  EXPECT_EQ(nullptr, unknown.p);

  // By name, as a script reaches them.
  CComVariant type, parent, application, events;
  ASSERT_EQ(S_OK, QzTest::ByName(m_manager, L"TransactionEvents", DISPATCH_PROPERTYGET, {}, &events));
  ASSERT_EQ(VT_DISPATCH, events.vt);
  ASSERT_EQ(S_OK, QzTest::ByName(events.pdispVal, L"Type", DISPATCH_PROPERTYGET, {}, &type));
  EXPECT_EQ(0x03002900, type.lVal);
  ASSERT_EQ(S_OK, QzTest::ByName(events.pdispVal, L"Parent", DISPATCH_PROPERTYGET, {}, &parent));
  // COM guarantees a stable pointer for IUnknown alone, so two interfaces are compared for
  // identity through it.
  CComPtr<IUnknown> parentIdentity, managerIdentity;
  parent.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&parentIdentity));
  m_manager->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&managerIdentity));
  EXPECT_EQ(managerIdentity, parentIdentity);
  ASSERT_EQ(S_OK, QzTest::ByName(events.pdispVal, L"Application", DISPATCH_PROPERTYGET, {}, &application));
  CComPtr<IUnknown> appIdentity, serverIdentity;
  application.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&appIdentity));
  Server()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&serverIdentity));
  EXPECT_EQ(serverIdentity, appIdentity);

  // The class is the TransactionEvents coclass, and its points are the dispatch one, then the vtable one.
  CComPtr<IProvideClassInfo> classInfo;
  ASSERT_EQ(S_OK, m_events->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&classInfo)));
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(S_OK, classInfo->GetClassInfo(&info));
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
  EXPECT_EQ(CLSID_TransactionEvents, attr->guid);
  // The type library owns this structure, and it has to go back through the ITypeInfo it came
  // from.
  info->ReleaseTypeAttr(attr);
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, m_events->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
  // Three are asked for though two are expected. S_FALSE with 2 fetched shows that the enumeration
  // ends there, which asking for two could not.
  IConnectionPoint* got[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(S_FALSE, points->Next(3, got, &fetched));
  ASSERT_EQ(2u, fetched);
  IID first = GUID_NULL, second = GUID_NULL;
  got[0]->GetConnectionInterface(&first);
  got[1]->GetConnectionInterface(&second);
  // Next hands out counted references in a plain array, so they are released by hand.
  got[0]->Release();
  got[1]->Release();
  EXPECT_EQ(DIID_TransactionEventsSink, first);
  EXPECT_EQ(IID_IQzTransactionEvents, second);
}

enum class Op { End, Abort, Undo, Redo };
// Values are bits tested with &: kBoth is 1 | 2 = 3, so both connect branches run for it.
enum Sinks { kNone = 0, kDispatch = 1, kVtable = 2, kBoth = 3 };

// One row: the operation, the sinks listening, the code the dispatch sink writes back, and the
// texts expected from each kind of sink.
struct FireCase {
  const char* name;
  Op op;
  int sinks;
  LONG dispatchAnswer;  // 0: leaves the code as it came
  std::vector<std::string> dispatch;  // with "#" for the transaction's id
  std::vector<std::string> vtable;
};

// Ids are known only at run time, so the tables hold a "#" in their place. With id 12, "981 # 4097
// 513" becomes "981 12 4097 513". The first "#" of each text is replaced, and texts without one
// pass unchanged.
std::vector<std::string> WithId(std::vector<std::string> texts, ULONG id) {
  for (std::string& text : texts) {
    const size_t at = text.find('#');
    if (at != std::string::npos) text.replace(at, 1, Id(id));
  }
  return texts;
}

// Each operation fires twice, 4097 before and 4098 after. Commit, undo and redo carry a code that
// starts at 513, and the vtable sinks are reached once it is 514. Abort carries no code, so its
// vtable sinks hear it with or without a dispatch sink.
TEST_F(TxnEventsFixture, EachOperationFiresItsEventsToEachKindOfSink) {
  const FireCase cases[] = {
      {"end, dispatch", Op::End, kDispatch, 0, {"981 # 4097 513", "981 # 4098 513"}, {}},
      // The end's code starts at 513: vtable sinks hear it only when a dispatch sink leaves 514.
      {"end, vtable alone", Op::End, kVtable, 0, {}, {}},
      {"end, both, dispatch leaves 513", Op::End, kBoth, 0, {"981 # 4097 513", "981 # 4098 513"}, {}},
      {"end, both, dispatch answers 514", Op::End, kBoth, 514, {"981 # 4097 513", "981 # 4098 513"},
       {"Commit # 4097 514", "Commit # 4098 514"}},
      {"abort, both", Op::Abort, kBoth, 0, {"984 # 4097", "984 # 4098"}, {"Abort # 4097", "Abort # 4098"}},
      {"abort, vtable alone", Op::Abort, kVtable, 0, {}, {"Abort # 4097", "Abort # 4098"}},
      {"undo, dispatch", Op::Undo, kDispatch, 0, {"982 # 4097 513", "982 # 4098 513"}, {}},
      {"undo, both, dispatch answers 514", Op::Undo, kBoth, 514, {"982 # 4097 513", "982 # 4098 513"},
       {"Undo # 4097 514", "Undo # 4098 514"}},
      {"redo, dispatch", Op::Redo, kDispatch, 0, {"983 # 4097 513", "983 # 4098 513"}, {}},
      {"redo, both, dispatch answers 514", Op::Redo, kBoth, 514, {"983 # 4097 513", "983 # 4098 513"},
       {"Redo # 4097 514", "Redo # 4098 514"}},
      {"undo, no sink", Op::Undo, kNone, 0, {}, {}},
  };
  for (const FireCase& c : cases) {
    SCOPED_TRACE(c.name);
    // What an undo or redo takes back is made before anyone listens.
    ULONG id = 0;
    if (c.op == Op::Undo || c.op == Op::Redo) id = Step(L"1");
    // A redo needs an undone transaction. This undo is also done before the sinks connect, so it
    // is not recorded.
    if (c.op == Op::Redo) ASSERT_TRUE(RSeTxnMgr::UndoTxn(id).IsSuccess());
    QzTest::RecordingSink* dispatch = (c.sinks & kDispatch) ? ConnectTxn() : nullptr;
    QzTest::RecordingTxnEventsSink* vtable = (c.sinks & kVtable) ? ConnectTxnVtable() : nullptr;
    // The abort dispid is left out because that event has no code to answer.
    if (dispatch && c.dispatchAnswer)
      for (DISPID d : {0x03002981, 0x03002982, 0x03002983}) dispatch->AnswerCode(d, c.dispatchAnswer);
    // End and Abort start their transaction after the sinks are connected, and id then takes the
    // new transaction's number for the comparison.
    RSeTxnMgr::EId started = 0;
    switch (c.op) {
      case Op::End:
        ASSERT_TRUE(RSeTxnMgr::StartTxn(Db(), L"end", &started).IsSuccess());
        id = started;
        ASSERT_TRUE(RSeTxnMgr::EndTxn(started).IsSuccess());
        break;
      case Op::Abort:
        ASSERT_TRUE(RSeTxnMgr::StartTxn(Db(), L"abort", &started).IsSuccess());
        id = started;
        ASSERT_TRUE(RSeTxnMgr::AbortTxns(started).IsSuccess());
        break;
      case Op::Undo: ASSERT_TRUE(RSeTxnMgr::UndoTxn(id).IsSuccess()); break;
      case Op::Redo: ASSERT_TRUE(RSeTxnMgr::RedoTxn(id).IsSuccess()); break;
    }
    // Ended transactions are queued as well, but no flush runs in this test, so no "985" entries
    // appear among the expected ones.
    if (dispatch) EXPECT_EQ(WithId(c.dispatch, id), Seen(*dispatch));
    if (vtable) EXPECT_EQ(WithId(c.vtable, id), vtable->calls);
    // Takes the sinks off before the next row, whose preparing steps would otherwise be recorded
    // by them.
    DisconnectAllTxn();
  }
}

// One row: the operation, the sinks, the answer each kind gives, and whether the content must stay
// as it was.
struct RefuseCase {
  const char* name;
  Op op;
  int sinks;
  LONG dispatchAnswer;
  HandlingCodeEnum vtableAnswer;
  bool refused;
};

// The sign of a refusal is the content, since the manager's result does not show it. A dispatch
// answer of 515 refuses the operation and 513 lets it go on.
TEST_F(TxnEventsFixture, ACancelledUndoOrRedoIsRefusedAndTheContentStays) {
  const RefuseCase cases[] = {
      {"undo, dispatch cancels", Op::Undo, kDispatch, 515, kEventNotHandled, true},
      {"redo, dispatch cancels", Op::Redo, kDispatch, 515, kEventNotHandled, true},
      {"undo, dispatch handles", Op::Undo, kDispatch, 513, kEventNotHandled, false},
      // A vtable sink is reached only through a dispatch sink leaving 514; its 515 then refuses.
      {"redo, vtable cancels after 514", Op::Redo, kBoth, 514, kEventCanceled, true},
      {"undo, vtable cancels alone", Op::Undo, kVtable, 0, kEventCanceled, false},
  };
  for (const RefuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Two steps give the key two different values, so an undo or redo that goes through is visible
    // in the content.
    Step(L"before");
    const ULONG id = Step(L"after");
    if (c.op == Op::Redo) ASSERT_TRUE(RSeTxnMgr::UndoTxn(id).IsSuccess());
    // Taken just before the operation: "after" for an undo, "before" for a redo. A refused undo
    // leaves "after", while one that goes through brings back "before".
    const std::wstring expectedIfRefused = Value();
    if (c.sinks & kDispatch) {
      QzTest::RecordingSink* sink = ConnectTxn();
      sink->AnswerCode(c.op == Op::Undo ? 0x03002982 : 0x03002983, c.dispatchAnswer);
    }
    // Alone, this sink's cancel has no effect on an undo: the code still stands at 513, so the
    // sink is not called.
    if (c.sinks & kVtable) ConnectTxnVtable()->AnswerCode(c.op == Op::Undo ? "Undo" : "Redo", c.vtableAnswer);
    // The manager answers S_OK whatever the database did.
    EXPECT_EQ(S_OK, c.op == Op::Undo ? m_manager->UndoTransaction() : m_manager->RedoTransaction());
    if (c.refused)
      EXPECT_EQ(expectedIfRefused, Value());
    else
      EXPECT_NE(expectedIfRefused, Value());
    DisconnectAllTxn();
  }
}

TEST_F(TxnEventsFixture, UnidentifiedAndUnreportableTransactionsFireNothing) {
  QzTest::RecordingSink* dispatch = ConnectTxn();
  QzTest::RecordingTxnEventsSink* vtable = ConnectTxnVtable();
  // An unbound transaction: neither its end nor its abort.
  RSeTxnMgr::EId unbound = 0;
  // A null database makes the transaction unbound. The variable is used again below, because the
  // first transaction has already ended.
  ASSERT_TRUE(RSeTxnMgr::StartTxn(nullptr, L"unbound", &unbound).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::EndTxn(unbound).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::StartTxn(nullptr, L"unbound", &unbound).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::AbortTxns(unbound).IsSuccess());
  // An identified one marked unreportable: nothing for its end, its undo or its redo.
  const ULONG hidden = Step(L"1", false);
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(hidden).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::RedoTxn(hidden).IsSuccess());
  EXPECT_TRUE(dispatch->Calls().empty());
  EXPECT_TRUE(vtable->calls.empty());
  // The queue must be empty too, or a later flush would report these transactions after all.
  EXPECT_TRUE(Object().QueuedTransactions().empty());
}

TEST_F(TxnEventsFixture, AnUnidentifiedUndoBeforeOrRedoAfterReportsTheNewestCompletedTransaction) {
  // Made before the sink connects, so its own end is not recorded and it is the newest completed
  // transaction when the observer looks for one.
  const ULONG newest = Step(L"1");
  QzTest::RecordingSink* dispatch = ConnectTxn();
  RSeTxnMgr::EId unbound = 0;
  ASSERT_TRUE(RSeTxnMgr::StartTxn(nullptr, L"unbound", &unbound).IsSuccess());
  RSeTxn* plain = RSeTxnMgr::GetTxn(unbound);
  ASSERT_NE(nullptr, plain);
  // A separate observer on the same Application, so the four hooks can be called directly with a
  // transaction that has no identity.
  QzObserverOfTxn observer(&App());
  EXPECT_TRUE(observer.OnPreUndo(plain).IsSuccess());
  observer.OnPostUndo(plain);
  EXPECT_TRUE(observer.OnPreRedo(plain).IsSuccess());
  observer.OnPostRedo(plain);
  // The after-undo and before-redo of an unidentified transaction report nothing.
  EXPECT_EQ((std::vector<std::string>{"982 " + Id(newest) + " 4097 513", "983 " + Id(newest) + " 4098 513"}),
            Seen(*dispatch));
  // The unbound transaction was only started, so it is closed here. The comparison above is
  // already done, so this cannot disturb it.
  ASSERT_TRUE(RSeTxnMgr::AbortTxns(unbound).IsSuccess());
}

// The search answers whether an events object with sinks exists now, while the cache remembers the
// one it found. Before a sink connects it finds and caches nothing. After the last sink leaves it
// answers false but keeps the cached pointer.
TEST_F(TxnEventsFixture, TheObserverKeepsTheFirstEventsObjectWithSinks) {
  QzObserverOfTxn observer(&App());
  EXPECT_FALSE(observer.FindTransactionEventsWithSinks());
  EXPECT_EQ(nullptr, observer.CachedEvents());
  // A vtable sink alone is enough for the object to count as having sinks.
  ConnectTxnVtable();
  EXPECT_TRUE(observer.FindTransactionEventsWithSinks());
  EXPECT_EQ(&Object(), observer.CachedEvents());
  DisconnectAllTxn();
  EXPECT_FALSE(observer.FindTransactionEventsWithSinks());
  EXPECT_EQ(&Object(), observer.CachedEvents());
}

TEST_F(TxnEventsFixture, TheUserInterfaceHearsEveryNotificationItIsTold) {
  QzTest::RecordingUIPvtFactory ui;
  ui.Install();
  const ULONG id = Step(L"1");
  RSeTxnMgr::EId aborted = 0;
  ASSERT_TRUE(RSeTxnMgr::StartTxn(Db(), L"abort", &aborted).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::AbortTxns(aborted).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(id).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::RedoTxn(id).IsSuccess());
  size_t notifications = 0;
  // Position 24 is the transaction notification. Other recorded calls, such as 42 for
  // NotifyAfterEvents, are skipped. The step gives 2, the abort 2, the undo 1 and the redo 1.
  for (const auto& call : ui.Calls()) notifications += call.position == 24 ? 1 : 0;
  // Start and before-end of the step, start and before-abort, before-undo, before-redo.
  EXPECT_EQ(6u, notifications);
  // The factory is a local object, so it is uninstalled before it goes out of scope.
  ui.Uninstall();
}

TEST_F(TxnEventsFixture, AnUndoAfterFiresInsideTheUserInterfaceNotification) {
  QzTest::RecordingUIPvtFactory ui;
  ui.Install();
  const ULONG id = Step(L"1");
  QzTest::RecordingSink* dispatch = ConnectTxn();
  std::vector<std::string> seenAt;
  // Runs during each fire and notes the last user interface call made by then, which shows how the
  // two kinds of call interleave. Undo has four arguments, so index 1 is its timing.
  dispatch->OnInvoke([&](QzTest::RecordingSink& sink) {
    seenAt.push_back(std::to_string(sink.Calls().back().args[1].lVal) + " after " +
                     (ui.Calls().empty() ? "nothing" : ui.CallTexts().back()));
  });
  // Removes the calls the step made, so the undo's own calls are what the sink sees.
  ui.ClearCalls();
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(id).IsSuccess());
  // The before half follows the transaction notification. The after half comes between
  // NotifyAfterEvents(true) and NotifyAfterEvents(false), the last call of the undo.
  EXPECT_EQ((std::vector<std::string>{"4097 after 24 OnTransactionNotification()",
                                      "4098 after 42 NotifyAfterEvents(true)"}),
            seenAt);
  EXPECT_EQ("42 NotifyAfterEvents(false)", ui.CallTexts().back());
  ui.Uninstall();
}

TEST_F(TxnEventsFixture, QueuedNotificationsFireAfterTheRequestOnceEachInOrder) {
  QzTest::RecordingSink* dispatch = ConnectTxn();
  QzTest::RecordingTxnEventsSink* vtable = ConnectTxnVtable();
  // Ends outside a request wait for the next request's flush.
  const ULONG first = Step(L"1");
  const ULONG second = Step(L"2");
  // The two ends have fired their commit events by now, but their queued notifications wait here
  // in order of ending.
  EXPECT_EQ((std::vector<ULONG>{first, second}), Object().QueuedTransactions());
  // Marks where the request's calls begin, since the sink already holds the commit fires of the
  // two steps.
  const size_t before = dispatch->Calls().size();
  // A request of the document: its own transaction joins the queue and the flush after it fires all.
  LambdaRequest request([&](FWxSceneDoc* document) { document->GetRSeDb()->SetValue(L"key", L"3"); });
  EXPECT_EQ(S_OK, m_scene->ProcessChangeRequest(request, true, false, false, false, nullptr));
  std::vector<std::string> queued;
  const std::vector<std::string> all = Seen(*dispatch);
  // The request's own transaction can fire commit events in this range too, so the list is
  // narrowed to the queued notifications.
  for (size_t i = before; i < all.size(); ++i)
    if (all[i].rfind("985 ", 0) == 0) queued.push_back(all[i]);
  // Two steps and the request's own transaction make three. The test does not know the third id,
  // so it compares the first two and relies on the count for the last.
  ASSERT_EQ(3u, queued.size());
  EXPECT_EQ("985 " + Id(first) + " 4098", queued[0]);
  EXPECT_EQ("985 " + Id(second) + " 4098", queued[1]);
  std::vector<std::string> vtableQueued;
  // The queued notification has no code, so the vtable sink gets it without a dispatch sink having
  // to leave 514.
  for (const std::string& call : vtable->calls)
    if (call.rfind("Queued ", 0) == 0) vtableQueued.push_back(call);
  ASSERT_EQ(3u, vtableQueued.size());
  EXPECT_EQ("Queued " + Id(first) + " 4098", vtableQueued[0]);
  EXPECT_EQ("Queued " + Id(second) + " 4098", vtableQueued[1]);
  EXPECT_TRUE(Object().QueuedTransactions().empty());
  // A flush with nothing queued fires nothing.
  const size_t after = dispatch->Calls().size();
  QzEvents::FlushPendingEvents(true);
  EXPECT_EQ(after, dispatch->Calls().size());
}

TEST_F(TxnEventsFixture, AnIdQueuedDuringTheFlushWaitsForTheNextOne) {
  QzTest::RecordingSink* dispatch = ConnectTxn();
  const ULONG first = Step(L"1");
  ULONG during = 0;
  // The step made here ends inside the flush and fires its commit event back into this same
  // lambda. The dispid test stops that from starting another step, and the check on during keeps a
  // later notification from doing so.
  dispatch->OnInvoke([&](QzTest::RecordingSink& sink) {
    if (sink.Calls().back().dispid == 0x03002985 && !during) during = Step(L"2");
  });
  // The notification carries 4098 although the flush is told false, so its timing does not depend
  // on the committed flag.
  Object().FlushPendingEvents(false);
  std::vector<std::string> queued;
  for (const std::string& seen : Seen(*dispatch))
    if (seen.rfind("985 ", 0) == 0) queued.push_back(seen);
  EXPECT_EQ((std::vector<std::string>{"985 " + Id(first) + " 4098"}), queued);
  // The id that arrived during the flush is kept rather than fired or lost; a loop that picked it
  // up at once would have reported it above.
  EXPECT_EQ((std::vector<ULONG>{during}), Object().QueuedTransactions());
  // Ids queued while a sink listened are flushed after the last one has left.
  DisconnectAllTxn();
  Object().FlushPendingEvents(true);
  EXPECT_TRUE(Object().QueuedTransactions().empty());
}

// Calls the fire methods as the observer would, through the interface. Commit, undo, redo and
// abort reject a null transaction and undo rejects a null code, while a queued notification
// without a transaction returns S_OK.
TEST_F(TxnEventsFixture, InternalFiresRefuseANullTransactionOrCode) {
  IQzTransactionEvents& face = Object();
  CComPtr<Transaction> transaction;
  const ULONG id = Step(L"1");
  // A real transaction object is needed, so that the missing code, and later the missing context,
  // is the one thing wrong in its call.
  ASSERT_EQ(S_OK, App().GetTxnMgr()->GetTransactionObject(id, IID_Transaction, reinterpret_cast<void**>(&transaction)));
  HandlingCodeEnum code = kEventNotHandled;
  EXPECT_EQ(E_INVALIDARG, face.OnCommit(nullptr, kEventTimingBefore, &code));
  EXPECT_EQ(E_INVALIDARG, face.OnUndo(transaction, kEventTimingBefore, nullptr));
  EXPECT_EQ(E_INVALIDARG, face.OnRedo(nullptr, kEventTimingBefore, &code));
  EXPECT_EQ(E_INVALIDARG, face.OnAbort(nullptr, kEventTimingBefore));
  EXPECT_EQ(S_OK, face.OnQueuedNotification(nullptr, kEventTimingAfter));
  // Without a context nothing fires and the failure is returned.
  QzTest::RecordingSink* dispatch = ConnectTxn();
  // Makes the next creation of the context map fail. The sink is connected by then, so its empty
  // call list shows that the fire stopped before reaching it.
  QzControl::FailNext("QzUtil::GetNameValueMap", 1, E_OUTOFMEMORY);
  EXPECT_EQ(E_OUTOFMEMORY, face.OnCommit(transaction, kEventTimingBefore, &code));
  EXPECT_TRUE(dispatch->Calls().empty());
}

// Left from the Application's services: an undo through the TransactionManager, with no user
// interface, reaches the Application's hooks, and the observing application events report the
// changed edit object once.
TEST_F(TxnEventsFixture, AnUndoThroughTheManagerReachesTheApplicationsHooks) {
  // Observation starts before the edit, so the Application's events are subscribed when the undo
  // changes the edit object.
  App().StartObserving();
  SVxDocUtil::SetActiveDocument(m_scene);
  QzTest::RecordingSink* application = Connect();
  RDxObject* sketch = NewObject(m_scene, L"Sketch1");
  // The edit object is set inside a transaction so that undoing that transaction changes it back.
  RSeTxnMgr::EId id = 0;
  ASSERT_TRUE(RSeTxnMgr::StartTxn(Db(), L"edit", &id).IsSuccess());
  ASSERT_TRUE(m_scene->SetEditObject(FBxPathedObject(RDxFBxObject(sketch))).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::EndTxn(id).IsSuccess());
  EXPECT_EQ(S_OK, m_manager->UndoTransaction());
  // The count covers everything since the sink connected, so setting the edit object must not have
  // fired either. As an ASSERT it also guards the index below.
  ASSERT_EQ(1u, application->Calls().size());
  EXPECT_EQ(0x0300061B, application->Calls()[0].dispid);
}

TEST_F(TxnEventsFixture, TheApplicationGoesFirstWhileAClientHoldsTheEventsWithASink) {
  QzTest::RecordingSink* dispatch = ConnectTxn();
  const ULONG id = Step(L"1");
  const size_t before = dispatch->Calls().size();
  // The test gives up its own reference, so from here the events object is what keeps the manager
  // alive.
  m_manager.Release();
  ReleaseApplication();
  // The observer went with the Application: nothing fires any more.
  EXPECT_EQ(0, QzControl::Live("objectdb.observers"));
  // The database and its transactions outlive the Application. The undo and the new step both
  // succeed, and the unchanged call count shows that no observer forwarded them.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(id).IsSuccess());
  Step(L"2");
  EXPECT_EQ(before, dispatch->Calls().size());
  // The events still answer, the manager they keep alive too.
  ObjectTypeEnum type = kApplicationObject;
  EXPECT_EQ(S_OK, m_events->get_Type(&type));
  CComPtr<TransactionManager> parent;
  EXPECT_EQ(S_OK, m_events->get_Parent(&parent));
  EXPECT_NE(nullptr, parent.p);
  CComPtr<IDispatch> application;
  // The parent is still reachable, but the Application is not: the property fails instead of
  // returning a stale pointer.
  EXPECT_EQ(E_FAIL, m_events->get_Application(&application));
}

}  // namespace
