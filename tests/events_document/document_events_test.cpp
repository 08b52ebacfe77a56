// A document's events object: its faces, the subscription of its four observers from the first
// sink to the last, and what each observer fires, through documents the framework's document
// manager opened under the library's private factory.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <QzTalmaris.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events_fixture.h"
#include "fbxmodel.h"
#include "fwxdocevent.h"
#include "fwxdocmanager.h"
#include "fwxfileaccesseventsmgr.h"
#include "fwxscenedoc.h"
#include "qzapidocument.h"
#include "qzcontrol.h"
#include "qzevents.h"
#include "qzpandelipvtfactory.h"
#include "qzdocumentevents.h"
#include "qzfilerefutil.h"
#include "qztest_advise.h"
#include "qztest_application.h"
#include "qztest_byname.h"
#include "qztest_events.h"
#include "qztest_uipvtfactory.h"
#include "rdxentityevent.h"
#include "rseevents.h"
#include "rseexception.h"
#include "rsetxnmgr.h"
#include "rqxassmevaluationrequest.h"
#include "selection_fixture.h"
#include "svxapp.h"
#include "svxutil.h"
#include "ufrxmultidoccloser.h"
#include "ufrxrep.h"

namespace {

using QzEventsTest::LambdaRequest;
using QzSelectionTest::CComBSTR;
using QzSelectionTest::CComPtr;
using QzSelectionTest::CComVariant;

// Described prints these in hex without the leading zero, so kSave shows up in the expectations as
// "300070C" and kChange as "3000716".
constexpr DISPID kSave = 0x0300070C, kClose = 0x0300070D, kEvent4 = 0x0300070E, kEvent5 = 0x0300070F,
                 kSelection = 0x03000714, kDelete = 0x03000715, kChange = 0x03000716;

// The counter covers the whole process, so its absolute value means nothing to a test. Tests read
// it before they connect a sink and compare the difference, such as before + 3.
int64_t Subscriptions() { return QzControl::Counter("objectdb.subscriptions").load(); }

// An assembly evaluation whose run raises what it is given.
class Evaluation : public RQxAssmEvaluationRequest {
 public:
  // The transient flag goes to the base request and decides whether deletions raised by the run
  // are reported: those of a transient evaluation are not, those of a lasting one are.
  Evaluation(bool transient, std::function<void()> execute)
      : RQxAssmEvaluationRequest(transient), m_execute(std::move(execute)) {}
  UTxResult _Execute(FWxSceneDoc*) override {
    m_execute();
    return UTxResult::Success();
  }
  bool RespectInnerRequest(FWxChangeRequest*) const override { return true; }

 private:
  std::function<void()> m_execute;
};

// The fixture owns the sinks and remembers each connection, so a test can leave its sinks
// connected and TearDown takes them off. Tests that disconnect by themselves must go through
// Disconnect, which keeps the list of cookies in step.
class DocumentEventsTest : public QzSelectionTest::SelectionFixture {
 protected:
  void SetUp() override {
    SelectionFixture::SetUp();
    // The exiting flag is shared by the whole process and silences close events on the dispatch
    // sinks, so each test starts and ends with it off, even if one stopped while it was on.
    RSe::AppExiting(false);
    m_server = QzTest::TestApplication::Create();
    ASSERT_NE(nullptr, m_server);
  }
  // The order matters: the sinks are unadvised while the server and the documents still exist,
  // then the cookies let go of the events objects, and only after the base class has torn down are
  // the sinks' reference counts checked.
  void TearDown() override {
    for (auto& [events, iid, cookie] : m_cookies) QzTest::Unadvise(events, iid, cookie);
    m_cookies.clear();
    FWxFileAccessEventsMgr* access = SVxApp::GetFileAccessEventsMgr();
    // The selection batch test ends with the flag off. Left so, it would silence change and
    // selection events in the tests that follow.
    access->SetFileDirtyEventsFlag(true);
    if (m_server) m_server->Release();
    SelectionFixture::TearDown();
    RSe::AppExiting(false);
    // One reference is the sink's own, from its creation. A higher count means that a connection
    // point or an events object still holds the sink after everything was let go.
    for (auto& sink : m_sinks) EXPECT_EQ(1u, sink->Refs()) << sink->Name();
  }

  static CComPtr<DocumentEventsObject> EventsOf(FWxSceneDoc* scene) {
    CComPtr<DocumentEventsObject> events;
    EXPECT_EQ(S_OK, DocumentOf(scene)->get_DocumentEvents(&events));
    return events;
  }
  // The cast reaches what the COM interface does not offer, such as IsSubscribed and
  // DetachObservers. It holds only for objects the library made as CQzDocumentEvents, and the
  // pointer must not be null.
  static CQzDocumentEvents& Impl(DocumentEventsObject* events) { return *static_cast<CQzDocumentEvents*>(events); }

  // Makes a sink, advises it on the dispatch connection point and records the cookie for TearDown.
  // The record also holds the events object, and through it the document, so a test that wants the
  // object destroyed has to clear m_cookies as well. Pass cookie only when the test disconnects
  // the sink itself.
  QzTest::RecordingSink* Connect(DocumentEventsObject* events, DWORD* cookie = nullptr,
                                 const std::string& name = "sink") {
    m_sinks.push_back(std::make_unique<QzTest::RecordingSink>(name, DIID_DocumentEventsSink));
    DWORD made = 0;
    EXPECT_EQ(S_OK, QzTest::Advise(events, DIID_DocumentEventsSink, m_sinks.back().get(), &made));
    m_cookies.push_back({CComPtr<IUnknown>(events), DIID_DocumentEventsSink, made});
    if (cookie) *cookie = made;
    return m_sinks.back().get();
  }
  // The same for the second connection point, whose sinks are called through the IQzDocumentEvents
  // vtable. They are kept in their own list, which TearDown does not check for references.
  QzTest::RecordingDocEventsSink* ConnectVtable(DocumentEventsObject* events, DWORD* cookie = nullptr) {
    m_vtableSinks.push_back(std::make_unique<QzTest::RecordingDocEventsSink>());
    DWORD made = 0;
    EXPECT_EQ(S_OK, QzTest::Advise(events, IID_IQzDocumentEvents, m_vtableSinks.back().get(), &made));
    m_cookies.push_back({CComPtr<IUnknown>(events), IID_IQzDocumentEvents, made});
    if (cookie) *cookie = made;
    return m_vtableSinks.back().get();
  }
  void Disconnect(DocumentEventsObject* events, REFIID iid, DWORD cookie) {
    EXPECT_EQ(S_OK, QzTest::Unadvise(events, iid, cookie));
    // Without dropping the entry TearDown would unadvise the same cookie a second time. Dropping
    // it also ends the record's hold on the events object.
    std::erase_if(m_cookies, [&](const Cookie& c) { return c.iid == iid && c.cookie == cookie; });
  }

