// Connection points: Advise and Unadvise, the container's hooks, cookies, EnumConnections, the
// container interface, fires while sinks come and go, containment of failing sinks, tracing.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <oleauto.h>

#include <algorithm>
#include <deque>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qzaccess.h"
#include "qzcontrol.h"
#include "qzevents.h"
#include "qzstate.h"
#include "qztypelib.h"
#include "qztest_events.h"
#include "qztest_fakes.h"

namespace {

using ATL::CComPtr;
using QzAccess::QzInvokeSetting;
using QzTest::CountingSink;
using QzTest::RecordingSink;
using QzTest::TestEventSource;

// A distinct client id for each n: Client(1) starts with 0xC0000001 and Client(2) with 0xC0000002.
// The fixed tail keeps every one of them different from GUID_NULL, which stands for no active
// client.
GUID Client(int n) {
  GUID id = {0xC0000000u, 0x1111, 0x2222, {3, 3, 3, 3, 3, 3, 3, 3}};
  id.Data1 += static_cast<unsigned>(n);
  return id;
}

// Gives each test a fresh event source with a dispatch point and a vtable point, and owns the
// sinks. Destruction order matters: TearDown releases the source, which releases its sinks, and
// only afterwards do the deques destroy them.
class ConnectionPointTest : public ::testing::Test {
 protected:
  void SetUp() override { source = TestEventSource::Create(); }
  void TearDown() override {
    // A test that releases the source itself sets it to null, so it is not released twice.
    if (source) source->ExternalRelease();
    // These settings are static and outlive the fixture. Resetting them here covers tests that
    // stop at a failed assertion before they restore them.
    QzInvokeSetting::SetReadPermitted(true);
    QzInvokeSetting::SetWritePermitted(true);
    QzInvokeSetting::SetTraceOn(false);
  }
  IConnectionPoint* Events() { return &source->Events(); }
  IConnectionPoint* Vtable() { return &source->Vtable(); }
  // Connects under the given client, which is active only for this call, so a fire can later be
  // checked for running each sink under its own client. Without a point the dispatch point is
  // used. A failure is reported here and the caller still gets a cookie value back.
  DWORD Advise(IUnknown* sink, IConnectionPoint* point = nullptr, GUID client = GUID_NULL) {
    QzState::ActiveClient scope(client);
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, (point ? point : Events())->Advise(sink, &cookie));
    return cookie;
  }
  // Only the hook names, in call order; tests that care about the interface read sinkIid from the
  // source's own records.
  std::vector<std::string> Hooks() const {
    std::vector<std::string> names;
    for (const auto& hook : source->Hooks()) names.push_back(hook.name);
    return names;
  }

  // Sinks live as long as the fixture, so the source (released in TearDown) still finds them.
  RecordingSink& NewSink(std::string name = "sink") { return sinks.emplace_back(std::move(name)); }
  QzTest::RecordingVtableSink& NewVtableSink() { return vtableSinks.emplace_back(); }

  // A deque does not move its elements when it grows at the end, so the references from NewSink
  // and the pointers held by connections stay valid. A vector would break both.
  std::deque<RecordingSink> sinks;
  std::deque<QzTest::RecordingVtableSink> vtableSinks;
  TestEventSource* source = nullptr;
};

// Pointers whose cookie values a test can choose among: 16-byte sinks side by side.
std::vector<CountingSink>& SinkPool() {
  // 1048576 sinks, built once on first use and never resized, so their addresses hold for the
  // whole run. Their counters carry over from one test to the next.
  static std::vector<CountingSink> pool(1u << 20);
  return pool;
}

