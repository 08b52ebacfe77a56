// The panes events object: its faces and holding rule, the collection's subscription to its scene
// document (and the mend: a collection destroyed while subscribed leaves the notifier first), and
// the handlers of the framework's document events 13 and 14.
#include <atlcomcli.h>

#include <string>
#include <vector>

#include "browser_events_fixture.h"
#include "fwxdocevent.h"
#include "ifxxlayerutil.h"
#include "qzbrowsernodedefinition.h"
#include "qztest_byname.h"
#include "qzutil.h"
#include "rsenotifier.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;
using ATL::CComVariant;
using namespace QzBrowserEventsTest;
using QzTest::RecordingSink;

// The two masks say which half of a document event is delivered. A before-notification reaches the
// sinks as timing 4097 and an after-notification as 4098, except that event 13 with flag A set
// arrives as 4099 in both halves.
constexpr uint64_t kBefore = RSeNotifier::kBeforeMask;
constexpr uint64_t kAfter = RSeNotifier::kAfterMask;

class PanesEventsTest : public BrowserEventsFixture {
 protected:
  // Asks the notifier about the pair of collection and scene document, while
  // Collection()->IsSubscribed() reads the collection's own flag. The tests check both because a
  // refused subscription must leave neither set.
  bool Subscribed() { return RSeNotifier::IsSubscribed(Collection(), Scene()); }
};

// Ownership is shown by counting references: the events object holds the collection, and the
// collection holds the document. Each baseline is read just before the next object is asked for,
// so a difference belongs to that object alone.
TEST_F(PanesEventsTest, OneEventsObjectWithItsFacesThatHoldsTheCollection) {
  const ULONG documentRefs = Refs(Doc());
  CComPtr<BrowserPanes> panes = Panes();
  const ULONG panesRefs = Refs(panes);
  CComPtr<BrowserPanesEventsObject> events = Events();
  ASSERT_TRUE(events);
  // The first pointer is still held while the second is fetched, so equal addresses mean one
  // shared object and not a reused allocation.
  EXPECT_EQ(events.p, Events().p) << "made once";
  EXPECT_EQ(panesRefs + 1, Refs(panes)) << "a client holding the events holds the collection once";
  struct Row {
    const IID* iid;
    HRESULT hr;
  };
  // The refused rows matter as much as the granted ones. The events object holds the collection
  // but does not answer for it, and its connection point is a separate object reached through the
  // container.
  const Row rows[] = {{&IID_BrowserPanesEventsObject, S_OK}, {&DIID_BrowserPanesSink, S_OK},
                      {&IID_IDispatch, S_OK},                {&IID_IConnectionPointContainer, S_OK},
                      {&IID_BrowserPanes, E_NOINTERFACE},    {&IID_IConnectionPoint, E_NOINTERFACE}};
  for (const Row& row : rows) {
    // A fresh pointer for each row gives back the reference of a granted face before the next
    // query.
    CComPtr<IUnknown> face;
    EXPECT_EQ(row.hr, events->QueryInterface(*row.iid, reinterpret_cast<void**>(&face)));
  }
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, QzTest::FindPoint(events, DIID_BrowserPanesSink, &point));
  IID iid{};
  EXPECT_EQ(S_OK, point->GetConnectionInterface(&iid));
  EXPECT_EQ(DIID_BrowserPanesSink, iid);
  // Must be emptied before it is passed again, since taking the address of a CComPtr that still
  // holds something asserts in debug builds and would otherwise lose the reference.
  point.Release();
  EXPECT_EQ(CONNECT_E_NOCONNECTION, QzTest::FindPoint(events, DIID_BrowserPaneSink, &point));
  // Held alone, the events keep collection and document; released, they give both back.
  panes.Release();
  EXPECT_GT(Refs(Doc()), documentRefs) << "the collection holds its document for the events' holder";
  events.Release();
  EXPECT_EQ(documentRefs, Refs(Doc()));
  EXPECT_EQ(E_INVALIDARG, Panes()->get_PanesEvents(nullptr));
}

