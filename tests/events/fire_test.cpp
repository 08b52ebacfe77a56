// The fire methods: what each sink sees on the wire, how the handling codes combine, the walk over
// sinks that come and go, the result fires and the vtable sinks.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <string>
#include <vector>

#include "events_fixture.h"
#include "qzcontrol.h"
#include "qzevents.h"
#include "qzhandlingcode.h"
#include "qzutil.h"
#include "qztest_advise.h"

using namespace QzEventsTest;
using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;

namespace {

// The handling code travels by reference, so that a sink can write its answer into the caller's
// variable.
constexpr VARTYPE kCode = VT_BYREF | VT_I4;

// One shared signature lets a single loop drive fires with different parameters; a lambda leaves
// out the arguments its method has no use for.
struct WireCase {
  const char* name;
  DISPID dispid;
  std::function<void(CQzApplicationEvents&, Document*, NameValueMap*, HandlingCodeEnum*)> fire;
  std::vector<VARTYPE> types;  // in the sink's order
};

// Each row fires one event at the same sink and compares the recorded call with the row. A new
// fire method needs a row here with its DISPID and its argument types.
TEST_F(EventsFixture, EveryFireMethodPassesItsArgumentsWithTheirWireTypes) {
  Document* document = NewPart();
  CComPtr<NameValueMap> context;
  ASSERT_EQ(S_OK, QzUtil::GetNameValueMap(&context));
  CComBSTR name(L"C:\\parts\\bracket.zpf");
  const EventTimingEnum t = kEventTimingBefore;
  // The document doubles as the arbitrary object for those fires that accept any dispatch pointer.
  IDispatch* object = document;
  using E = CQzApplicationEvents;
  // Types are listed from the first argument to the last, the reverse of how the sink stores its
  // arguments. Rows that pass a DISPID use methods shared by several events; the others use
  // methods that supply their own.
  const std::vector<WireCase> cases = {
      {"new", 0x03000610, [&](E& e, Document* d, NameValueMap* c, HandlingCodeEnum* k) { e.FireDocumentEvent(0x03000610, d, t, c, k); },
       {VT_DISPATCH, VT_I4, VT_DISPATCH, kCode}},
      {"save", 0x03000612, [&](E& e, Document* d, NameValueMap* c, HandlingCodeEnum* k) { e.FireDocumentEvent(0x03000612, d, t, c, k); },
       {VT_DISPATCH, VT_I4, VT_DISPATCH, kCode}},
      {"637", 0x03000637, [&](E& e, Document* d, NameValueMap* c, HandlingCodeEnum* k) { e.FireDocumentEvent(0x03000637, d, t, c, k); },
       {VT_DISPATCH, VT_I4, VT_DISPATCH, kCode}},
      {"open", 0x03000611, [&](E& e, Document* d, NameValueMap* c, HandlingCodeEnum* k) { e.FireOpenDocumentEvent(d, name, t, c, k); },
       {VT_DISPATCH, VT_BSTR, VT_I4, VT_DISPATCH, kCode}},
      {"close", 0x03000613, [&](E& e, Document* d, NameValueMap* c, HandlingCodeEnum* k) { e.FireDocumentNameEvent(0x03000613, d, name, t, c, k); },
       {VT_DISPATCH, VT_BSTR, VT_I4, VT_DISPATCH, kCode}},
      {"representation", 0x0300062A, [&](E& e, Document* d, NameValueMap* c, HandlingCodeEnum* k) { e.FireDocumentNameEvent(0x0300062A, d, name, t, c, k); },
       {VT_DISPATCH, VT_BSTR, VT_I4, VT_DISPATCH, kCode}},
      {"project", 0x0300061D, [&](E& e, Document*, NameValueMap* c, HandlingCodeEnum* k) { e.FireProjectEvent(object, t, c, k); },
       {VT_DISPATCH, VT_I4, VT_DISPATCH, kCode}},
      {"project deleted", 0x03000638, [&](E& e, Document*, NameValueMap* c, HandlingCodeEnum* k) { e.FireProjectDeletedEvent(object, t, c, k); },
       {VT_DISPATCH, VT_I4, VT_DISPATCH, kCode}},
      {"project renamed", 0x03000639, [&](E& e, Document*, NameValueMap* c, HandlingCodeEnum* k) { e.FireProjectRenamedEvent(object, t, c, k); },
       {VT_DISPATCH, VT_I4, VT_DISPATCH, kCode}},
      {"application object", 0x03000634, [&](E& e, Document*, NameValueMap* c, HandlingCodeEnum* k) { e.FireApplicationObjectEvent(0x03000634, object, t, c, k); },
       {VT_DISPATCH, VT_I4, VT_DISPATCH, kCode}},
      {"timing", 0x03000621, [&](E& e, Document*, NameValueMap* c, HandlingCodeEnum* k) { e.FireTimingEvent(0x03000621, t, c, k); },
       {VT_I4, VT_DISPATCH, kCode}},
      {"edit object", 0x0300061B, [&](E& e, Document*, NameValueMap* c, HandlingCodeEnum* k) { e.FireEditObjectEvent(object, t, c, k); },
       {VT_DISPATCH, VT_I4, VT_DISPATCH, kCode}},
      {"document change", 0x0300061E, [&](E& e, Document* d, NameValueMap* c, HandlingCodeEnum* k) { e.FireDocumentChangeEvent(d, t, 0x41, c, k); },
       {VT_DISPATCH, VT_I4, VT_UI4, VT_DISPATCH, kCode}},
      {"translation", 0x0300061C, [&](E& e, Document* d, NameValueMap* c, HandlingCodeEnum* k) { e.FireTranslationEvent(true, d, name, t, c, k); },
       {VT_I2, VT_DISPATCH, VT_BSTR, VT_I4, VT_DISPATCH, kCode}},
      {"migrate", 0x0300062B, [&](E& e, Document* d, NameValueMap* c, HandlingCodeEnum* k) { e.FireMigrateEvent(d, t, c, k); },
       {VT_DISPATCH, VT_I4, VT_DISPATCH, kCode}},
      {"620", 0x03000620, [&](E& e, Document*, NameValueMap* c, HandlingCodeEnum* k) { e.FireObjectEvent620(object, t, c, k); },
       {VT_DISPATCH, VT_I4, VT_DISPATCH, kCode}},
      {"result", 0x03000631, [&](E& e, Document*, NameValueMap* c, HandlingCodeEnum* k) { e.FireObjectResultEvent(0x03000631, object, t, c, k); },
       {VT_DISPATCH, VT_I4, VT_DISPATCH, kCode}},
      {"named value", 0x03000632, [&](E& e, Document*, NameValueMap* c, HandlingCodeEnum* k) { e.FireNamedValueEvent(0x03000632, object, name, t, c, k); },
       {VT_DISPATCH, VT_BSTR, VT_I4, VT_DISPATCH, kCode}},
  };
  QzTest::RecordingSink* sink = Connect();
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The sink is shared by all rows, so a row is judged by the growth of its list: exactly one
    // call more than before.
    const size_t before = sink->Calls().size();
    HandlingCodeEnum code = kEventHandled;
    c.fire(Events(), document, context, &code);
    ASSERT_EQ(before + 1, sink->Calls().size());
    const QzTest::SinkCall& call = sink->Calls().back();
    EXPECT_EQ(c.dispid, call.dispid);
    EXPECT_EQ(c.types, call.Types());
    // Only the three result fires hand their sinks a result VARIANT.
    const bool result = c.dispid == 0x03000620 || c.dispid == 0x03000631 || c.dispid == 0x03000632;
    EXPECT_EQ(result, call.resultGiven);
    EXPECT_EQ(DISPATCH_METHOD, call.flags);
    EXPECT_EQ(0x0400u, call.lcid);
    // Invoke reserves this parameter, and the interface's contract asks for the null IID.
    EXPECT_EQ(GUID_NULL, call.riid);
  }
  // The translation flag is a 16-bit -1 (true) or 0, never VT_BOOL.
  HandlingCodeEnum code{};
  // Arguments are stored last to first, so back() is the flag, which is the first argument of this
  // event.
  Events().FireTranslationEvent(false, document, name, t, context, &code);
  EXPECT_EQ(0, sink->Calls().back().args.back().iVal);
  Events().FireTranslationEvent(true, document, name, t, context, &code);
  EXPECT_EQ(-1, sink->Calls().back().args.back().iVal);
  // Names are copies: the caller's string is not what the sink saw.
  const CComVariant& seen = sink->Calls().back().args[sink->Calls().back().args.size() - 3];
  EXPECT_STREQ(name, seen.bstrVal);
}