  // "<dispid hex> <timing>" per call; the timing is the argument after the object or reasons.
  static std::vector<std::string> Described(const QzTest::RecordingSink& sink) {
    std::vector<std::string> out;
    for (const QzTest::SinkCall& call : sink.Calls()) {
      // The arguments are recorded in reverse, last parameter first. Deletions and changes have
      // one parameter ahead of the timing, so of four arguments the object or the reasons are at
      // index 3 and the timing is at 2; the other events have the timing itself at the end.
      const bool leading = call.dispid == kDelete || call.dispid == kChange;
      const size_t timing = call.args.size() - (leading ? 2 : 1);
      char text[48];
      std::snprintf(text, sizeof text, "%lX %ld", static_cast<unsigned long>(call.dispid),
                    static_cast<long>(call.args[timing].lVal));
      out.push_back(text);
    }
    return out;
  }
  // Empties the record in place while the sink stays connected, so the next check sees only the
  // calls made from here on.
  static void Clear(QzTest::RecordingSink& sink) { const_cast<std::vector<QzTest::SinkCall>&>(sink.Calls()).clear(); }
  // The context's value of a key (VT_EMPTY when absent).
  static CComVariant ContextValue(const QzTest::SinkCall& call, const wchar_t* key) {
    CComVariant value;
    // The context sits one place below the timing: index 1 both for a deletion with four arguments
    // and for a save with three.
    const size_t index = call.args.size() - (call.dispid == kDelete || call.dispid == kChange ? 3 : 2);
    CComPtr<NameValueMap> context;
    // A missing or null context gives the same VT_EMPTY as a missing key, so a test that expects
    // VT_EMPTY cannot tell these apart.
    if (call.args[index].vt != VT_DISPATCH || !call.args[index].pdispVal) return value;
    call.args[index].pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&context));
    if (context) context->get_Value(CComBSTR(key), &value);
    return value;
  }

  // The result tells how the change ended: S_OK when it ran through, E_FAIL when a sink cancelled
  // it or the request itself declined.
  HRESULT RunChange(FWxSceneDoc* scene, LambdaRequest& request) {
    return scene->ProcessChangeRequest(request, false, false, false, false, nullptr);
  }

  // What Unadvise needs to end one connection. The smart pointer keeps the events object alive for
  // as long as the entry is in the list.
  struct Cookie {
    CComPtr<IUnknown> events;
    IID iid;
    DWORD cookie;
  };
  TalmarisServerObject* m_server = nullptr;
  // The sinks are held by pointer, so the raw pointers that Connect returned stay valid when the
  // vector grows.
  std::vector<std::unique_ptr<QzTest::RecordingSink>> m_sinks;
  std::vector<std::unique_ptr<QzTest::RecordingDocEventsSink>> m_vtableSinks;
  std::vector<Cookie> m_cookies;
};

TEST_F(DocumentEventsTest, OneObjectPerDocumentWithItsFaces) {
  CComPtr<DocumentEventsObject> events = EventsOf(part_);
  ASSERT_NE(nullptr, events);
  // The first pointer is still held during the comparison, so an equal address means the same
  // object and not a new one at a reused address.
  EXPECT_EQ(events.p, EventsOf(part_).p);
  EXPECT_NE(events.p, EventsOf(other_).p);
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, events->get_Type(&type));
  EXPECT_EQ(kDocumentEventsObject, type);
  EXPECT_EQ(E_INVALIDARG, events->get_Type(nullptr));
  EXPECT_EQ(E_INVALIDARG, DocumentOf(part_)->get_DocumentEvents(nullptr));
  // Parent is the Application, as Application is.
  CComPtr<IDispatch> parent, application;
  ASSERT_EQ(S_OK, events->get_Parent(&parent));
  ASSERT_EQ(S_OK, events->get_Application(&application));
  // COM promises one pointer per object only for IUnknown. Comparing the IDispatch pointers
  // directly could fail for the same object, so all three are brought to IUnknown first.
  CComPtr<IUnknown> parentUnknown, applicationUnknown, serverUnknown;
  parent->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&parentUnknown));
  application->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&applicationUnknown));
  m_server->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&serverUnknown));
  EXPECT_EQ(serverUnknown.p, parentUnknown.p);
  EXPECT_EQ(serverUnknown.p, applicationUnknown.p);
  for (const IID* iid : {&IID_IDispatch, &IID_IConnectionPointContainer, &IID_IProvideClassInfo}) {
    CComPtr<IUnknown> face;
    EXPECT_EQ(S_OK, events->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
  }
  CComPtr<IUnknown> none;
  // IQzDocumentEvents is what the sinks implement. The events object calls it and offers a
  // connection point for it, but does not answer it itself.
  EXPECT_EQ(E_NOINTERFACE, events->QueryInterface(IID_IQzDocumentEvents, reinterpret_cast<void**>(&none)));
  CComPtr<IProvideClassInfo> classInfo;
  ASSERT_EQ(S_OK, events->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&classInfo)));
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(S_OK, classInfo->GetClassInfo(&info));
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  EXPECT_EQ(CLSID_DocumentEvents, attributes->guid);
  // GetTypeAttr hands out memory of the type info, which has to be given back to that same type
  // info.
  info->ReleaseTypeAttr(attributes);
}