// What counts is the change between no sink and one sink: the first Advise subscribes the
// collection, further ones add nothing, and the last Unadvise erases the subscription.
TEST_F(PanesEventsTest, TheFirstSinkSubscribesAndTheLastOneLeavesTheDocument) {
  CComPtr<BrowserPanesEventsObject> events = Events();
  RecordingSink first("first", DIID_BrowserPanesSink), second("second", DIID_BrowserPanesSink);
  EXPECT_EQ(0u, Collection()->CachedTreePanes()) << "no pane exists yet";
  // Empties the record, so that the lists compared below hold just what connecting and
  // disconnecting the sinks causes.
  TakeSubscriptions();
  {
    QzTest::Advised a(events, DIID_BrowserPanesSink, &first);
    ASSERT_EQ(S_OK, a.Result());
    EXPECT_TRUE(Collection()->IsSubscribed());
    EXPECT_TRUE(Subscribed());
    EXPECT_EQ(0xFC000000ull, RSeNotifier::SubscribedSet(Collection(), Scene()));
    // Declared after a, so it is disconnected first when the block ends. The erase expected below
    // therefore comes from a, the last sink to leave, and appears once.
    QzTest::Advised b(events, DIID_BrowserPanesSink, &second);
    EXPECT_EQ(std::vector<std::string>{"subscribe set=0x00000000FC000000"}, TakeSubscriptions())
        << "one subscription for both sinks";
  }
  EXPECT_FALSE(Collection()->IsSubscribed());
  EXPECT_FALSE(Subscribed());
  EXPECT_EQ(std::vector<std::string>{"erase set=0x00000000FC000000"}, TakeSubscriptions());
  // A later first sink subscribes again; a refused subscription leaves the flag clear and is
  // tried again at the next first sink.
  {
    // Makes the subscription attempt fail while the connection itself goes through. Advise reports
    // S_OK, so a client can't tell from its result that no document events will arrive.
    QzControl::FailNext("RSeNotifier::NotifyOnEventTo", 1, 0);
    QzTest::Advised refused(events, DIID_BrowserPanesSink, &first);
    EXPECT_EQ(S_OK, refused.Result()) << "the sink is connected all the same";
    EXPECT_FALSE(Collection()->IsSubscribed());
  }
  EXPECT_FALSE(Subscribed());
  // The refused sink was disconnected at the end of its block, so this one is a first sink again
  // and brings the new attempt.
  QzTest::Advised again(events, DIID_BrowserPanesSink, &first);
  EXPECT_TRUE(Collection()->IsSubscribed());
  EXPECT_TRUE(Subscribed());
}

// Mend: the collection leaves its scene document when it is destroyed while subscribed (its events
// object goes without the last-unadvise hook); a later document event reaches nobody.
TEST_F(PanesEventsTest, ACollectionDestroyedWhileSubscribedLeavesTheNotifier) {
  // Declared outside the block and still connected when the documents go, so it has to outlive the
  // collection's teardown.
  RecordingSink sink("sink", DIID_BrowserPanesSink);
  {
    CComPtr<BrowserPanesEventsObject> events = Events();
    DWORD cookie = 0;
    // A bare Advise is used in place of QzTest::Advised, which would disconnect at the end of the
    // block. The cookie is deliberately left unused, so the subscription is still there when the
    // events pointer is released.
    ASSERT_EQ(S_OK, QzTest::Advise(events, DIID_BrowserPanesSink, &sink, &cookie));
    ASSERT_TRUE(Subscribed());
  }
  // Kept as an address to look up in the notifier. After ReleaseDocuments the object is gone, so
  // the pointer must not be dereferenced.
  CQzBrowserPanes* collection = Collection();
  TakeSubscriptions();
  ReleaseDocuments();  // the document object goes, and the collection with it
  EXPECT_EQ(std::vector<std::string>{"erase set=0x00000000FC000000"}, TakeSubscriptions())
      << "erased by the collection, not dropped as a dead observer";
  EXPECT_FALSE(RSeNotifier::IsSubscribed(collection)) << "no subscription names the freed collection";
  bool answer = true;
  // Events 13 and 14 are both raised, because the collection has a handler for each and either one
  // could still be reached through a leftover subscription.
  IFxXLayerUtil::Get()->NotifyDocEvent13(Entry(L"Note"), kBefore, &answer);
  FWxDocEvent::RaiseActionQuery(Scene(), Entry(L"Note"));
  EXPECT_TRUE(sink.Calls().empty());
}