// A refused fire must have no effect at all: no sink is called and the caller's code keeps its
// value.
TEST_F(EventsFixture, NullCodesAndDispidsAFireDoesNotCarryAreRefused) {
  QzTest::RecordingSink* sink = Connect();
  HandlingCodeEnum code = kEventHandled;
  // Without a code pointer there is nowhere to put the answer, so the fire is refused even though
  // its DISPID is valid.
  EXPECT_EQ(E_INVALIDARG, Events().FireDocumentEvent(0x03000610, nullptr, kEventTimingAfter, nullptr, nullptr));
  // Each shared method accepts only DISPIDs whose argument list it can build. 0x03000611 also
  // carries a name and has a fire method of its own, and 0x03000610 needs a document that the
  // timing fire cannot supply.
  EXPECT_EQ(E_INVALIDARG, Events().FireDocumentEvent(0x03000611, nullptr, kEventTimingAfter, nullptr, &code));
  EXPECT_EQ(E_INVALIDARG, Events().FireTimingEvent(0x03000610, kEventTimingAfter, nullptr, &code));
  EXPECT_EQ(E_INVALIDARG, Events().FireDocumentNameEvent(0x03000610, nullptr, nullptr, kEventTimingAfter, nullptr, &code));
  // This method returns the sink's result as a number and not an HRESULT, so a refusal shows as 0.
  EXPECT_EQ(0, Events().FireObjectResultEvent(0x03000620, nullptr, kEventTimingAfter, nullptr, &code));
  EXPECT_EQ(kEventHandled, code);
  EXPECT_TRUE(sink->Calls().empty());
  // Null objects and contexts travel as null dispatch pointers.
  EXPECT_EQ(S_OK, Events().FireDocumentEvent(0x03000610, nullptr, kEventTimingAfter, nullptr, &code));
  ASSERT_EQ(1u, sink->Calls().size());
  EXPECT_EQ(nullptr, sink->Calls()[0].args.back().pdispVal);
}