// Goes through IDispatch names alone, the way a late-bound client does, so it also covers the
// names and the variant types that the typed calls above do not touch.
TEST_F(DocumentEventsTest, ReachedByNameFromTheDocument) {
  CComPtr<IDispatch> document;
  ASSERT_EQ(S_OK, DocumentOf(part_)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&document)));
  CComVariant events, type, parent;
  ASSERT_EQ(S_OK, QzTest::ByName(document, L"DocumentEvents", DISPATCH_PROPERTYGET, {}, &events));
  ASSERT_EQ(VT_DISPATCH, events.vt);
  ASSERT_EQ(S_OK, QzTest::ByName(events.pdispVal, L"Type", DISPATCH_PROPERTYGET, {}, &type));
  EXPECT_EQ(kDocumentEventsObject, type.lVal);
  ASSERT_EQ(S_OK, QzTest::ByName(events.pdispVal, L"Parent", DISPATCH_PROPERTYGET, {}, &parent));
  EXPECT_EQ(VT_DISPATCH, parent.vt);
}

// What a script does: both event objects reached by name, a change and an undo heard by sinks on
// them.
TEST_F(DocumentEventsTest, ByNameAScriptHearsAChangeAndAnUndo) {
  CComPtr<IDispatch> application, document;
  ASSERT_EQ(S_OK, m_server->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&application)));
  ASSERT_EQ(S_OK, DocumentOf(part_)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&document)));
  CComVariant manager, transactionEvents, documentEvents;
  ASSERT_EQ(S_OK, QzTest::ByName(application, L"TransactionManager", DISPATCH_PROPERTYGET, {}, &manager));
  ASSERT_EQ(S_OK, QzTest::ByName(manager.pdispVal, L"TransactionEvents", DISPATCH_PROPERTYGET, {}, &transactionEvents));
  ASSERT_EQ(S_OK, QzTest::ByName(document, L"DocumentEvents", DISPATCH_PROPERTYGET, {}, &documentEvents));
  // These are borrowed pointers: the two variants own the references and outlive the loop.
  for (IDispatch* events : {transactionEvents.pdispVal, documentEvents.pdispVal}) {
    CComVariant type, parent, app;
    EXPECT_EQ(S_OK, QzTest::ByName(events, L"Type", DISPATCH_PROPERTYGET, {}, &type));
    EXPECT_EQ(S_OK, QzTest::ByName(events, L"Parent", DISPATCH_PROPERTYGET, {}, &parent));
    EXPECT_EQ(S_OK, QzTest::ByName(events, L"Application", DISPATCH_PROPERTYGET, {}, &app));
    EXPECT_EQ(VT_DISPATCH, app.vt);
  }
  CComPtr<DocumentEventsObject> events;
  ASSERT_EQ(S_OK, documentEvents.pdispVal->QueryInterface(IID_DocumentEventsObject, reinterpret_cast<void**>(&events)));
  QzTest::RecordingSink* documentSink = Connect(events);
  // Connect always makes a document events sink, so the transaction sink is made and advised by
  // hand. It goes into the same two lists so that TearDown unadvises it and checks its references.
  m_sinks.push_back(std::make_unique<QzTest::RecordingSink>("transactions", DIID_TransactionEventsSink));
  QzTest::RecordingSink* transactionSink = m_sinks.back().get();
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, QzTest::Advise(transactionEvents.pdispVal, DIID_TransactionEventsSink, transactionSink, &cookie));
  m_cookies.push_back({CComPtr<IUnknown>(transactionEvents.pdispVal), DIID_TransactionEventsSink, cookie});

  LambdaRequest change([](FWxSceneDoc* scene) { scene->GetRSeDb()->SetValue(L"ByName", L"1"); });
  ASSERT_EQ(S_OK, RunChange(part_, change));
  EXPECT_EQ((std::vector<std::string>{"3000716 4097", "3000716 4098"}), Described(*documentSink));
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  std::vector<DISPID> undos;
  // The sink has also been listening during the change, so only the calls with the undo's dispid
  // are counted.
  for (const QzTest::SinkCall& call : transactionSink->Calls())
    if (call.dispid == 0x03002982) undos.push_back(call.dispid);
  EXPECT_EQ(2u, undos.size());  // before and after
}

TEST_F(DocumentEventsTest, TheFactoryRefusesNullArguments) {
  _IQzPandeliPvtFactory* factory = QzFileRefUtil::PandeliPvtFactory();
  ASSERT_NE(nullptr, factory);
  IUnknown* made = nullptr;
  EXPECT_EQ(E_INVALIDARG, factory->CreateDocumentEvents(nullptr, &made));
  // A refusal must leave the out pointer as it was, so a caller does not release something that
  // was not made.
  EXPECT_EQ(nullptr, made);
}

// Without a document, or once its scene document is gone, a sink subscribes nothing.
TEST_F(DocumentEventsTest, NothingToSubscribeWithoutDocumentOrSceneDocument) {
  const int64_t before = Subscriptions();
  // Made directly, because the factory refuses a null document. ExternalAddRef and ExternalRelease
  // bracket the test's own use of the object, as no smart pointer holds it.
  auto* orphan = new CQzDocumentEvents(nullptr);
  orphan->ExternalAddRef();
  QzTest::RecordingSink sink("orphan", DIID_DocumentEventsSink);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, QzTest::Advise(orphan->ControllingUnknown(), DIID_DocumentEventsSink, &sink, &cookie));
  EXPECT_FALSE(orphan->IsSubscribed());
  EXPECT_EQ(before, Subscriptions());
  orphan->ExternalRelease();

  CComPtr<DocumentEventsObject> events = EventsOf(other_);  // keeps the document past its close
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(other_));
  other_ = nullptr;
  // Closing the document can change the count by itself, so the baseline is read again after the
  // close.
  const int64_t closed = Subscriptions();
  Connect(events);
  EXPECT_FALSE(Impl(events).IsSubscribed());
  EXPECT_EQ(closed, Subscriptions());
  // A close reported to it now has no scene document to tell of.
  FWxSceneDoc stranger;
  // The document's own scene document is gone, so the observer is registered by hand on an
  // unrelated one. That gives events a way in while the events object still has no scene document
  // to ask.
  ASSERT_TRUE(RSeNotifier::NotifyOnEventTo(&stranger, CQzDocumentEvents::kDocumentSet, &Impl(events).DocumentObserver(),
                                           1, 2, nullptr));
  FWxDocEvent(&stranger, 2, nullptr, nullptr).RaiseBefore();
  ASSERT_EQ(1u, m_sinks.back()->Calls().size());
  const CComVariant health = ContextValue(m_sinks.back()->Calls()[0], L"HealthStatusEnum");
  // The health value depends on what is left of the document: 11777 here without a scene document,
  // 11778 for an ordinary close, and 11781 when the scene document is there but its database is
  // gone.
  EXPECT_EQ(11777, health.lVal);
  // A save without a scene document reports no file name.
  FWxDocEvent(&stranger, 0, nullptr, nullptr).RaiseBefore();
  ASSERT_EQ(2u, m_sinks.back()->Calls().size());
  EXPECT_EQ(VT_EMPTY, ContextValue(m_sinks.back()->Calls()[1], L"SaveFileName").vt);
}