TEST_F(PanesEventsTest, FiringForADefinitionRefusesNullsAndObjectsThatAreNoDefinition) {
  CComPtr<BrowserPanesEventsObject> events = Events();
  // The firing functions take the implementation object, so it is recovered from the interface
  // pointer first.
  CQzBrowserPanesEvents* object = CQzBrowserPanesEvents::FromUnknown(events);
  ASSERT_TRUE(object);
  CComPtr<ClientBrowserNodeDefinitionObject> note = Client(L"AddIn", 3);
  CComPtr<NameValueMap> context;
  ASSERT_EQ(S_OK, QzUtil::GetNameValueMap(&context));
  // Starts at 514, the code sinks see on arrival. The check at the end covers the refused calls as
  // well as the two that succeed with nobody connected.
  LONG code = 514;
  CComPtr<IDispatch> result;
  EXPECT_EQ(E_INVALIDARG, FirePanesEvent1ForDefinition(object, nullptr, context, &code));
  EXPECT_EQ(E_INVALIDARG, FirePanesEvent1ForDefinition(object, note, nullptr, &code));
  EXPECT_EQ(E_INVALIDARG, FirePanesEvent1ForDefinition(object, note, context, nullptr));
  // The collection is a live object, so this refusal rests on what the object is and not on a null
  // pointer.
  EXPECT_EQ(E_INVALIDARG, FirePanesEvent1ForDefinition(object, Panes(), context, &code)) << "no definition";
  EXPECT_EQ(E_INVALIDARG, FirePanesEvent2ForDefinition(object, note, nullptr, context, &code));
  EXPECT_EQ(E_INVALIDARG, FirePanesEvent2ForDefinition(object, Panes(), &result, context, &code));
  EXPECT_EQ(S_OK, FirePanesEvent1ForDefinition(object, note, context, &code)) << "no sink: nobody called";
  EXPECT_EQ(S_OK, FirePanesEvent2ForDefinition(object, note, &result, context, &code));
  EXPECT_EQ(514, code);
}

// Event 14: only a 513 answer to the before-notification allows the action (clears flag A); only a
// 515 ends the walk.
TEST_F(PanesEventsTest, ActionQueriesAreAllowedOnlyByA513BeforeAnswer) {
  struct Row {
    const char* what;
    std::vector<LONG> answers;  // 0: the sink leaves the code as it came
    uint64_t mask;
    bool flagAAfter;  // flag A as the framework reads it afterwards
    size_t called;
  };
  // The last code given decides. With 513, 515, 513 the first sink would allow the action, the
  // second ends the walk with 515, and the third is not called: two calls, and flag A stays set.
  // With 513 then 514 both sinks are called and the 514 undoes the permission. In the after rows
  // flag A starts clear and stays so whatever is answered.
  const Row rows[] = {
      {"before, 513", {513}, kBefore, false, 1},
      {"before, 513 and 513", {513, 513}, kBefore, false, 2},
      {"before, 513 then 515 ends it", {513, 515, 513}, kBefore, true, 2},
      {"before, 513 then 514", {513, 514}, kBefore, true, 2},
      {"before, no answer", {0}, kBefore, true, 1},
      {"after, 513 changes nothing", {513}, kAfter, false, 1},
      {"after, set by nobody", {515}, kAfter, false, 1},
  };
  CComPtr<BrowserPanesEventsObject> events = Events();
  BRxEntry* origin = Entry(L"Origin");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The sinks are held by pointer so that their addresses stay fixed while the vector grows. The
    // connections are declared after them and so are dropped before the sinks are destroyed.
    std::vector<std::unique_ptr<RecordingSink>> sinks;
    std::vector<std::unique_ptr<QzTest::Advised>> advised;
    for (LONG answer : row.answers) {
      sinks.push_back(std::make_unique<RecordingSink>("sink", DIID_BrowserPanesSink));
      // With 0 no answer is set up, so the code stays at 514, which does not allow the action.
      if (answer) sinks.back()->AnswerCode(kPanesEvent4, answer);
      advised.push_back(std::make_unique<QzTest::Advised>(events, DIID_BrowserPanesSink, sinks.back().get()));
    }
    FWxDocEvent event(Scene(), 14, nullptr, origin);
    event.SetFirstResult(row.mask == kBefore);  // the framework presets flag A for the before-notification
    RSeNotifier::NotifyOf(event, row.mask);
    EXPECT_EQ(row.flagAAfter, event.FirstResult());
    size_t called = 0;
    for (const auto& sink : sinks) called += CallsOf(*sink, kPanesEvent4);
    EXPECT_EQ(row.called, called);
    const QzTest::SinkCall& call = sinks.front()->Calls().front();
    EXPECT_EQ(514, call.codeSeen);
    // Arguments are stored last first, as in DISPPARAMS, while Types() lists them in declared
    // order. The timing is second of four in that list and so sits at args[2], and the
    // by-reference code is args[0].
    EXPECT_EQ(row.mask == kBefore ? 4097 : 4098, call.args[2].lVal);
    EXPECT_EQ((std::vector<VARTYPE>{VT_DISPATCH, VT_I4, VT_DISPATCH, VT_BYREF | VT_I4}), call.Types());
  }
  EXPECT_EQ(0u, Collection()->CachedDefinitions()) << "the event's definition leaves the cache afterwards";
  // End to end: the lower layers' query and the framework's own.
  RecordingSink allowing("allowing", DIID_BrowserPanesSink);
  // Starts true, so the false read after the query must have been written by it.
  bool allowed = true;
  IFxXLayerUtil::Get()->QueryDocEvent14(origin, kBefore, &allowed);
  EXPECT_FALSE(allowed) << "no sink: not allowed";
  EXPECT_FALSE(FWxDocEvent::RaiseActionQuery(Scene(), origin));
  allowing.AnswerCode(kPanesEvent4, 513);
  QzTest::Advised a(events, DIID_BrowserPanesSink, &allowing);
  IFxXLayerUtil::Get()->QueryDocEvent14(origin, kBefore, &allowed);
  EXPECT_TRUE(allowed);
  EXPECT_TRUE(FWxDocEvent::RaiseActionQuery(Scene(), origin));
  // The sink was connected after the two refused queries, so three calls are expected: one 4097
  // from the lower layers' query, then 4097 and 4098 from the framework's, which raises both
  // halves.
  EXPECT_EQ((std::vector<LONG>{4097, 4097, 4098}), Timings(allowing, kPanesEvent4, 2));
  allowing.AnswerCode(kPanesEvent4, 515);
  IFxXLayerUtil::Get()->QueryDocEvent14(origin, kBefore, &allowed);
  EXPECT_FALSE(allowed);
}