struct CombinedCase {
  const char* name;
  std::vector<LONG> answers;
  HandlingCodeEnum expected;
};

// Each sink starts from 514 and the answers are ranked afterwards: cancel beats handled, and
// handled beats not handled, whatever the order. With answers 513 and 515 the second sink still
// sees 514, and the result is canceled. An unknown answer such as 7 counts as not handled.
TEST_F(EventsFixture, CombinedCodesGiveEachSinkAFresh514AndTheStrongestAnswer) {
  const CombinedCase cases[] = {
      {"no sinks", {}, kEventNotHandled},
      {"handled then cancel", {513, 515}, kEventCanceled},
      {"cancel then handled", {515, 513}, kEventCanceled},
      {"handled then not", {513, 514}, kEventHandled},
      {"not then handled", {514, 513}, kEventHandled},
      {"nobody", {514, 514}, kEventNotHandled},
      {"something else", {7}, kEventNotHandled},
  };
  for (const CombinedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DWORD> cookies;
    std::vector<QzTest::RecordingSink*> sinks;
    for (LONG answer : c.answers) {
      DWORD cookie = 0;
      sinks.push_back(Connect("s", &cookie));
      // The answer is set for the one DISPID fired below.
      sinks.back()->AnswerCode(0x03000612, answer);
      cookies.push_back(cookie);
    }
    // Starts as handled so that the row without sinks proves the fire itself writes "not handled".
    HandlingCodeEnum code = kEventHandled;
    EXPECT_EQ(S_OK, Events().FireDocumentEvent(0x03000612, nullptr, kEventTimingBefore, nullptr, &code));
    EXPECT_EQ(c.expected, code);
    for (QzTest::RecordingSink* sink : sinks) {
      ASSERT_EQ(1u, sink->Calls().size());
      EXPECT_EQ(514, sink->Calls()[0].codeSeen);
    }
    // Disconnected after each row, or the sinks of earlier rows would answer in later ones. The
    // sink objects themselves live on in the fixture.
    for (DWORD cookie : cookies) Disconnect(DIID_ApplicationEventsSink, cookie);
  }
}