// Each row connects one sink under a condition, checks what got subscribed, and lets the sink go:
// no registration is left afterwards.
TEST_F(DocumentEventsTest, SubscriptionFromTheFirstSinkToTheLast) {
  // A condition is set up before the first sink connects, because that is when the decision to
  // subscribe is made. The function it returns lifts the condition again and is empty when there
  // is nothing to lift.
  struct Row {
    const char* name;
    std::function<std::function<void()>()> condition;  // set up; the answer undoes it
    bool subscribed;
    int64_t registrations;  // scene document, entity subject, database
  } rows[] = {
      {"all present", [] { return std::function<void()>(); }, true, 3},
      {"closing all databases",
       [] {
         // The closing state lasts as long as this object lives. It is shared because
         // std::function needs a copyable callable; resetting the pointer in the returned function
         // destroys the closer and ends the state.
         auto closer = std::make_shared<UFRxMultiDocCloserAllDbs>();
         return std::function<void()>([closer]() mutable { closer.reset(); });
       },
       false, 0},
      {"notifier refusing",
       [] {
         // Only one registration is refused, yet the row expects none to remain: a subscription is
         // complete or absent. Setting the count to 0 afterwards withdraws a refusal that was not
         // used up, so it cannot hit a later row.
         QzControl::FailNext("RSeNotifier::NotifyOnEventTo", 1, E_FAIL);
         return std::function<void()>([] { QzControl::FailNext("RSeNotifier::NotifyOnEventTo", 0, E_FAIL); });
       },
       false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CComPtr<DocumentEventsObject> events = EventsOf(part_);
    const int64_t before = Subscriptions();
    std::function<void()> undo = row.condition();
    DWORD cookie = 0;
    Connect(events, &cookie);
    EXPECT_EQ(row.subscribed, Impl(events).IsSubscribed());
    EXPECT_EQ(before + row.registrations, Subscriptions());
    // The fourth observer sits on the preselection set, which the counter does not include. That
    // is why a full subscription counts as 3 registrations and this one is checked separately.
    EXPECT_EQ(row.subscribed, part_->GetPreSelectionSet()->ObserverCount() == 1);
    // A second sink on either point adds nothing; one of two leaving removes nothing.
    DWORD second = 0;
    ConnectVtable(events, &second);
    EXPECT_EQ(before + row.registrations, Subscriptions());
    Disconnect(events, IID_IQzDocumentEvents, second);
    EXPECT_EQ(row.subscribed, Impl(events).IsSubscribed());
    // The condition is lifted while the sink is still connected, so the last unadvise runs in the
    // normal state and has to leave nothing behind.
    if (undo) undo();
    Disconnect(events, DIID_DocumentEventsSink, cookie);
    EXPECT_FALSE(Impl(events).IsSubscribed());
    EXPECT_EQ(before, Subscriptions());
    EXPECT_EQ(0u, part_->GetPreSelectionSet()->ObserverCount());
  }
}

// The closing state is remembered, not asked for at each step: it is read when a first sink
// connects or on RefreshSubscription. The count goes from before to before + 3, stays there
// through a last unadvise that remembers closing, and returns to before once a new first sink has
// read the state as off.
TEST_F(DocumentEventsTest, ClosingAllKeepsTheLastUnadviseFromErasingUntilAFirstAdviseSeesItOff) {
  CComPtr<DocumentEventsObject> events = EventsOf(part_);
  const int64_t before = Subscriptions();
  DWORD cookie = 0;
  Connect(events, &cookie);
  ASSERT_TRUE(Impl(events).IsSubscribed());
  {
    UFRxMultiDocCloserAllDbs closing;
    DWORD second = 0;
    ConnectVtable(events, &second);  // not the first: the flag is not read again
    Disconnect(events, IID_IQzDocumentEvents, second);
    // Reading the closing state does not take the existing registrations away; it only decides
    // what the last unadvise does.
    Impl(events).RefreshSubscription(DIID_DocumentEventsSink);  // reads it: closing
    Disconnect(events, DIID_DocumentEventsSink, cookie);
    EXPECT_TRUE(Impl(events).IsSubscribed());
    EXPECT_EQ(before + 3, Subscriptions());
  }
  Connect(events, &cookie);  // sees the flag off; already subscribed
  Disconnect(events, DIID_DocumentEventsSink, cookie);
  EXPECT_FALSE(Impl(events).IsSubscribed());
  EXPECT_EQ(before, Subscriptions());
}

TEST_F(DocumentEventsTest, DetachObserversAndTheSceneDocumentGoingUnsubscribe) {
  CComPtr<DocumentEventsObject> events = EventsOf(part_);
  const int64_t before = Subscriptions();
  Connect(events);
  ASSERT_TRUE(Impl(events).IsSubscribed());
  // Detaching drops the registrations but not the sink's connection, which is why the refresh
  // below can subscribe again without a new advise.
  Impl(events).DetachObservers();
  EXPECT_FALSE(Impl(events).IsSubscribed());
  EXPECT_EQ(before, Subscriptions());
  Impl(events).RefreshSubscription(DIID_DocumentEventsSink);  // a sink still listens
  EXPECT_TRUE(Impl(events).IsSubscribed());

  // The document closing lets the observers go first, through the document observer's Erased.
  QzTest::RecordingSink* sink = Connect(EventsOf(other_));
  CComPtr<DocumentEventsObject> others = EventsOf(other_);
  ASSERT_TRUE(Impl(others).IsSubscribed());
  // Both documents are subscribed at this point, 3 registrations each. The close must take away
  // only those of the closed one, so the expected count is 3 lower and not the earlier baseline.
  const int64_t subscribed = Subscriptions();
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(other_));
  other_ = nullptr;
  EXPECT_FALSE(Impl(others).IsSubscribed());
  EXPECT_EQ(subscribed - 3, Subscriptions());
  // Both timings of the close still reach the sink although the same close ends the subscription.
  EXPECT_EQ((std::vector<std::string>{"300070D 4097", "300070D 4098"}), Described(*sink));
}