// Event 13: timing 4099 whenever flag A is set; only a 515 answer at 4097 clears flag B. The label
// passed is the definition's, the definition the entry's.
TEST_F(PanesEventsTest, EntryEventsCarryTheLabelAndOnlyABeforeCancelClearsFlagB) {
  struct Row {
    const char* what;
    const wchar_t* entry;
    uint64_t mask;
    bool flagA;
    LONG answer;
    LONG timing;
    bool flagBAfter;
  };
  // The first and third rows differ in flag A alone. Clear, the before-notification goes out as
  // 4097 and the 515 clears flag B; set, it goes out as 4099 and the same 515 has no effect on
  // flag B.
  const Row rows[] = {
      {"before, cancelled", L"Origin", kBefore, false, 515, 4097, false},
      {"before, 513", L"Origin", kBefore, false, 513, 4097, true},
      {"flag A: aborted, 515 keeps flag B", L"Origin", kBefore, true, 515, 4099, true},
      {"after, 515 keeps flag B", L"Note", kAfter, false, 515, 4098, true},
      {"after with flag A", L"Note", kAfter, true, 514, 4099, true},
  };
  CComPtr<BrowserPanesEventsObject> events = Events();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The second sink is connected after the first, so its call count tells whether the walk went
    // on past the first one's answer.
    RecordingSink sink("sink", DIID_BrowserPanesSink), later("later", DIID_BrowserPanesSink);
    sink.AnswerCode(kPanesEvent3, row.answer);
    QzTest::Advised a(events, DIID_BrowserPanesSink, &sink), b(events, DIID_BrowserPanesSink, &later);
    FWxDocEvent event(Scene(), 13, nullptr, Entry(row.entry));
    event.SetFirstResult(row.flagA);
    // Flag B starts set because the handler's only visible effect on it is to clear it.
    event.SetSecondResult(true);
    RSeNotifier::NotifyOf(event, row.mask);
    EXPECT_EQ(row.flagBAfter, event.SecondResult());
    ASSERT_EQ(1u, CallsOf(sink, kPanesEvent3));
    const QzTest::SinkCall& call = sink.Calls().front();
    EXPECT_EQ(row.timing, call.args[2].lVal);
    EXPECT_EQ(row.entry, std::wstring(call.args[3].bstrVal));
    CComQIPtr<BrowserNodeDefinition> definition(call.args[4].pdispVal);
    ASSERT_TRUE(definition);
    VARIANT_BOOL native = VARIANT_FALSE;
    EXPECT_EQ(S_OK, definition->get_IsNative(&native));
    EXPECT_EQ(std::wstring(row.entry) == L"Origin" ? VARIANT_TRUE : VARIANT_FALSE, native)
        << "a client entry's definition is a client one";
    // A 515 stops the walk at every timing, even in the rows where it leaves flag B alone. Ending
    // the walk and cancelling are separate effects.
    EXPECT_EQ(row.answer == 515 ? 0u : 1u, CallsOf(later, kPanesEvent3)) << "515 ends the walk";
  }
  // The lower layers' notification reports flag B as the event leaves it, presetting nothing.
  RecordingSink cancelling("cancelling", DIID_BrowserPanesSink);
  cancelling.AnswerCode(kPanesEvent3, 515);
  QzTest::Advised a(events, DIID_BrowserPanesSink, &cancelling);
  // Starts true so that the false below shows the call wrote its result, and the call count
  // confirms that the sink was reached.
  bool answer = true;
  IFxXLayerUtil::Get()->NotifyDocEvent13(Entry(L"Origin"), kBefore, &answer);
  EXPECT_FALSE(answer);
  EXPECT_EQ(1u, CallsOf(cancelling, kPanesEvent3));
}