// Here the sinks share one variable, so a later sink sees the earlier answer and may overwrite it.
// With 513 then 514 the second sink sees 513 and the result is "not handled", where the combined
// rule would give "handled". Only a cancel is kept aside: the next sink sees 514 again, and the
// result is still canceled.
TEST_F(EventsFixture, SharedCodesRememberACancelAndPutBack514) {
  struct SharedCase {
    const char* name;
    std::vector<LONG> answers;
    // What each sink finds in the code when it is called, in connection order.
    std::vector<LONG> seen;
    HandlingCodeEnum expected;
  };
  const SharedCase cases[] = {
      {"cancel then handled", {515, 513}, {514, 514}, kEventCanceled},
      {"handled then not", {513, 514}, {514, 513}, kEventNotHandled},
      {"handled last", {514, 513}, {514, 514}, kEventHandled},
      {"no sinks", {}, {}, kEventNotHandled},
  };
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DWORD> cookies;
    std::vector<QzTest::RecordingSink*> sinks;
    for (LONG answer : c.answers) {
      DWORD cookie = 0;
      sinks.push_back(Connect("s", &cookie));
      sinks.back()->AnswerCode(0x03000610, answer);
      cookies.push_back(cookie);
    }
    HandlingCodeEnum code = kEventHandled;
    // Both variables start at the opposite of what the row without sinks expects, so the rule has
    // to reset them itself.
    bool cancelled = true;
    {
      // The rule lives in a block of its own, so that it has ended before the checks read the code
      // and the flag.
      QzSharedCode rule(&code, cancelled);
      Events().Dispatch().Fire_OnNewDocument(nullptr, kEventTimingBefore, nullptr, rule.SinkCode(), rule);
    }
    EXPECT_EQ(c.expected, code);
    EXPECT_EQ(c.expected == kEventCanceled, cancelled);
    // at(0) throws when a sink was never called, where an index would read past the end.
    for (size_t i = 0; i < sinks.size(); ++i) EXPECT_EQ(c.seen[i], sinks[i]->Calls().at(0).codeSeen);
    for (DWORD cookie : cookies) Disconnect(DIID_ApplicationEventsSink, cookie);
  }
}

// No resetting and no ranking: the caller's variable goes straight through the walk. The first
// sink sees 777, which is none of the known codes, and writes 515; the second sees that 515 and
// leaves it, so the caller ends with a cancel.
TEST_F(EventsFixture, PassedCodesReachEverySinkAsTheyAre) {
  QzTest::RecordingSink* first = Connect("first");
  QzTest::RecordingSink* second = Connect("second");
  first->AnswerCode(0x0300062B, 515);
  HandlingCodeEnum code = static_cast<HandlingCodeEnum>(777);
  EXPECT_EQ(S_OK, Events().FireMigrateEvent(nullptr, kEventTimingBefore, nullptr, &code));
  EXPECT_EQ(777, first->Calls().at(0).codeSeen);
  EXPECT_EQ(515, second->Calls().at(0).codeSeen);
  EXPECT_EQ(kEventCanceled, code);
}

// The last sink called decides the return value, and its result is converted to a number: the text
// "12" gives 12, while "abc" and an empty result give 0.
TEST_F(EventsFixture, ResultFiresAnswerTheLastSinksResultAsANumber) {
  struct ResultCase {
    const char* name;
    CComVariant last;
    LONG expected;
  };
  const ResultCase cases[] = {
      {"number", CComVariant(42L), 42},
      {"numeric text", CComVariant(L"12"), 12},
      {"other text", CComVariant(L"abc"), 0},
      {"empty", CComVariant(), 0},
  };
  QzTest::RecordingSink* first = Connect("first");
  QzTest::RecordingSink* second = Connect("second");
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The first sink answers 99 in every row. If its result carried over, the rows ending in 0
    // would return 99, which shows that even an empty last result replaces it.
    first->AnswerResult(0x03000622, CComVariant(99L));
    second->AnswerResult(0x03000622, c.last);
    first->AnswerResult(0x03000632, CComVariant(99L));
    second->AnswerResult(0x03000632, c.last);
    first->AnswerResult(0x03000620, CComVariant(99L));
    second->AnswerResult(0x03000620, c.last);
    HandlingCodeEnum code{};
    EXPECT_EQ(c.expected, Events().FireObjectResultEvent(0x03000622, nullptr, kEventTimingAfter, nullptr, &code));
    EXPECT_EQ(c.expected, Events().FireNamedValueEvent(0x03000632, nullptr, nullptr, kEventTimingAfter, nullptr, &code));
    EXPECT_EQ(c.expected, Events().FireObjectEvent620(nullptr, kEventTimingAfter, nullptr, &code));
  }
  // The second sink's last call must show an empty result although the first sink answered 99 just
  // before it.
  EXPECT_TRUE(second->Calls().back().resultEmpty);
}