// The database-reference observer is erased with the flag of the way out: true from
// DetachObservers, false from the last unadvise.
TEST_F(DocumentEventsTest, TheReferenceObserverIsErasedWithTheFlagOfTheWayOut) {
  struct Row {
    const char* name;
    bool detach;
    const char* erased;
  } rows[] = {
      {"DetachObservers", true, "erase flag=1 set=0x3000000000000000"},
      {"last unadvise", false, "erase flag=0 set=0x3000000000000000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CComPtr<DocumentEventsObject> events = EventsOf(part_);
    DWORD cookie = 0;
    Connect(events, &cookie);
    ASSERT_TRUE(Impl(events).IsSubscribed());
    // Connecting writes to the log as well, so it is emptied after the subscription and holds only
    // what the way out adds.
    QzControl::ClearLog("RSeNotifier.subscriptions");
    if (row.detach) Impl(events).DetachObservers();
    // In the first row the observers are already detached here. Exactly one entry is expected, so
    // this unadvise must not erase a second time.
    Disconnect(events, DIID_DocumentEventsSink, cookie);
    EXPECT_FALSE(Impl(events).IsSubscribed());
    std::vector<std::string> erased;
    for (const std::string& entry : QzControl::LogEntries("RSeNotifier.subscriptions"))
      if (entry.rfind("erase flag=", 0) == 0) erased.push_back(entry);
    EXPECT_EQ(std::vector<std::string>{row.erased}, erased);
  }
}

// A scene document without its database: the document observer's registration does not stay
// behind, and the events count as unsubscribed.
TEST_F(DocumentEventsTest, NoRegistrationStaysForASceneDocumentWithoutItsDatabase) {
  FWxSceneDoc* fresh = nullptr;
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->NewDocument(1, &fresh));
  CComPtr<DocumentEventsObject> events = EventsOf(fresh);
  // The database has to go before the first sink connects, so that the subscription meets a scene
  // document it can register with and a database it cannot.
  fresh->ReleaseDatabase();
  const int64_t before = Subscriptions();
  DWORD cookie = 0;
  Connect(events, &cookie);
  EXPECT_FALSE(Impl(events).IsSubscribed());
  EXPECT_EQ(before, Subscriptions());
  // The equal count could hide one registration lost and another one left, so the observer itself
  // is looked up too.
  EXPECT_FALSE(RSeNotifier::IsSubscribed(&Impl(events).DocumentObserver()));
  Disconnect(events, DIID_DocumentEventsSink, cookie);
}

// The first client reference to the events object takes one on the document, and the last one
// gives it back. Further client references do not add to it, so the count is alone + 1 with one or
// two of them.
TEST_F(DocumentEventsTest, AClientHoldingOnlyTheEventsKeepsTheDocumentAlive) {
  CComPtr<Document> document = DocumentOf(part_);
  // Release returns the count that remains, so a paired AddRef and Release reads the current count
  // without changing it.
  auto count = [&] {
    document->AddRef();
    return document->Release();
  };
  const ULONG alone = count();
  CComPtr<DocumentEventsObject> events = EventsOf(part_);
  EXPECT_EQ(alone + 1, count());  // the client's hold on the events holds the document
  CComPtr<DocumentEventsObject> again = events;
  EXPECT_EQ(alone + 1, count());  // a second client reference: nothing more
  again.Release();
  events.Release();
  EXPECT_EQ(alone, count());

  // Held only through its events, the document outlives the framework's close of its scene document.
  events = EventsOf(part_);
  // The test's own hold is given up before the close, so the document's survival depends on the
  // events object alone.
  document.Release();
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(part_));
  part_ = nullptr;
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, events->get_Type(&type));
  events.Release();  // the document goes with it
}

// Save: the name, the codes, a cancelled before.
TEST_F(DocumentEventsTest, SaveReportsTheFileAndACancelledBeforeLeavesItUnwritten) {
  CComPtr<DocumentEventsObject> events = EventsOf(part_);
  QzTest::RecordingSink* sink = Connect(events);
  QzTest::RecordingDocEventsSink* vtable = ConnectVtable(events);
  const std::wstring path = Path("saved.zpf");
  // The before still names the file the document came from, part.zpf, and the after names the new
  // one, saved.zpf: the name is read from the document at each timing.
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->SaveDocument(part_, path));
  EXPECT_EQ((std::vector<std::string>{"300070C 4097", "300070C 4098"}), Described(*sink));
  ASSERT_EQ(2u, sink->Calls().size());
  EXPECT_EQ(kEventHandled, sink->Calls()[0].codeSeen);  // preset 513
  EXPECT_EQ(CComVariant(Path("part.zpf").c_str()), ContextValue(sink->Calls()[0], L"SaveFileName"));
  EXPECT_EQ(CComVariant(path.c_str()), ContextValue(sink->Calls()[1], L"SaveFileName"));
  EXPECT_EQ((std::vector<std::string>{"Save 4097", "Save 4098"}), vtable->calls);

  Clear(*sink);
  vtable->calls.clear();
  // The sink now answers every save with a cancel. The before is enough to stop the save with
  // E_ABORT, before the file is written.
  sink->AnswerCode(kSave, kEventCanceled);
  const std::wstring refused = Path("refused.zpf");
  EXPECT_EQ(E_ABORT, SVxUtil::GetDocManager()->SaveDocument(part_, refused));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(refused)));
  // The aborted save's event is not in the subscribed set: only the before arrives.
  EXPECT_EQ((std::vector<std::string>{"300070C 4097"}), Described(*sink));
  EXPECT_EQ((std::vector<std::string>{"Save 4097"}), vtable->calls);
}