// A script's road: the events by name from the document, a sink on them, and a rename by name that
// the sink cancels.
TEST_F(PanesEventsTest, LateBoundByName) {
  CComVariant panes, events, definition;
  ASSERT_EQ(S_OK, QzTest::ByName(Doc(), L"BrowserPanes", DISPATCH_PROPERTYGET, {}, &panes));
  ASSERT_EQ(S_OK, QzTest::ByName(panes.pdispVal, L"PanesEvents", DISPATCH_PROPERTYGET, {}, &events));
  // The type is checked before pdispVal is used, since that member means something only for an
  // object variant.
  ASSERT_EQ(VT_DISPATCH, events.vt);
  ASSERT_EQ(S_OK, QzTest::ByName(panes.pdispVal, L"FindClientNodeDefinition", DISPATCH_METHOD,
                                 {CComVariant(L"AddIn"), CComVariant(3)}, &definition));
  RecordingSink sink("sink", DIID_BrowserPanesSink);
  sink.AnswerCode(kPanesEvent3, 515);
  QzTest::Advised advised(events.pdispVal, DIID_BrowserPanesSink, &sink);
  ASSERT_EQ(S_OK, advised.Result());
  // The sink's 515 at 4097 cancels the rename, which the property put reports as E_ABORT. The
  // label read afterwards is still the old one.
  EXPECT_EQ(E_ABORT, QzTest::ByName(definition.pdispVal, L"Label", DISPATCH_PROPERTYPUT, {CComVariant(L"Renamed")}));
  CComVariant label;
  ASSERT_EQ(S_OK, QzTest::ByName(definition.pdispVal, L"Label", DISPATCH_PROPERTYGET, {}, &label));
  EXPECT_EQ(L"Note", std::wstring(label.bstrVal));
  // The sink is called a second time although it cancelled, and it answers 515 again. At 4099 that
  // answer no longer cancels anything.
  EXPECT_EQ((std::vector<LONG>{4097, 4099}), Timings(sink, kPanesEvent3, 2)) << "a cancelled rename's after is aborted";
}

// Without an events object, or without sinks, the framework's flags stay as it set them.
TEST_F(PanesEventsTest, NoEventsObjectOrNoSinkLeavesTheFlagsAlone) {
  // The pass without an events object runs first, before this test has asked for one.
  for (bool withEvents : {false, true}) {
    SCOPED_TRACE(withEvents ? "events, no sink" : "no events object");
    CComPtr<BrowserPanesEventsObject> events;
    if (withEvents) events = Events();
    CQzBrowserPanes* collection = Collection();
    FWxDocEvent query(Scene(), 14, nullptr, Entry(L"Origin"));
    query.SetFirstResult(true);
    // The handlers are called directly, because without a sink the collection is not subscribed
    // and the notifier would not reach them.
    collection->OnDocEvent14(query);
    EXPECT_TRUE(query.FirstResult());
    FWxDocEvent rename(Scene(), 13, nullptr, Entry(L"Origin"));
    rename.SetSecondResult(true);
    collection->OnDocEvent13(rename);
    EXPECT_TRUE(rename.SecondResult());
    // An event that names no entry has no definition to pass on, and the handler must return with
    // flag B untouched.
    FWxDocEvent noEntry(Scene(), 13, nullptr, nullptr);
    noEntry.SetSecondResult(true);
    collection->OnDocEvent13(noEntry);
    EXPECT_TRUE(noEntry.SecondResult());
    // Neither handler may leave a definition behind in the collection's cache, whether or not an
    // events object exists.
    EXPECT_EQ(0u, collection->CachedDefinitions());
  }
}

}  // namespace