// The call counts add up over the three fires, so each check builds on the one before it. The walk
// has to cope with connections being removed and added while it is running.
TEST_F(EventsFixture, ASinkThatUnadvisesItselfOrTheNextDuringAFire) {
  DWORD firstCookie = 0, secondCookie = 0, thirdCookie = 0;
  QzTest::RecordingSink* first = Connect("first", &firstCookie);
  QzTest::RecordingSink* second = Connect("second", &secondCookie);
  QzTest::RecordingSink* third = Connect("third", &thirdCookie);
  // The first leaves during its call: the others are each still called once.
  first->OnInvoke([&](QzTest::RecordingSink&) { Disconnect(DIID_ApplicationEventsSink, firstCookie); });
  HandlingCodeEnum code{};
  Events().FireDocumentEvent(0x03000614, nullptr, kEventTimingBefore, nullptr, &code);
  EXPECT_EQ(1u, first->Calls().size());
  EXPECT_EQ(1u, second->Calls().size());
  EXPECT_EQ(1u, third->Calls().size());
  first->OnInvoke(nullptr);
  // The second takes the third away: gone at its turn, it is not called.
  second->OnInvoke([&](QzTest::RecordingSink&) { Disconnect(DIID_ApplicationEventsSink, thirdCookie); });
  Events().FireDocumentNameEvent(0x03000613, nullptr, nullptr, kEventTimingBefore, nullptr, &code);
  EXPECT_EQ(2u, second->Calls().size());
  // Still the one call from the first fire, since the second sink removed it before its turn came.
  EXPECT_EQ(1u, third->Calls().size());
  // A sink advised during a fire is not called by it.
  QzTest::RecordingSink* late = nullptr;
  // Replaces the handler that disconnected the third sink; left in place, it would try to unadvise
  // a cookie that is already gone.
  second->OnInvoke([&](QzTest::RecordingSink&) {
    // Connects once only, however often the second sink is called.
    if (!late) late = Connect("late");
  });
  Events().FireTimingEvent(0x03000621, kEventTimingAfter, nullptr, &code);
  ASSERT_NE(nullptr, late);
  // The sinks to call are settled when the fire begins, so a newcomer waits for the next event.
  EXPECT_TRUE(late->Calls().empty());
}

// Sinks can ask the marker which open-document event they are in. It has to exist for the whole
// walk and be gone when the fire returns.
TEST_F(EventsFixture, TheOpenDocumentFireRunsInsideAMarkerWithItsTiming) {
  QzTest::RecordingSink* sink = Connect();
  long timing = 0;
  int depth = 0;
  sink->OnInvoke([&](QzTest::RecordingSink&) {
    // Sampled during the call, because the marker is closed again by the time the fire returns.
    timing = OpenDocumentEventMarker::CurrentTiming();
    depth = OpenDocumentEventMarker::Depth();
  });
  HandlingCodeEnum code{};
  Events().FireOpenDocumentEvent(nullptr, nullptr, kEventTimingAfter, nullptr, &code);
  // The numeric value of kEventTimingAfter, the timing passed to the fire.
  EXPECT_EQ(4098, timing);
  EXPECT_EQ(1, depth);
  EXPECT_EQ(0, OpenDocumentEventMarker::Depth());
  // One opening and one closing entry, each with timing and depth. The closing entry still shows
  // depth 1, so it is written before the depth drops back to 0.
  EXPECT_EQ((std::vector<std::string>{"open 4098 1", "close 4098 1"}), QzControl::LogEntries("events.marker"));
}

// Vtable sinks are called directly through their interface and not through Invoke, so they are
// recorded by a sink class of their own.
TEST_F(EventsFixture, VtableSinksAreCalledInConnectionOrderAndThe609WalkRecovers) {
  Document* document = NewPart();
  QzTest::RecordingAppEventsSink* first = ConnectVtable();
  QzTest::RecordingAppEventsSink* second = ConnectVtable();
  std::vector<std::string> order;
  first->OnCall([&] { order.push_back("first"); });
  second->OnCall([&] { order.push_back("second"); });
  Events().FireVtableSaveDocument(document, kEventTimingAbort);
  Events().FireVtableNewDocument(document);
  // Both sinks get the save before either gets the new document: one fire finishes its walk before
  // the next starts.
  EXPECT_EQ((std::vector<std::string>{"first", "second", "first", "second"}), order);
  // The sink writes the document pointer as a decimal number, so the expected text is built the
  // same way. The 4099 below is the value of kEventTimingAbort.
  const std::string doc = std::to_string(reinterpret_cast<uintptr_t>(document));
  EXPECT_EQ((std::vector<std::string>{"Save " + doc + " 4099", "New " + doc}), first->calls);

  first->calls.clear();
  second->calls.clear();
  // The first sink throws when 609 is called on it. The walk then calls 609Failed on that sink
  // alone and goes on to the second, which gets a plain 609.
  first->Throw609(true);
  // Emptied just before the fire, so that the final check covers this fire only.
  QzControl::ClearLog("exceptions");
  Events().FireVtable609();
  EXPECT_EQ((std::vector<std::string>{"609", "609Failed"}), first->calls);
  EXPECT_EQ((std::vector<std::string>{"609"}), second->calls);
  // Swallowed, not reported.
  EXPECT_TRUE(QzControl::LogEntries("exceptions").empty());
}

}  // namespace