// The key is present with an empty string. This differs from an events object without a scene
// document, which gives VT_EMPTY because there is no name to report.
TEST_F(DocumentEventsTest, ANeverSavedDocumentReportsAnEmptyFileName) {
  FWxSceneDoc* fresh = nullptr;
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->NewDocument(1, &fresh));
  QzTest::RecordingSink* sink = Connect(EventsOf(fresh));
  FWxDocEvent(fresh, 0, nullptr, nullptr).RaiseBefore();
  ASSERT_EQ(1u, sink->Calls().size());
  EXPECT_EQ(CComVariant(L""), ContextValue(sink->Calls()[0], L"SaveFileName"));
}

// A factory representation reports the file of its last active member.
TEST_F(DocumentEventsTest, AFactoryReportsItsLastActiveMembersFile) {
  QzTest::RecordingSink* sink = Connect(EventsOf(part_));
  UFRxRep* factory = part_->GetUFRxRep();
  const std::wstring memberFile = factory->FilePath();
  UFRxRep* member = UFRxRep::CreateLODMember(factory, L"State1");
  ASSERT_NE(nullptr, member);
  factory->Document()->SetLastActiveRepID(member->RepID());
  // The member was made while the factory still had memberFile. Moving the factory's own path
  // afterwards separates the two: if the factory were asked instead of the member, the sink would
  // see moved.zpf.
  factory->SetFilePath(Path("moved.zpf"));
  FWxDocEvent(part_, 0, nullptr, nullptr).RaiseBefore();
  // The path is put back and the member released before the assertions, so a failing one cannot
  // leave the part altered.
  factory->SetFilePath(memberFile);
  member->Release();
  ASSERT_EQ(1u, sink->Calls().size());
  EXPECT_EQ(CComVariant(memberFile.c_str()), ContextValue(sink->Calls()[0], L"SaveFileName"));
}

// The observer is not subscribed to the aborted save, so raising the event would not reach it. The
// event is handed straight to the handler, which reports timing 4099.
TEST_F(DocumentEventsTest, TheAbortedSaveHandlerFires4099OnBothPoints) {
  CComPtr<DocumentEventsObject> events = EventsOf(part_);
  QzTest::RecordingSink* sink = Connect(events);
  QzTest::RecordingDocEventsSink* vtable = ConnectVtable(events);
  FWxDocEvent aborted(part_, 1, nullptr, nullptr);
  Impl(events).DocumentObserver().OnEvent(aborted);
  EXPECT_EQ((std::vector<std::string>{"300070C 4099"}), Described(*sink));
  EXPECT_EQ((std::vector<std::string>{"Save 4099"}), vtable->calls);
}

TEST_F(DocumentEventsTest, CloseHealthRepeatsAndTheExitingApplication) {
  CComPtr<DocumentEventsObject> events = EventsOf(part_);
  QzTest::RecordingSink* sink = Connect(events);
  QzTest::RecordingDocEventsSink* vtable = ConnectVtable(events);
  // One event object is used for the before and the after. The second before is dropped because
  // the first is still open, and the after closes the pair, so three raises give two calls.
  const FWxDocEvent close(part_, 2, nullptr, nullptr);
  close.RaiseBefore();
  close.RaiseBefore();  // a repeated before without an after: nothing
  close.RaiseAfter();
  EXPECT_EQ((std::vector<std::string>{"300070D 4097", "300070D 4098"}), Described(*sink));
  const CComVariant health = ContextValue(sink->Calls()[0], L"HealthStatusEnum");
  EXPECT_EQ(VT_I4, health.vt);
  EXPECT_EQ(11778, health.lVal);
  EXPECT_EQ(kEventHandled, sink->Calls()[0].codeSeen);
  EXPECT_EQ((std::vector<std::string>{"Close 4097", "Close 4098"}), vtable->calls);
  // A 515 is recorded on the event.
  sink->AnswerCode(kClose, kEventCanceled);
  // RaiseBefore returns true once a sink has answered cancel. The after is raised all the same, as
  // otherwise the next before would count as a repeat and be dropped.
  EXPECT_TRUE(close.RaiseBefore());
  close.RaiseAfter();
  // While the application exits only the vtable sinks hear of it.
  Clear(*sink);
  vtable->calls.clear();
  RSe::AppExiting(true);
  const FWxDocEvent exiting(part_, 2, nullptr, nullptr);
  exiting.RaiseBefore();
  exiting.RaiseAfter();
  EXPECT_TRUE(sink->Calls().empty());
  EXPECT_EQ((std::vector<std::string>{"Close 4097", "Close 4098"}), vtable->calls);
  // A document whose database is gone.
  RSe::AppExiting(false);
  // The registration on the scene document outlives the database, so the close is still reported,
  // with a health value of its own.
  part_->ReleaseDatabase();
  const FWxDocEvent gone(part_, 2, nullptr, nullptr);
  gone.RaiseBefore();
  gone.RaiseAfter();
  ASSERT_EQ(2u, sink->Calls().size());
  EXPECT_EQ(11781, ContextValue(sink->Calls()[0], L"HealthStatusEnum").lVal);
}