// Refused Advise calls. The cookie tells how far each got: it stays untouched when the call is
// refused before the sink is queried, and becomes 0 when the sink's QueryInterface is what fails.
TEST_F(ConnectionPointTest, AdviseTable) {
  struct Case {
    const char* name;
    std::function<HRESULT(DWORD* cookie)> advise;
    HRESULT result;
    DWORD cookie;  // 0xFFFFFFFF: not written
  };
  RecordingSink& sink = NewSink();
  QzTest::FakeUnknown plain;
  RecordingSink& failing = NewSink();
  failing.FailQueryInterface(E_OUTOFMEMORY);
  const std::vector<Case> cases = {
      {"null sink", [&](DWORD* c) { return Events()->Advise(nullptr, c); }, E_INVALIDARG, 0xFFFFFFFFu},
      {"null cookie pointer", [&](DWORD*) { return Events()->Advise(&sink, nullptr); }, E_INVALIDARG, 0xFFFFFFFFu},
      {"object without the sink interface", [&](DWORD* c) { return Events()->Advise(plain.Unknown(), c); },
       CONNECT_E_CANNOTCONNECT, 0},
      {"sink whose QueryInterface fails otherwise", [&](DWORD* c) { return Events()->Advise(&failing, c); },
       E_OUTOFMEMORY, 0},
      {"read permission refused",
       [&](DWORD* c) {
         // Permission is withdrawn inside the row only, so the other rows and the checks after the
         // loop run with it.
         QzInvokeSetting::SetReadPermitted(false);
         HRESULT hr = Events()->Advise(&sink, c);
         QzInvokeSetting::SetReadPermitted(true);
         return hr;
       },
       E_FAIL, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A start value other than 0 separates a cookie that was zeroed from one that was never
    // written. In the null pointer row this variable is not passed on, so it must keep the value.
    DWORD cookie = 0xFFFFFFFFu;
    EXPECT_EQ(c.result, c.advise(&cookie));
    EXPECT_EQ(c.cookie, cookie);
    EXPECT_EQ(0u, source->Events().ConnectionCount());
  }
  // None of the refused calls may have started a listening period.
  EXPECT_TRUE(source->Hooks().empty());
  EXPECT_EQ(0, sink.QueryInterfaceCalls()) << "a refused call does not reach the sink";
  // One reference is the test's own, so a higher count would mean a refused call kept one.
  EXPECT_EQ(1u, sink.Refs());
  EXPECT_EQ(1u, plain.Refs());
  EXPECT_EQ(1u, failing.Refs());
}

// A second Advise of a connected sink is refused and its cookie zeroed, while the first connection
// goes on and still answers to its own cookie.
TEST_F(ConnectionPointTest, SameSinkTwiceKeepsOneConnection) {
  RecordingSink& sink = NewSink();
  const DWORD first = Advise(&sink);
  EXPECT_EQ(2u, sink.Refs());
  DWORD again = 0xFFFFFFFFu;
  EXPECT_EQ(CONNECT_E_CANNOTCONNECT, Events()->Advise(&sink, &again));
  EXPECT_EQ(0u, again);
  EXPECT_EQ(2u, sink.Refs()) << "the refused duplicate gave back the reference it took";
  EXPECT_EQ(1u, source->Events().ConnectionCount());
  EXPECT_EQ(S_OK, Events()->Unadvise(first));
  EXPECT_EQ(1u, sink.Refs());
}

// Listening changes nothing: a client that may read but not write still connects.
TEST_F(ConnectionPointTest, AdviseAndUnadviseNeedReadPermissionOnly) {
  RecordingSink& sink = NewSink();
  QzInvokeSetting::SetWritePermitted(false);
  const DWORD cookie = Advise(&sink);
  EXPECT_NE(0u, cookie);
  EXPECT_EQ(S_OK, Events()->Unadvise(cookie));
  QzInvokeSetting::SetWritePermitted(true);

  const DWORD kept = Advise(&sink);
  // The refused Unadvise must leave the connection in place, which the count of 1 below confirms.
  QzInvokeSetting::SetReadPermitted(false);
  EXPECT_EQ(E_FAIL, Events()->Unadvise(kept));
  QzInvokeSetting::SetReadPermitted(true);
  EXPECT_EQ(1u, source->Events().ConnectionCount());
}

// A listening period belongs to the whole container, not to one point: it opens with the first
// sink at either point and closes when the last sink at both has gone.
TEST_F(ConnectionPointTest, HooksRunOncePerListeningPeriod) {
  RecordingSink& a = NewSink("A");
  RecordingSink& b = NewSink("B");
  QzTest::RecordingVtableSink& v = NewVtableSink();
  const DWORD ca = Advise(&a);
  const DWORD cb = Advise(&b);
  const DWORD cv = Advise(&v, Vtable());
  EXPECT_EQ(2, source->AdviseCount()) << "counts points with a sink, not sinks";
  ASSERT_EQ(1u, source->Hooks().size());
  // The hook is told the interface of the point whose sink opened the period, here the dispatch
  // point.
  EXPECT_EQ(DIID_DQzTestEvents, source->Hooks()[0].sinkIid);

  EXPECT_EQ(S_OK, Events()->Unadvise(ca));
  EXPECT_EQ(S_OK, Events()->Unadvise(cb));
  // The dispatch point is empty now but the vtable point still has a sink, so no OnLastUnadvise
  // has run yet.
  EXPECT_EQ(1, source->AdviseCount());
  EXPECT_EQ(std::vector<std::string>{"OnFirstAdvise"}, Hooks());
  EXPECT_EQ(S_OK, Vtable()->Unadvise(cv));
  EXPECT_EQ(0, source->AdviseCount());
  EXPECT_EQ(std::vector<std::string>({"OnFirstAdvise", "OnLastUnadvise"}), Hooks());
  // The closing hook names the point that emptied last, not the one that opened the period.
  EXPECT_EQ(IID_IQzTestSink, source->Hooks()[1].sinkIid);

  // A new listening period.
  const DWORD again = Advise(&v, Vtable());
  EXPECT_EQ(std::vector<std::string>({"OnFirstAdvise", "OnLastUnadvise", "OnFirstAdvise"}), Hooks());
  EXPECT_EQ(IID_IQzTestSink, source->Hooks()[2].sinkIid);
  EXPECT_EQ(S_OK, Vtable()->Unadvise(again));
}

// RefreshSubscription repeats OnFirstAdvise, but only between the first Advise and the last
// Unadvise; before and after that it does nothing.
TEST_F(ConnectionPointTest, RefreshSubscriptionOnlyWhileAdvised) {
  source->RefreshSubscription(DIID_DQzTestEvents);
  EXPECT_TRUE(Hooks().empty());
  RecordingSink& sink = NewSink();
  const DWORD cookie = Advise(&sink);
  // The hook gets the interface passed in, even though the only sink sits at the other point.
  source->RefreshSubscription(IID_IQzTestSink);
  ASSERT_EQ(2u, source->Hooks().size());
  EXPECT_EQ(IID_IQzTestSink, source->Hooks()[1].sinkIid);
  EXPECT_EQ(S_OK, Events()->Unadvise(cookie));
  source->RefreshSubscription(DIID_DQzTestEvents);
  EXPECT_EQ(std::vector<std::string>({"OnFirstAdvise", "OnFirstAdvise", "OnLastUnadvise"}), Hooks());
}

TEST_F(ConnectionPointTest, ThrowingFirstAdviseHookLeavesNoConnection) {
  RecordingSink& sink = NewSink();
  // Only one throw is set up, so the second Advise further down meets a hook that works.
  source->ThrowInFirstAdvise(1);
  DWORD cookie = 0xFFFFFFFFu;
  // The exception comes back as E_UNEXPECTED and everything done so far is undone: the cookie is
  // 0, the connection and the advise count are gone, and the sink's reference is given back.
  EXPECT_EQ(E_UNEXPECTED, Events()->Advise(&sink, &cookie));
  EXPECT_EQ(0u, cookie);
  EXPECT_EQ(0u, source->Events().ConnectionCount());
  EXPECT_EQ(0, source->AdviseCount());
  EXPECT_EQ(1u, sink.Refs());
  EXPECT_EQ(std::vector<std::string>{"AdviseImp: subscription failed"}, QzControl::LogEntries("exceptions"));
  EXPECT_EQ(std::vector<std::string>{"OnFirstAdvise"}, Hooks()) << "no OnLastUnadvise for a failed Advise";

  // The failed attempt did not count as a listening period, so the hook runs again for the same
  // sink.
  cookie = Advise(&sink);
  EXPECT_NE(0u, cookie);
  EXPECT_EQ(std::vector<std::string>({"OnFirstAdvise", "OnFirstAdvise"}), Hooks());
  EXPECT_EQ(1, source->AdviseCount());
}

TEST_F(ConnectionPointTest, CookieIsTheFormulaValueWhenFree) {
  // A fixed address pins the formula itself; the sink below lies wherever the allocator put it, so
  // its value can only be compared with the formula's.
  EXPECT_EQ(7269u, _XCPLocator::FormulaCookie(reinterpret_cast<void*>(0x10000)));
  RecordingSink& sink = NewSink();
  const DWORD first = Advise(&sink);
  // The formula is fed the sink's IDispatch pointer, the interface this point calls.
  EXPECT_EQ(_XCPLocator::FormulaCookie(static_cast<IDispatch*>(&sink)), first);
  EXPECT_LE(first, 65535u);
  EXPECT_EQ(S_OK, Events()->Unadvise(first));
  EXPECT_EQ(first, Advise(&sink)) << "the same sink gets the same value again";
  // Three cookies nobody holds: 0, which stands for no connection, a value one bit away from the
  // live one, and 65536, just past the largest cookie. None may disturb the connection.
  for (DWORD unknown : {DWORD{0}, first ^ 1u, DWORD{65536}}) EXPECT_EQ(CONNECT_E_NOCONNECTION, Events()->Unadvise(unknown));
  EXPECT_EQ(1u, source->Events().ConnectionCount());
}

// Two sinks whose addresses give the same formula value still need different cookies: the first
// keeps the value and the second is moved on to a free one.
TEST_F(ConnectionPointTest, SharedFormulaValueGetsTheNextFreeCookie) {
  // Sinks until two share the formula value.
  std::map<DWORD, CountingSink*> seen;
  CountingSink* first = nullptr;
  CountingSink* second = nullptr;
  for (CountingSink& sink : SinkPool()) {
    // emplace inserts nothing when the value is already there and returns the older entry, so
    // it->second is the earlier sink of the pair. If values stay within 65535, a repeat has to
    // turn up by the 65537th sink.
    auto [it, fresh] = seen.emplace(_XCPLocator::FormulaCookie(static_cast<IDispatch*>(&sink)), &sink);
    if (!fresh) {
      first = it->second;
      second = &sink;
      break;
    }
  }
  ASSERT_TRUE(second);
  const DWORD value = _XCPLocator::FormulaCookie(static_cast<IDispatch*>(first));
  const DWORD firstCookie = Advise(first);
  const DWORD secondCookie = Advise(second);
  EXPECT_EQ(value, firstCookie);
  EXPECT_NE(firstCookie, secondCookie);
  EXPECT_NE(0u, secondCookie);

  // Removing the second by its moved cookie must not hit the first, whose formula value it shares.
  EXPECT_EQ(S_OK, Events()->Unadvise(secondCookie));
  ASSERT_EQ(1u, source->Events().ConnectionCount());
  EXPECT_EQ(static_cast<IUnknown*>(first), source->Events().SinkAt(0));
  // The pool outlives the test (a repeated run meets the same sinks): counts from here on.
  const ULONG firstBefore = first->Invokes();
  const ULONG secondBefore = second->Invokes();
  EXPECT_EQ(1u, source->FireRename(L"a", L"b"));
  EXPECT_EQ(firstBefore + 1, first->Invokes());
  EXPECT_EQ(secondBefore, second->Invokes());
  EXPECT_EQ(S_OK, Events()->Unadvise(firstCookie));
  // A CountingSink starts with no references, unlike a RecordingSink, which counts one for the
  // test.
  EXPECT_EQ(0u, first->Refs());
  EXPECT_EQ(0u, second->Refs());
}

// Cookie 0 means no connection and is never handed out, so a sink whose formula value is 0 must
// get 1, the first value tried.
TEST_F(ConnectionPointTest, FormulaValueZeroStartsTheProbeAtOne) {
  auto& pool = SinkPool();
  auto zero = std::find_if(pool.begin(), pool.end(),
                           [](CountingSink& s) { return _XCPLocator::FormulaCookie(static_cast<IDispatch*>(&s)) == 0; });
  // Whether the pool holds such a sink depends on its addresses; without one there is nothing to
  // check, and the test fails here.
  ASSERT_NE(pool.end(), zero);
  EXPECT_EQ(1u, Advise(&*zero));
}

// Cookies run from 1 to 65535, so 65535 sinks use them all up and one more is refused. Nearly
// every value is reached by probing past taken ones at some stage, and none may be given out
// twice.
TEST_F(ConnectionPointTest, AllCookiesHeldRefusesTheNextAdvise) {
  auto& pool = SinkPool();
  // One flag per possible cookie, indexed by the cookie itself; slot 0 stays unused.
  std::vector<bool> held(65536, false);
  std::vector<DWORD> cookies;
  for (size_t i = 0; i < 65535; ++i) {
    DWORD cookie = 0;
    // ASSERT ends the test at the first failure, where EXPECT could print tens of thousands of
    // messages.
    ASSERT_EQ(S_OK, Events()->Advise(&pool[i], &cookie)) << i;
    ASSERT_TRUE(cookie >= 1 && cookie <= 65535) << cookie;
    ASSERT_FALSE(held[cookie]) << "cookie " << cookie << " handed out twice";
    held[cookie] = true;
    cookies.push_back(cookie);
  }
  CountingSink& extra = pool[65535];
  DWORD cookie = 0xFFFFFFFFu;
  EXPECT_EQ(CONNECT_E_ADVISELIMIT, Events()->Advise(&extra, &cookie));
  EXPECT_EQ(0u, cookie);
  // The refused sink must not be left holding a reference from the connection.
  EXPECT_EQ(0u, extra.Refs());

  // The one value set free is the one the next sink gets, wherever its probe starts.
  ASSERT_EQ(S_OK, Events()->Unadvise(cookies[100]));
  EXPECT_EQ(0u, pool[100].Refs());
  EXPECT_EQ(cookies[100], Advise(&extra));
  // Released here and not in TearDown so that the sinks' counts can be checked afterwards; the
  // null keeps TearDown from releasing it again.
  source->ExternalRelease();
  source = nullptr;
  EXPECT_EQ(0u, pool[0].Refs());
  EXPECT_EQ(0u, extra.Refs());
}

TEST_F(ConnectionPointTest, EnumConnectionsListsLiveConnectionsInOrder) {
  RecordingSink& a = NewSink("A");
  RecordingSink& b = NewSink("B");
  RecordingSink& c = NewSink("C");
  const DWORD ca = Advise(&a);
  const DWORD cb = Advise(&b);
  const DWORD cc = Advise(&c);
  // The middle sink goes, so the list has to close the gap and still keep A before C.
  EXPECT_EQ(S_OK, Events()->Unadvise(cb));
  EXPECT_EQ(CONNECT_E_NOCONNECTION, Events()->Unadvise(cb));

  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(S_OK, Events()->EnumConnections(&connections));
  CONNECTDATA records[3] = {};
  ULONG fetched = 0;
  // Three are asked for and two are left, so Next gives what it has and answers S_FALSE.
  EXPECT_EQ(S_FALSE, connections->Next(3, records, &fetched));
  ASSERT_EQ(2u, fetched);
  EXPECT_EQ(static_cast<IUnknown*>(&a), records[0].pUnk);
  EXPECT_EQ(ca, records[0].dwCookie);
  EXPECT_EQ(static_cast<IUnknown*>(&c), records[1].pUnk);
  EXPECT_EQ(cc, records[1].dwCookie);
  EXPECT_EQ(4u, a.Refs()) << "the test's, the connection's, the enumerator's and the record's";
  // The pointers in the fetched records carry references that belong to the caller, one for each
  // record.
  for (ULONG i = 0; i < fetched; ++i) records[i].pUnk->Release();
  connections.Release();
  EXPECT_EQ(2u, a.Refs());
  EXPECT_EQ(E_INVALIDARG, Events()->EnumConnections(nullptr));
}

TEST_F(ConnectionPointTest, ContainerFindsAndListsItsPoints) {
  IConnectionPointContainer* container = source->ContainerFace();
  struct Case {
    const IID* iid;
    IConnectionPoint* point;
    HRESULT result;
  };
  const Case cases[] = {{&DIID_DQzTestEvents, Events(), S_OK},
                        {&IID_IQzTestSink, Vtable(), S_OK},
                        {&IID_IDispatch, nullptr, CONNECT_E_NOCONNECTION}};
  // The baseline for the checks below: a reference on a point shows up in the source's count.
  const ULONG refs = source->PrivateRefCount();
  for (const Case& c : cases) {
    // Seeded with a pointer that is not null, so the last row proves that a failed search writes
    // null and does not merely leave the variable alone.
    IConnectionPoint* found = reinterpret_cast<IConnectionPoint*>(source);
    EXPECT_EQ(c.result, container->FindConnectionPoint(*c.iid, &found));
    EXPECT_EQ(c.point, found);
    if (found) {
      EXPECT_EQ(refs + 1, source->PrivateRefCount()) << "a point's reference counts on its owner";
      found->Release();
    }
  }
  EXPECT_EQ(E_INVALIDARG, container->FindConnectionPoint(DIID_DQzTestEvents, nullptr));

  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
  IConnectionPoint* listed[3] = {};
  ULONG fetched = 0;
  // The points come in a fixed order, dispatch point first, and the third slot cannot be filled,
  // hence S_FALSE.
  EXPECT_EQ(S_FALSE, points->Next(3, listed, &fetched));
  ASSERT_EQ(2u, fetched);
  EXPECT_EQ(Events(), listed[0]);
  EXPECT_EQ(Vtable(), listed[1]);
  for (ULONG i = 0; i < fetched; ++i) listed[i]->Release();
  points.Release();
  // After the listed points and the enumerator are released, the source must be back at its
  // baseline.
  EXPECT_EQ(refs, source->PrivateRefCount());
  EXPECT_EQ(E_INVALIDARG, container->EnumConnectionPoints(nullptr));
}

// A point is a COM object with its own identity: it answers IUnknown with itself, while its
// reference count is that of the source, so holding a point keeps the source alive.
TEST_F(ConnectionPointTest, PointAnswersItselfAndCountsOnItsOwner) {
  IConnectionPoint* point = Events();
  const ULONG refs = source->PrivateRefCount();
  for (const IID* iid : {&IID_IConnectionPoint, &IID_IUnknown}) {
    void* out = nullptr;
    EXPECT_EQ(S_OK, point->QueryInterface(*iid, &out));
    EXPECT_EQ(static_cast<void*>(point), out);
    EXPECT_EQ(refs + 1, source->PrivateRefCount());
    point->Release();
    EXPECT_EQ(E_INVALIDARG, point->QueryInterface(*iid, nullptr));
  }
  void* out = point;
  // The container is not reachable by QueryInterface, only through GetConnectionPointContainer
  // below. out started as the point's address, so the null after it was written by the call.
  EXPECT_EQ(E_NOINTERFACE, point->QueryInterface(IID_IConnectionPointContainer, &out));
  EXPECT_EQ(nullptr, out);
  // The interface is judged before the out pointer: an unknown one gives E_NOINTERFACE even with
  // null, while a supported one with null gave E_INVALIDARG above.
  EXPECT_EQ(E_NOINTERFACE, point->QueryInterface(IID_IDispatch, nullptr));

  IID iid = GUID_NULL;
  EXPECT_EQ(S_OK, point->GetConnectionInterface(&iid));
  EXPECT_EQ(DIID_DQzTestEvents, iid);
  EXPECT_EQ(E_INVALIDARG, point->GetConnectionInterface(nullptr));
  CComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(S_OK, point->GetConnectionPointContainer(&container));
  EXPECT_EQ(source->ContainerFace(), container.p);
  container.Release();
  EXPECT_EQ(refs, source->PrivateRefCount());
}

TEST_F(ConnectionPointTest, FireCallsEverySinkAsAScriptSinkExpects) {
  RecordingSink& a = NewSink("A");
  RecordingSink& b = NewSink("B");
  RecordingSink& failing = NewSink("F");
  // With A answering 5, a result that was not cleared would reach the next sink as 5 and fail the
  // resultEmpty check.
  a.Answer(5);
  failing.FailInvoke(DISP_E_MEMBERNOTFOUND);
  Advise(&a, nullptr, Client(1));
  // The failing sink stands between the other two, so B being called shows that an error does not
  // stop the walk.
  Advise(&failing, nullptr, Client(2));
  Advise(&b, nullptr, Client(3));
  std::vector<HRESULT> results;
  // The return value counts the sinks called, failures included; the individual results come back
  // in connection order.
  EXPECT_EQ(3u, source->FireRename(L"Old", L"New", &results));
  EXPECT_EQ(std::vector<HRESULT>({S_OK, DISP_E_MEMBERNOTFOUND, S_OK}), results);
  EXPECT_EQ(std::vector<std::string>({"A", "F", "B"}), QzControl::LogEntries("testsink.calls"));
  for (RecordingSink* sink : {&a, &failing, &b}) {
    SCOPED_TRACE(sink->Name());
    ASSERT_EQ(1u, sink->Calls().size());
    const QzTest::SinkCall& call = sink->Calls()[0];
    EXPECT_EQ(QzTest::kDispidOnRename, call.dispid);
    EXPECT_EQ(IID_NULL, call.riid);
    EXPECT_EQ(0x0400u, call.lcid);
    EXPECT_EQ(DISPATCH_METHOD, call.flags);
    ASSERT_EQ(2u, call.args.size());
    EXPECT_EQ(std::wstring(L"New"), call.args[0].bstrVal) << "arguments in reverse order";
    EXPECT_EQ(std::wstring(L"Old"), call.args[1].bstrVal);
    EXPECT_TRUE(call.resultGiven);
    EXPECT_TRUE(call.resultEmpty) << "the result is cleared before each sink";
  }
  EXPECT_EQ(Client(1), a.Calls()[0].activeClient);
  EXPECT_EQ(Client(3), b.Calls()[0].activeClient);
  // The sinks' clients were active only during their calls; afterwards the caller's state, here no
  // client, is back.
  EXPECT_EQ(GUID_NULL, QzState::GetActiveClient());
}

// A per-sink call answering false ends the walk: no further sink is called, dispatch and vtable alike.
TEST_F(ConnectionPointTest, AnAnswerOfFalseEndsTheWalk) {
  RecordingSink& a = NewSink("A");
  RecordingSink& b = NewSink("B");
  RecordingSink& c = NewSink("C");
  for (RecordingSink* sink : {&a, &b, &c}) Advise(sink, nullptr, Client(1));
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  int seen = 0;
  // After A, seen is 1 and the walk goes on; after B it is 2, so the answer is false and C is left
  // out. The sink that ended the walk is counted, which gives 2.
  EXPECT_EQ(2u, source->Events().FireToAll(QzTest::kDispidOnClose, none, [&](HRESULT, VARIANT&) { return ++seen < 2; }));
  EXPECT_EQ(std::vector<std::string>({"A", "B"}), QzControl::LogEntries("testsink.calls"));
  // False at once stops after A, so in total A has been called twice, B once and C not at all.
  EXPECT_EQ(1u, source->Events().FireToAllWithoutResult(QzTest::kDispidOnClose, none, [](HRESULT) { return false; }));
  EXPECT_EQ(2u, a.Calls().size());
  EXPECT_EQ(1u, b.Calls().size());
  EXPECT_TRUE(c.Calls().empty());

  QzTest::RecordingVtableSink& first = NewVtableSink();
  QzTest::RecordingVtableSink& second = NewVtableSink();
  Advise(&first, Vtable());
  Advise(&second, Vtable());
  EXPECT_EQ(1u, source->Vtable().WalkConnections([](size_t, IUnknown* sink) {
    static_cast<IQzTestSink*>(sink)->OnChange(9);
    return false;
  }));
  EXPECT_EQ(std::vector<LONG>({9}), first.changes);
  EXPECT_TRUE(second.changes.empty());
}

TEST_F(ConnectionPointTest, VtableFireWalksTheSameSnapshot) {
  QzTest::RecordingVtableSink& first = NewVtableSink();
  QzTest::RecordingVtableSink& second = NewVtableSink();
  Advise(&first, Vtable());
  const DWORD cookie = Advise(&second, Vtable());
  EXPECT_EQ(2u, source->FireChange(7));
  // Second leaves between the two fires, so it has seen 7 but not 8.
  EXPECT_EQ(S_OK, Vtable()->Unadvise(cookie));
  EXPECT_EQ(1u, source->FireChange(8));
  EXPECT_EQ(std::vector<LONG>({7, 8}), first.changes);
  EXPECT_EQ(std::vector<LONG>({7}), second.changes);
}

// Sinks A, B, C advised in that order under their own clients; during the first fire one of them
// changes the connections. Every sink connected at the start and still connected at its turn is
// called once, under the client active at its Advise; sinks advised during the fire are not.
TEST_F(ConnectionPointTest, SinksComingAndGoingDuringAFire) {
  struct Case {
    const char* name;
    const char* actor;
    std::function<void(std::map<std::string, RecordingSink*>&, std::map<std::string, DWORD>&)> action;
    std::vector<std::string> firstFire;
    std::vector<std::string> secondFire;
  };
  auto unadvise = [this](std::map<std::string, DWORD>& cookies, const std::string& name) {
    EXPECT_EQ(S_OK, Events()->Unadvise(cookies[name]));
  };
  auto advise = [this](std::map<std::string, RecordingSink*>& sinks, std::map<std::string, DWORD>& cookies,
                       const std::string& name) {
    // The new cookie replaces the one stored under the name, so later lookups by name find the
    // current connection.
    EXPECT_EQ(S_OK, Events()->Advise(sinks[name], &cookies[name]));
  };
  const std::vector<Case> cases = {
      {"A unadvises itself", "A", [&](auto&, auto& cookies) { unadvise(cookies, "A"); }, {"A", "B", "C"}, {"B", "C"}},
      {"A unadvises B", "A", [&](auto&, auto& cookies) { unadvise(cookies, "B"); }, {"A", "C"}, {"A", "C"}},
      {"B unadvises A", "B", [&](auto&, auto& cookies) { unadvise(cookies, "A"); }, {"A", "B", "C"}, {"B", "C"}},
      {"A advises D", "A", [&](auto& sinks, auto& cookies) { advise(sinks, cookies, "D"); }, {"A", "B", "C"},
       {"A", "B", "C", "D"}},
      {"A unadvises B and advises B again", "A",
       [&](auto& sinks, auto& cookies) {
         // When its formula value is free, B gets the same cookie again, and its pointer is the
         // same too. The fire must still skip it, so neither of them is enough to recognize a
         // connection from the snapshot. In the second fire B comes last, as the newest.
         unadvise(cookies, "B");
         advise(sinks, cookies, "B");
       },
       {"A", "C"}, {"A", "C", "B"}},
      {"A unadvises all", "A",
       [&](auto&, auto& cookies) {
         // With every connection gone, the walk has nobody left to call after A, and the second
         // fire reaches no one.
         for (const char* name : {"A", "B", "C"}) unadvise(cookies, name);
       },
       {"A"}, {}},
  };
  // D has no entry because it is only ever advised from inside A's call.
  const std::map<std::string, int> clientOf = {{"A", 1}, {"B", 2}, {"C", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with a source of its own. After the swap, fresh is the old one, and
    // releasing it drops the connections of the case before; source stays valid for TearDown.
    TestEventSource* fresh = TestEventSource::Create();
    std::swap(fresh, source);
    fresh->ExternalRelease();
    RecordingSink& a = NewSink("A");
    RecordingSink& b = NewSink("B");
    RecordingSink& cs = NewSink("C");
    RecordingSink& d = NewSink("D");
    std::map<std::string, RecordingSink*> sinks = {{"A", &a}, {"B", &b}, {"C", &cs}, {"D", &d}};
    std::map<std::string, DWORD> cookies;
    for (const char* name : {"A", "B", "C"}) cookies[name] = Advise(sinks[name], nullptr, Client(clientOf.at(name)));

    // The action runs from inside the actor's Invoke, in the middle of the walk. It captures this
    // loop's locals by reference and must not be left set beyond them.
    sinks[c.actor]->OnInvoke([&](RecordingSink&) { c.action(sinks, cookies); });
    QzControl::ClearLog("testsink.calls");
    source->FireRename(L"x", L"y");
    EXPECT_EQ(c.firstFire, QzControl::LogEntries("testsink.calls"));
    for (const std::string& name : c.firstFire) {
      // Checked before the second fire, while one call for each sink is still the right number.
      ASSERT_EQ(1u, sinks[name]->Calls().size()) << name;
      EXPECT_EQ(Client(clientOf.at(name)), sinks[name]->Calls()[0].activeClient) << name;
    }

    // Without the action the second fire shows the connections as the first one left them.
    sinks[c.actor]->OnInvoke(nullptr);
    QzControl::ClearLog("testsink.calls");
    source->FireRename(L"x", L"y");
    EXPECT_EQ(c.secondFire, QzControl::LogEntries("testsink.calls"));
    // A sink advised from inside A's call was advised under A's client.
    for (const std::string& name : c.secondFire) {
      // Picks out the sinks advised during A's call: D, or the B that came back. A first fire of
      // two names also fits the case where B only leaves, but there B is missing from secondFire,
      // so the condition cannot match wrongly.
      if (c.actor == std::string("A") && (name == "D" || (name == "B" && c.firstFire.size() == 2))) {
        EXPECT_EQ(Client(1), sinks[name]->Calls().back().activeClient) << name;
      }
    }
  }
}

// What a sink throws becomes E_UNEXPECTED for that sink alone, with one entry in the exception
// log, and the next sink is still called. The rows cover a standard exception, std::bad_alloc and
// a thrown value that is no exception object.
TEST_F(ConnectionPointTest, ThrowingSinkIsContainedAndTheFireGoesOn) {
  struct Case {
    RecordingSink::Throw what;
    std::string report;
  };
  const Case cases[] = {{RecordingSink::Throw::RuntimeError, "_FireEventImp: T failed"},
                        {RecordingSink::Throw::BadAlloc, "_FireEventImp: std::bad_alloc"},
                        {RecordingSink::Throw::Integer, "_FireEventImp: unknown exception"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    // The exception log is compared as a whole, so entries from the previous row have to go first.
    QzControl::ClearAllLogs();
    RecordingSink& thrower = NewSink("T");
    RecordingSink& next = NewSink("N");
    thrower.ThrowOnInvoke(c.what);
    const DWORD ct = Advise(&thrower, nullptr, Client(1));
    const DWORD cn = Advise(&next, nullptr, Client(2));
    // A client of the caller's own is active during the fire; it has to be back afterwards even
    // though a call made under Client(1) ended in an exception.
    QzState::ActiveClient outer(Client(9));
    std::vector<HRESULT> results;
    EXPECT_EQ(2u, source->FireRename(L"a", L"b", &results));
    EXPECT_EQ(std::vector<HRESULT>({E_UNEXPECTED, S_OK}), results);
    EXPECT_EQ(std::vector<std::string>{c.report}, QzControl::LogEntries("exceptions"));
    EXPECT_EQ(1u, next.Calls().size());
    EXPECT_EQ(Client(9), QzState::GetActiveClient());
    // Both leave again, or the next row's fire would reach them too and return 4, not 2.
    Events()->Unadvise(ct);
    Events()->Unadvise(cn);
  }
}

TEST_F(ConnectionPointTest, SinkCannotChangeTheCallersFloatingPointState) {
  RecordingSink& changer = NewSink("changer");
  RecordingSink& after = NewSink("after");
  changer.ChangeFloatingPoint(true);
  Advise(&changer);
  Advise(&after);
  // Taken after both Advise calls and right before the fire, so a difference can only come from
  // the walk.
  const QzTest::FloatingPointState before = QzTest::FloatingPointState::Now();
  EXPECT_EQ(2u, source->FireRename(L"a", L"b"));
  EXPECT_EQ(before, QzTest::FloatingPointState::Now());
}

TEST_F(ConnectionPointTest, InvokeSinkRefusesAnIndexThatNamesNoConnection) {
  RecordingSink& sink = NewSink();
  Advise(&sink);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  // With one connection only index 0 is valid: -1 lies below the range, 1 is the first past its
  // end and 2 lies further out.
  for (int index : {-1, 1, 2}) {
    EXPECT_EQ(E_INVALIDARG, InvokeSink(&source->Events(), index, &sink, 3, IID_NULL, 0x0400, DISPATCH_METHOD, &none,
                                       nullptr, nullptr, nullptr))
        << index;
  }
  // A valid index does not help when the sink pointer is null.
  EXPECT_EQ(E_INVALIDARG,
            InvokeSink(&source->Events(), 0, nullptr, 3, IID_NULL, 0x0400, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
  EXPECT_TRUE(sink.Calls().empty());
  // The same arguments with index 0 get through, so the refusals above were due to the index
  // alone.
  EXPECT_EQ(S_OK, InvokeSink(&source->Events(), 0, &sink, 3, IID_NULL, 0x0400, DISPATCH_METHOD, &none, nullptr,
                             nullptr, nullptr));
  EXPECT_EQ(1u, sink.Calls().size());
}

TEST_F(ConnectionPointTest, TracingWritesOnePairPerSinkWithRisingNumbers) {
  RecordingSink& a = NewSink("A");
  RecordingSink& b = NewSink("B");
  ITypeInfo* events = nullptr;
  ASSERT_EQ(S_OK, QzTypeLib::GetTypeInfo(LIBID_QzTestLib, DIID_DQzTestEvents, &events, 1, 0));
  a.SetTypeInfo(events);
  events->Release();
  // B fails and has no type information, so its records show a question mark for the interface
  // name and an error code, next to A's complete ones.
  b.FailInvoke(E_ACCESSDENIED);
  Advise(&a);
  Advise(&b);
  source->FireRename(L"a", L"b");
  EXPECT_TRUE(QzControl::LogEntries("eventtrace").empty()) << "tracing is off";

  QzInvokeSetting::SetTraceOn(true);
  source->FireRename(L"a", L"b");
  const std::vector<std::string> records = QzControl::LogEntries("eventtrace");
  // Two sinks with one record before and one after each call. The untraced fire above has added
  // nothing.
  ASSERT_EQ(4u, records.size());
  const char* prefixes[4] = {"before DQzTestEvents dispid=3 trace=", "after DQzTestEvents dispid=3 trace=",
                             "before ? dispid=3 trace=", "after ? dispid=3 trace="};
  int numbers[4] = {};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(records[i]);
    // rfind from position 0 finds the prefix only at the very start of the record, so 0 means that
    // the record begins with it.
    EXPECT_EQ(0u, records[i].rfind(prefixes[i], 0));
    // The 6 skips the characters of "trace=" so that the scan starts at the digits.
    ASSERT_EQ(1, std::sscanf(records[i].c_str() + records[i].find("trace=") + 6, "%d", &numbers[i]));
  }
  EXPECT_EQ(numbers[0], numbers[1]);
  EXPECT_EQ(numbers[2], numbers[3]);
  // Only a rise is required; where the counter starts and how far it steps are left open.
  EXPECT_LT(numbers[0], numbers[2]);
  EXPECT_NE(std::string::npos, records[0].find("typeinfo=0x00000000"));
  EXPECT_NE(std::string::npos, records[2].find("typeinfo=0x8002000B")) << "B has no type information";
  EXPECT_NE(std::string::npos, records[1].find("hr=0x00000000"));
  // 0x80070005 is E_ACCESSDENIED, the result B was set to fail with.
  EXPECT_NE(std::string::npos, records[3].find("hr=0x80070005"));
}

// Stands outside the fixture because the source has to die in the middle of the test, while the
// sinks, plain locals, live on to have their counts read.
TEST(EventSourceLifetime, DestroyedSourceReleasesItsSinksAndLeavesTheRegistry) {
  TestEventSource* source = TestEventSource::Create(true);
  EXPECT_TRUE(QzEvents::IsRegistered(source));
  // Both flags start as the opposite of what is expected, so the check fails if either is not
  // written.
  bool flag1 = true, flag2 = false;
  EXPECT_TRUE(QzEvents::RegisteredFlags(source, flag1, flag2));
  EXPECT_FALSE(flag1);
  EXPECT_TRUE(flag2);
  RecordingSink sink;
  QzTest::RecordingVtableSink vtable;
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, source->Events().Advise(&sink, &cookie));
  ASSERT_EQ(S_OK, source->Vtable().Advise(&vtable, &cookie));
  // Only the address is kept for the registry lookup; the release on the next line destroys the
  // object, so it must not be used through this pointer.
  const void* address = source;
  source->ExternalRelease();

  // Each sink is back to the test's own reference, though neither was unadvised.
  EXPECT_EQ(1u, sink.Refs());
  EXPECT_EQ(1u, vtable.Refs());
  EXPECT_FALSE(QzEvents::IsRegistered(static_cast<const XConnectionPointContainerImplBase*>(address)));
  EXPECT_EQ(std::vector<std::string>{"OnFirstAdvise"}, QzControl::LogEntries("testsource.hooks"))
      << "destruction runs no OnLastUnadvise";
  const std::vector<std::string> registry = QzControl::LogEntries("events.registry");
  // One entry for joining and one for leaving, in that order, so the source was registered and
  // removed once each.
  ASSERT_EQ(2u, registry.size());
  EXPECT_EQ(0u, registry[0].rfind("join ", 0));
  EXPECT_EQ(0u, registry[1].rfind("leave ", 0));
}

}  // namespace