TEST_F(DocumentEventsTest, ChangeReasonsTimingsAndCancelling) {
  CComPtr<DocumentEventsObject> events = EventsOf(part_);
  QzTest::RecordingSink* sink = Connect(events);
  FWxFileAccessEventsMgr* access = SVxApp::GetFileAccessEventsMgr();
  // Reasons are bits. Classification 0x1 gives 1, none gives 16, and a change of database
  // references adds 64, so the third row reports 1 before and 1 + 64 = 65 after. A cancelled
  // change does not run and ends with 4099 in place of 4098. With file-dirty events off the change
  // runs unheard.
  struct Row {
    const char* name;
    RSeDBCommandClassificationStates classification;
    bool cancel;
    bool referencesChanged;
    bool dirtyEvents;
    bool ran;
    std::vector<std::string> fired;
    std::vector<ULONG> reasons;
  } rows[] = {
      {"shape edit", 0x1, false, false, true, true, {"3000716 4097", "3000716 4098"}, {1, 1}},
      {"no classified reason", 0, false, false, true, true, {"3000716 4097", "3000716 4098"}, {16, 16}},
      {"references changed", 0x1, false, true, true, true, {"3000716 4097", "3000716 4098"}, {1, 65}},
      {"cancelled before", 0x1, true, true, true, false, {"3000716 4097", "3000716 4099"}, {1, 1}},
      {"file-dirty events off", 0x1, false, false, false, true, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Clear(*sink);
    sink->AnswerCode(kChange, row.cancel ? kEventCanceled : kEventNotHandled);
    access->SetFileDirtyEventsFlag(row.dirtyEvents);
    bool ran = false;
    LambdaRequest request(
        [&](FWxSceneDoc*) {
          ran = true;
          // Raised while the change runs, that is between its two events, so only the after can
          // report the changed references.
          if (row.referencesChanged)
            RSeNotifier::NotifyOf(RSeDbRefChangedEvent(RSeDbRefChangedEvent::kRefsChanged, part_->GetRSeDb()),
                                  RSeNotifier::kAfterMask);
        },
        true, row.classification);
    // Marks the references as changing before the change starts. The expected reasons stay 1 and
    // 1, and no mark may be left over for a later change.
    if (row.cancel && row.referencesChanged)  // marked before the cancelled change
      RSeNotifier::NotifyOf(RSeDbRefChangedEvent(RSeDbRefChangedEvent::kRefsChanging, part_->GetRSeDb()),
                            RSeNotifier::kBeforeMask);
    EXPECT_EQ(row.ran ? S_OK : E_FAIL, RunChange(part_, request));
    EXPECT_EQ(row.ran, ran);
    EXPECT_EQ(row.fired, Described(*sink));
    std::vector<ULONG> reasons;
    // The reasons are the first parameter and so the last recorded argument.
    for (const QzTest::SinkCall& call : sink->Calls()) reasons.push_back(call.args.back().ulVal);
    EXPECT_EQ(row.reasons, reasons);
    // The flags are cleared at every timing.
    EXPECT_EQ(0u, Impl(events).PendingDatabaseChanges());
    access->SetFileDirtyEventsFlag(true);
  }
}

TEST_F(DocumentEventsTest, FrameworkEventsFourToNine) {
  CComPtr<DocumentEventsObject> events = EventsOf(part_);
  QzTest::RecordingSink* sink = Connect(events);
  QzTest::RecordingDocEventsSink* vtable = ConnectVtable(events);
  // Types 4 and 5 reach both kinds of sink. The vtable calls are recorded without a timing, so
  // each name simply appears twice, once for the before and once for the after.
  for (int type : {4, 5}) {
    const FWxDocEvent event(part_, type, nullptr, nullptr);
    event.RaiseBefore();
    event.RaiseAfter();
  }
  EXPECT_EQ((std::vector<std::string>{"300070E 4097", "300070E 4098", "300070F 4097", "300070F 4098"}),
            Described(*sink));
  EXPECT_EQ((std::vector<std::string>{"Event4", "Event4", "Event5", "Event5"}), vtable->calls);

  QzTest::RecordingUIPvtFactory ui;
  // Only the address of token matters: the private UI factory stores the object under it, and an
  // event that carries the same address gets the object back.
  int token = 0;
  CComPtr<IDispatch> object = PartObject(L"Param");
  ui.StoreDocumentEventObject(&token, object);
  // Type 6 passes null before and the object after, type 7 the other way round, and types 8 and 9
  // the object both times. A call that needs the object is left out when the token or the factory
  // is absent, while the null calls still come: type 6 without a token gives "Event6 null" alone,
  // and type 8 without one gives nothing.
  struct Row {
    int type;
    bool withObject;
    bool withFactory;
    std::vector<std::string> calls;  // before, then after
    bool aborted = false;            // one aborted raise instead: neither before nor after
  } rows[] = {
      {6, true, true, {"Event6 null", "Event6 object"}},  {6, false, true, {"Event6 null"}},
      {7, true, true, {"Event7 object", "Event7 null"}},  {7, true, false, {"Event7 null"}},
      {8, true, true, {"Event8 object", "Event8 object"}}, {8, false, true, {}},
      {9, true, true, {"Event9 object", "Event9 object"}}, {9, true, false, {}},
      {6, true, true, {}, true},                           {7, true, true, {}, true},
      {8, true, true, {}, true},                           {9, true, true, {}, true},
  };
  for (const Row& row : rows) {
    // The number encodes the row: type 6 with object and factory reads 622, and its aborted
    // variant 623.
    SCOPED_TRACE(row.type * 100 + row.withObject * 20 + row.withFactory * 2 + row.aborted);
    vtable->calls.clear();
    Clear(*sink);
    QzFileRefUtil::SetPandeliUIPvtFactory(row.withFactory ? &ui : nullptr);
    const FWxDocEvent event(part_, row.type, row.withObject ? &token : nullptr, nullptr);
    if (row.aborted) {
      event.SetAborted(true);
      event.RaiseAfter();
    } else {
      event.RaiseBefore();
      event.RaiseAfter();
    }
    EXPECT_EQ(row.calls, vtable->calls);
    EXPECT_TRUE(sink->Calls().empty());
  }
  // The factory is a local of this test, so the global pointer to it has to be cleared before it
  // goes out of scope.
  QzFileRefUtil::SetPandeliUIPvtFactory(nullptr);
}

TEST_F(DocumentEventsTest, DeletionsFireAtOnceAndAgainAfterTheChange) {
  CComPtr<DocumentEventsObject> events = EventsOf(part_);
  QzTest::RecordingSink* sink = Connect(events);
  CComPtr<SelectSet> set;
  ASSERT_EQ(S_OK, DocumentOf(part_)->get_SelectSet(&set));
  CComPtr<IDispatch> param = PartObject(L"Param");
  ASSERT_EQ(S_OK, set->Select(param));
  // Selecting fires a selection event, which is dropped here so that only the calls from the
  // deletion are looked at.
  Clear(*sink);
  ASSERT_EQ(S_OK, set->Delete());
  std::vector<std::string> deletions;
  for (const std::string& call : Described(*sink))
    if (call.rfind("3000715", 0) == 0) deletions.push_back(call);
  // Before and after at once; the two queued post events of the object are one.
  EXPECT_EQ((std::vector<std::string>{"3000715 4097", "3000715 4098", "3000715 4098"}), deletions);
  for (const QzTest::SinkCall& call : sink->Calls()) {
    // The sink may get a different wrapper for the same object, so the paths are compared and not
    // the pointers.
    if (call.dispid == kDelete) EXPECT_TRUE(PathedOf(param) == PathedOf(call.args.back().pdispVal));
  }

  // Outside a change, for another database or in a transient evaluation: nothing.
  Clear(*sink);
  ASSERT_NE(nullptr, Impl(events).EntityObserverSlot());
  const FBxPathedObject target = PathedOf(PartObject(L"Plane1"));
  // The event is built once and raised under different conditions: with no change running, in a
  // transient evaluation and in a lasting one. What surrounds it decides whether it is reported.
  const RDxEntityEvent outside(RDxEntityEvent::kDeleted, nullptr, part_->GetRSeDb(), target);
  RSeNotifier::NotifyOf(outside, RSeNotifier::kBeforeMask);
  LambdaRequest foreign([&](FWxSceneDoc*) {
    // Here a change of this part is running, but the deletion belongs to the other document's
    // database, so it is not this document's to report.
    RSeNotifier::NotifyOf(RDxEntityEvent(RDxEntityEvent::kDeleted, nullptr, other_->GetRSeDb(), target),
                          RSeNotifier::kBeforeMask);
  });
  EXPECT_EQ(S_OK, RunChange(part_, foreign));
  Evaluation transient(true, [&] { RSeNotifier::NotifyOf(outside, RSeNotifier::kBeforeMask); });
  EXPECT_EQ(S_OK, part_->ProcessChangeRequest(transient, false, false, false, false, nullptr));
  for (const std::string& call : Described(*sink)) EXPECT_NE(0u, call.rfind("3000715", 0)) << call;
  // A lasting evaluation's deletions are reported.
  Evaluation lasting(false, [&] { RSeNotifier::NotifyOf(outside, RSeNotifier::kBeforeMask); });
  EXPECT_EQ(S_OK, part_->ProcessChangeRequest(lasting, false, false, false, false, nullptr));
  // Only the before half of the deletion is raised here, so two calls are expected and not three
  // as above: one at once and one when the evaluation has ended.
  EXPECT_EQ(2, std::count_if(sink->Calls().begin(), sink->Calls().end(),
                             [](const QzTest::SinkCall& call) { return call.dispid == kDelete; }));
}

TEST_F(DocumentEventsTest, ADeletionInAnAbortedChangeIsReportedAborted) {
  CComPtr<DocumentEventsObject> events = EventsOf(part_);
  QzTest::RecordingSink* sink = Connect(events);
  const FBxPathedObject target = PathedOf(PartObject(L"Plane1"));
  // The final false makes the request decline after its lambda has run, so the deletion has
  // already been announced when the change fails.
  LambdaRequest declined(
      [&](FWxSceneDoc*) {
        RSeNotifier::NotifyOf(RDxEntityEvent(RDxEntityEvent::kDeleted, nullptr, part_->GetRSeDb(), target),
                              RSeNotifier::kBeforeMask);
      },
      false);
  EXPECT_EQ(E_FAIL, RunChange(part_, declined));
  // The deletion's before fires inside the change, between the two change events. Its queued
  // second call waits until the outcome is known, so it comes last and carries 4099, the aborted
  // timing.
  EXPECT_EQ((std::vector<std::string>{"3000716 4097", "3000715 4097", "3000716 4098", "3000715 4099"}),
            Described(*sink));
}

TEST_F(DocumentEventsTest, SelectionChangesInAndOutOfABatch) {
  CComPtr<DocumentEventsObject> events = EventsOf(part_);
  QzTest::RecordingSink* sink = Connect(events);
  CComPtr<SelectSet> set;
  ASSERT_EQ(S_OK, DocumentOf(part_)->get_SelectSet(&set));
  ASSERT_EQ(S_OK, set->Select(PartObject(L"Param")));
  EXPECT_EQ((std::vector<std::string>{"3000714 4098"}), Described(*sink));
  Clear(*sink);
  {
    // The batch holds selection events back until it goes out of scope. The two selection changes
    // made inside it then arrive as a single event with timing 4098.
    FWxSelectionBatch batch;
    ASSERT_EQ(S_OK, set->Select(PartObject(L"Plane1")));
    ASSERT_EQ(S_OK, set->Clear());
    EXPECT_TRUE(sink->Calls().empty());
  }
  EXPECT_EQ((std::vector<std::string>{"3000714 4098"}), Described(*sink));
  Clear(*sink);
  // The file-dirty flag silences selection events as well as change events. TearDown switches it
  // on again.
  SVxApp::GetFileAccessEventsMgr()->SetFileDirtyEventsFlag(false);
  ASSERT_EQ(S_OK, set->Select(PartObject(L"Param")));
  EXPECT_TRUE(sink->Calls().empty());
}

// The closing-all rule keeps the last unadvise from erasing, but not the destructor: the entity
// observer on the process-wide subject would outlive its owner.
TEST_F(DocumentEventsTest, DestroyedUnderClosingAllLeavesNoObserverBehind) {
  // The path is taken while the part is still open, because the last notification needs it after
  // the document is gone.
  const FBxPathedObject target = PathedOf(PartObject(L"Plane1"));
  const int64_t before = Subscriptions();
  CComPtr<DocumentEventsObject> events = EventsOf(part_);
  Connect(events);
  ASSERT_TRUE(Impl(events).IsSubscribed());
  {
    UFRxMultiDocCloserAllDbs closing;
    // The refresh makes the events object remember the closing state, which stays with it after
    // the closer has gone out of scope. The unadvise that comes with the close therefore leaves
    // the registrations in place.
    Impl(events).RefreshSubscription(DIID_DocumentEventsSink);
  }
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(part_));
  part_ = nullptr;
  EXPECT_TRUE(Impl(events).IsSubscribed());  // the closing-all rule held at the last unadvise
  // The record from Connect holds the events object too, so it has to go first; the release below
  // is then the last one. It also leaves TearDown nothing to unadvise on an object that no longer
  // exists.
  m_cookies.clear();
  events.Release();  // the document and its events go
  EXPECT_EQ(before, Subscriptions());
  // Raised on the process-wide subject after the owner has gone: an entity observer still
  // registered would be called here on a destroyed object.
  RSeNotifier::NotifyOf(RDxEntityEvent(RDxEntityEvent::kDeleted, nullptr, nullptr, target), RSeNotifier::kBeforeMask);
}

}  // namespace
