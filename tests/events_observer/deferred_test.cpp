// Deferred application events: the queue's order, the drain's rules, the fire by event number,
// the activation pair, the environment hand-back, and what happens when the events object goes.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "events_fixture.h"
#include "fwxscenedoc.h"
#include "qzapidocument.h"
#include "qzcontrol.h"
#include "qzdeferredevents.h"
#include "qztest_advise.h"
#include "qztest_uipvtfactory.h"
#include "qztest_vtable.h"
#include "qzutil.h"
#include "fwxfileaccesseventsmgr.h"
#include "svxapp.h"
#include "svxdocutil.h"
#include "ufrxrep.h"
#include "utxidle.h"

using namespace QzEventsTest;
using ATL::CComPtr;
using EventPtr = std::unique_ptr<CQzDeferedPandeliEvent>;

namespace {

// Drives the static queue in CQzDeferedPandeliEvent from end to end and checks what reaches a
// recording sink. A test makes an event for an owner observer, hands it over through a queueing
// call, then drains or runs idle; the drain fires through the observer, and Fired() gives the
// sink's calls as text: DISPID in hex, timing, object name. The queue, the active document and the
// template flag are static, and the observer's pending document outlives a single drain. Tests
// therefore drain what they queue and reset what they set, and clear the recorded calls between
// rounds because these accumulate.
class Deferred : public EventsFixture {
 protected:
  using Doc = RepDocument;

  void SetUp() override {
    EventsFixture::SetUp();
    m_sink = Connect("sink");
  }
  void TearDown() override {
    // Comes before the base class tears down, so that a scene document made by the test does not
    // stay behind as the static active document.
    SVxDocUtil::SetActiveDocument(nullptr);
    EventsFixture::TearDown();
  }

  Doc& MakeDoc(const std::string& name, int type = 1) { return NewRepDocument(name, type); }
  void Close(Doc& doc) { CloseRepDocument(doc); }

  CQzApplicationEventsObserver* Owner() { return &Events().Observer(); }
  CComPtr<NameValueMap> NewMap() {
    CComPtr<NameValueMap> map;
    // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function returning
    // void. On failure the caller gets a map that may be null.
    EXPECT_EQ(S_OK, QzUtil::GetNameValueMap(&map));
    return map;
  }
  // A null doc makes an event without a document, which is enough for checking priorities. The
  // object argument is null here; tests needing one construct the event themselves.
  EventPtr Plain(int number, Doc* doc, const wchar_t* name = L"") {
    return std::make_unique<CQzDeferedPandeliEvent>(Owner(), number, doc ? doc->api.p : nullptr, NewMap(), nullptr,
                                                    name);
  }
  // The event comes by value, so callers move theirs in. A failing ASSERT leaves only this helper:
  // the test goes on, and the refused event dies with the parameter.
  void Queue(EventPtr event, Doc& doc) {
    ASSERT_EQ(S_OK, CQzDeferedPandeliEvent::QueueDeferredEvent(event, doc.scene.get()));
  }
  std::vector<std::string> Fired() { return Describe(*m_sink); }
  void ClearFired() { ClearCalls(*m_sink); }

  QzTest::RecordingSink* m_sink = nullptr;
};

// The three numbers carry rising priorities, so the drain has to undo the queue order: 0x602 lies
// below 0x604, and 0x604 below 0x60A at 65536.
TEST_F(Deferred, NewBeforeCloseBeforeActivationInEveryQueueOrder) {
  Doc& a = MakeDoc("a.zpf");
  Doc& b = MakeDoc("b.zpf");
  Doc& c = MakeDoc("c.zpf");
  // Starts in ascending order, as next_permutation needs to visit all six orders before it returns
  // false.
  std::vector<int> order{0x602, 0x604, 0x60A};
  do {
    SCOPED_TRACE(std::to_string(order[0]) + "," + std::to_string(order[1]) + "," + std::to_string(order[2]));
    for (int number : order) {
      if (number == 0x60A) {
        // The activated document edits itself: no edit-object event.
        IDispatch* itself = nullptr;
        c.api->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&itself));
        EventPtr activation = std::make_unique<CQzDeferedActivateDocumentEvent>(
            Owner(), 0x60A, c.api, NewMap(), nullptr, itself, NewMap());
        // Gives back the reference QueryInterface added; c.api still holds the document.
        itself->Release();
        Queue(std::move(activation), c);
      } else {
        Queue(Plain(number, number == 0x602 ? &a : &b, L"name"), number == 0x602 ? a : b);
      }
    }
    EXPECT_EQ(3u, CQzDeferedPandeliEvent::QueuedCount());
    EXPECT_EQ(S_OK, CQzDeferedPandeliEvent::DrainDeferredEvents());
    // The same list for each permutation: only the priorities may decide, never the order of
    // queueing.
    EXPECT_EQ((std::vector<std::string>{"3000610 4098 a.zpf", "3000613 4098 b.zpf", "3000614 4098 c.zpf"}),
              Fired());
    EXPECT_EQ(0u, CQzDeferedPandeliEvent::QueuedCount());
    ClearFired();
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(Deferred, EqualPrioritiesTheActiveDocumentsLastAndThoseWithoutARepresentationAfterAll) {
  Doc& active = MakeDoc("active.zpf");
  Doc& other = MakeDoc("other.zpf");
  Doc& none = MakeDoc("none.zpf");
  SVxDocUtil::SetActiveDocument(active.scene.get());
  EventPtr unrepresented = Plain(0x602, &none);
  // Queued first, yet expected last. The false flag marks it as having no representation, so no
  // scene document is passed along.
  ASSERT_EQ(S_OK, CQzDeferedPandeliEvent::QueueDeferredEventFlagged(unrepresented, false));
  // Also queued ahead of the other document, so keeping the queue order would put the active one
  // too early.
  Queue(Plain(0x602, &active), active);
  Queue(Plain(0x602, &other), other);
  CQzDeferedPandeliEvent::DrainDeferredEvents();
  // Without a representation the timing is 4099.
  EXPECT_EQ((std::vector<std::string>{"3000610 4098 other.zpf", "3000610 4098 active.zpf", "3000610 4099 none.zpf"}),
            Fired());
}

TEST_F(Deferred, APartBeforeTheAssemblyThatContainsItAndEqualEventsInQueueOrder) {
  Doc& assembly = MakeDoc("top.zasm", 2);
  Doc& part = MakeDoc("bolt.zpf", 1);
  part.rep->AddRef();
  assembly.rep->AddReference(part.rep);
  Doc& first = MakeDoc("first.zpf");
  Doc& second = MakeDoc("second.zpf");
  // The assembly goes in first and must come out last. Second goes in before first, so a sort by
  // name instead of by queue order would show up as well.
  Queue(Plain(0x602, &assembly), assembly);
  Queue(Plain(0x602, &part), part);
  Queue(Plain(0x602, &second), second);
  Queue(Plain(0x602, &first), first);
  CQzDeferedPandeliEvent::DrainDeferredEvents();
  // Parts all have level 0 and keep their queue order; the assembly (level 1) comes last.
  EXPECT_EQ((std::vector<std::string>{"3000610 4098 bolt.zpf", "3000610 4098 second.zpf",
                                      "3000610 4098 first.zpf", "3000610 4098 top.zasm"}),
            Fired());
}

// The queueing call takes the unique_ptr by reference and empties it only on success. After a
// refusal the caller still owns the event and has to destroy it.
TEST_F(Deferred, QueueingRefusesWhatItCannotHoldAndTheMakerKeepsIt) {
  Doc& doc = MakeDoc("a.zpf");
  FWxSceneDoc child;
  child.SetParentDocument(doc.scene.get());
  // A baseline for the count of live events: one more while the refused event exists, and back to
  // this number after the reset, so a refusal neither destroys nor leaks it.
  const int64_t live = QzControl::Live("events.deferred");
  EventPtr event = Plain(0x602, &doc);
  // The cast selects the scene document overload; a bare nullptr would fit the representation
  // overload just as well.
  EXPECT_EQ(E_INVALIDARG, CQzDeferedPandeliEvent::QueueDeferredEvent(event, static_cast<FWxSceneDoc*>(nullptr)));
  // A document with a parent is refused too, although the parent itself would be accepted.
  EXPECT_EQ(E_INVALIDARG, CQzDeferedPandeliEvent::QueueDeferredEvent(event, &child));
  EXPECT_EQ(E_INVALIDARG, CQzDeferedPandeliEvent::QueueDeferredEvent(event, static_cast<UFRxRep*>(nullptr)));
  ASSERT_NE(nullptr, event);
  EXPECT_EQ(live + 1, QzControl::Live("events.deferred"));
  EXPECT_EQ(0u, CQzDeferedPandeliEvent::QueuedCount());
  event.reset();
  EXPECT_EQ(live, QzControl::Live("events.deferred"));
  // Priorities: at construction, and again when flagged.
  struct Case {
    int number;
    // The priority right after construction, then the one after queueing with the flag set.
    int clear, flagged;
  };
  // Flagging moves 0x602 from 256 down to 17 and 0x604 from 4096 up to 4112, so 0x602 stays ahead
  // of 0x604 either way. The activation numbers stay at 65536, and the remaining ones do not move.
  for (const Case& c : {Case{0x602, 256, 17}, Case{0x603, 256, 17}, Case{0x604, 4096, 4112}, Case{0x606, 4096, 4112},
                        Case{0x60A, 65536, 65536}, Case{0x60B, 65536, 65536}, Case{0x60D, 16, 16},
                        Case{0x610, 16, 16}, Case{0x609, 0, 0}, Case{0x60C, 0, 0}}) {
    EventPtr made = Plain(c.number, nullptr);
    EXPECT_EQ(c.clear, made->Priority()) << c.number;
    // The queue owns the event after the next call, so this raw pointer holds only until the drain
    // below.
    CQzDeferedPandeliEvent* kept = made.get();
    ASSERT_EQ(S_OK, CQzDeferedPandeliEvent::QueueDeferredEventFlagged(made, true));
    EXPECT_EQ(c.flagged, kept->Priority()) << c.number;
    // The flag only states that there is a representation; it does not supply one.
    EXPECT_FALSE(kept->Rep().IsSet());
  }
  // Empties the static queue, or these events would fire in a later test.
  CQzDeferedPandeliEvent::DrainDeferredEvents();
}

// How the event is queued: with a live representation, with that of a closed document, or with
// none and the flag false (Empty) or true (Flagged).
enum class RepState { Loaded, Unloaded, Empty, Flagged };

struct FireCase {
  int number;
  RepState rep;
  // Expected sink calls; an empty list means that the number fires nothing.
  std::vector<std::string> fired;
};

TEST_F(Deferred, FireByEventNumberAndRepresentation) {
  // For 0x602 a missing representation shows as timing 4099, while 0x604 keeps 4098 without one.
  // The flag changes the DISPID instead: 0x603 goes out as 3000629 rather than 3000611. The rows
  // from 0x60D on that do fire name the object, not the target document.
  const FireCase cases[] = {
      {0x602, RepState::Loaded, {"3000610 4098 doc"}},
      {0x602, RepState::Unloaded, {"3000610 4099 doc"}},
      {0x602, RepState::Empty, {"3000610 4099 doc"}},
      {0x603, RepState::Loaded, {"3000611 4098 doc"}},
      {0x603, RepState::Unloaded, {"3000611 4099 doc"}},
      {0x603, RepState::Flagged, {"3000629 4098 doc"}},
      {0x604, RepState::Unloaded, {"3000613 4098 doc"}},
      {0x604, RepState::Empty, {"3000613 4098 doc"}},
      {0x604, RepState::Flagged, {"300062A 4098 doc"}},
      {0x605, RepState::Loaded, {}},
      {0x60D, RepState::Loaded, {"300061F 4098 object"}},
      {0x60D, RepState::Unloaded, {"300061F 4099 object"}},
      {0x60F, RepState::Empty, {"3000623 4099 object"}},
      {0x609, RepState::Loaded, {}},
      {0x60C, RepState::Loaded, {}},
  };
  Doc& target = MakeDoc("doc");
  Doc& object = MakeDoc("obj.zpf");
  CComPtr<IDispatch> objectFace;
  object.api->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&objectFace));
  // Renamed so that the text tells the object argument apart from the target document, which is
  // called doc.
  object.name = "object";
  Doc& closed = MakeDoc("closed.zpf");
  // Copied before the document closes. The test never dereferences it; it is only handed to the
  // queue, which must treat it as unloaded.
  UFRxRep* unloaded = closed.rep;
  Close(closed);
  for (const FireCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " " + std::to_string(static_cast<int>(c.rep)));
    ClearFired();
    EventPtr event = std::make_unique<CQzDeferedPandeliEvent>(Owner(), c.number, target.api, NewMap(), objectFace,
                                                              L"C:\\docs\\doc");
    // Empty and Flagged share the last branch, where the comparison yields the flag: false for
    // Empty, true for Flagged.
    HRESULT queued = c.rep == RepState::Loaded     ? CQzDeferedPandeliEvent::QueueDeferredEvent(event, target.rep)
                     : c.rep == RepState::Unloaded ? CQzDeferedPandeliEvent::QueueDeferredEvent(event, unloaded)
                                                   : CQzDeferedPandeliEvent::QueueDeferredEventFlagged(
                                                         event, c.rep == RepState::Flagged);
    ASSERT_EQ(S_OK, queued);
    CQzDeferedPandeliEvent::DrainDeferredEvents();
    EXPECT_EQ(c.fired, Fired());
  }
  // The results of the fire itself.
  struct Result {
    // The event's own number and the number asked for. When they differ, the fire answers S_FALSE.
    int own, asked;
    HRESULT result;
  };
  // 0x605 succeeds although it sends nothing to the sink, whereas 0x609, just as silent in the
  // table above, reports E_FAIL.
  for (const Result& r : {Result{0x602, 0x603, S_FALSE}, Result{0x605, 0x605, S_OK}, Result{0x609, 0x609, E_FAIL},
                          Result{0x611, 0x611, E_FAIL}, Result{0x602, 0x602, S_OK}}) {
    // Fired directly without going through the queue, so the event stays owned by this scope.
    EventPtr event = Plain(r.own, &target);
    EXPECT_EQ(r.result, CQzDeferedPandeliEvent::FireDeferredEvent(*event, r.asked)) << r.own << " " << r.asked;
  }
  // Without an owner nothing fires.
  ClearFired();
  CQzDeferedPandeliEvent orphan(nullptr, 0x602, target.api, NewMap());
  EXPECT_EQ(S_OK, CQzDeferedPandeliEvent::FireDeferredEvent(orphan, 0x602));
  EXPECT_TRUE(Fired().empty());
}

TEST_F(Deferred, EventsQueuedWhileDrainingGoOutInTheSameDrainAndIdleWaitsOutsideRequestsAndDrains) {
  Doc& doc = MakeDoc("a.zpf");
  Doc& later = MakeDoc("later.zpf");
  int calls = 0;
  // A count the queue cannot reach here, so a callback that never ran fails the check.
  size_t queuedAfterIdle = 99;
  m_sink->OnInvoke([&](QzTest::RecordingSink&) {
    // Only the first call queues more. Without this guard the later event's own call would queue
    // another one, and the drain would never end.
    if (++calls != 1) return;
    Queue(Plain(0x602, &later), later);
    UTxIdle::RunIdle();  // inside a drain: drains nothing
    queuedAfterIdle = CQzDeferedPandeliEvent::QueuedCount();
  });
  Queue(Plain(0x602, &doc), doc);
  EXPECT_EQ(0, CQzDeferedPandeliEvent::DrainDepth());
  CQzDeferedPandeliEvent::DrainDeferredEvents();
  // The running event has already left the queue, so the one counted is later.zpf, which idle left
  // alone.
  EXPECT_EQ(1u, queuedAfterIdle);
  EXPECT_EQ((std::vector<std::string>{"3000610 4098 a.zpf", "3000610 4098 later.zpf"}), Fired());
  EXPECT_EQ(0, CQzDeferedPandeliEvent::DrainDepth());

  // A direct drain nested in a drain runs.
  ClearFired();
  calls = 0;
  int depthInside = 0;
  m_sink->OnInvoke([&](QzTest::RecordingSink&) {
    if (++calls != 1) return;
    Queue(Plain(0x602, &later), later);
    depthInside = CQzDeferedPandeliEvent::DrainDepth();
    // Unlike idle, this call does not stand back for the outer drain: it fires later.zpf before
    // returning, hence a count of 0 afterwards.
    CQzDeferedPandeliEvent::DrainDeferredEvents();
    queuedAfterIdle = CQzDeferedPandeliEvent::QueuedCount();
  });
  Queue(Plain(0x602, &doc), doc);
  CQzDeferedPandeliEvent::DrainDeferredEvents();
  EXPECT_EQ(1, depthInside);
  EXPECT_EQ(0u, queuedAfterIdle);
  EXPECT_EQ((std::vector<std::string>{"3000610 4098 a.zpf", "3000610 4098 later.zpf"}), Fired());
  // The callback captures locals of this test by reference, so it must be gone before they are.
  m_sink->OnInvoke(nullptr);

  // Idle inside a framework request drains nothing; idle outside drains. (The request's own
  // document change is not this test's.)
  SVxApp::GetFileAccessEventsMgr()->SetFileDirtyEventsFlag(false);
  ClearFired();
  Queue(Plain(0x602, &doc), doc);
  size_t queuedInRequest = 0;
  // Runs while ProcessChangeRequest is working, which is the state in which idle has to hold back.
  LambdaRequest request([&](FWxSceneDoc*) {
    UTxIdle::RunIdle();
    queuedInRequest = CQzDeferedPandeliEvent::QueuedCount();
  });
  doc.scene->ProcessChangeRequest(request, true, false, false, false, nullptr);
  EXPECT_EQ(1u, queuedInRequest);
  EXPECT_TRUE(Fired().empty());
  UTxIdle::RunIdle();
  EXPECT_EQ((std::vector<std::string>{"3000610 4098 a.zpf"}), Fired());
}

// One row of the activation table: the state before the drain, then the expected calls. The
// previous document is a, or b itself when previousIsActivated is set.
struct PairCase {
  const char* name;
  bool pending;
  bool previousOpen;
  bool previousIsActivated;
  bool activatedClosed;  // timing 4099
  std::vector<std::string> fired;
  // False in every row: the drain uses up the pending document whether or not a deactivation goes
  // out.
  bool pendingAfter;
};

TEST_F(Deferred, TheActivationPairTable) {
  // The order is edit object, activation, deactivation. The deactivation (3000615) needs a
  // previous document that is pending, still open and not the activated one, which leaves the
  // first and last rows. In the last row the closed b turns the first two names into null, while a
  // keeps its name.
  const PairCase cases[] = {
      {"pending, left open", true, true, false, false,
       {"300061B 4098 object", "3000614 4098 b.zpf", "3000615 4098 a.zpf"}, false},
      {"nothing pending", false, true, false, false, {"300061B 4098 object", "3000614 4098 b.zpf"}, false},
      // Its scene document going (0x605) dropped it as the pending one.
      {"the one left was closed", true, false, false, false, {"300061B 4098 object", "3000614 4098 b.zpf"}, false},
      {"the one left is the activated one", true, true, true, false,
       {"300061B 4098 object", "3000614 4098 b.zpf"}, false},
      {"the activated one was closed", true, true, false, true,
       {"300061B 4099 null", "3000614 4099 null", "3000615 4099 a.zpf"}, false},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    Doc& a = MakeDoc("a.zpf");
    Doc& b = MakeDoc("b.zpf");
    CComPtr<IDispatch> editObject;
    // An edit object that is not a Document: the edit-object event is not suppressed.
    CComPtr<NameValueMap> editContext = NewMap();
    QzTest::RecordingSink plainObject("edit object", IID_IDispatch);
    editObject = &plainObject;
    Doc& previous = c.previousIsActivated ? b : a;
    Events().Observer().SetPendingDeactivatedDocument(c.pending ? previous.scene.get() : nullptr);
    EventPtr activation = std::make_unique<CQzDeferedActivateDocumentEvent>(
        Owner(), 0x60A, b.api, NewMap(), previous.scene.get(), editObject, editContext);
    // The previous document is recorded at construction, before the closings below.
    EXPECT_EQ(previous.scene.get(), static_cast<CQzDeferedActivateDocumentEvent*>(activation.get())->PreviousDocument());
    Queue(std::move(activation), b);
    editObject.Release();
    // Closed only after queueing, so the event has to notice at fire time that a document has
    // gone.
    if (!c.previousOpen) Close(a);
    if (c.activatedClosed) Close(b);
    ClearFired();
    CQzDeferedPandeliEvent::DrainDeferredEvents();
    EXPECT_EQ(c.fired, Fired());
    EXPECT_EQ(c.pendingAfter, Events().Observer().PendingDeactivatedDocument() != nullptr);
    // The edit-object event and the activation carry the edit-object context; the deactivation a new one.
    const auto& calls = m_sink->Calls();
    // The size checks keep a failed expectation above from indexing past the recorded calls.
    if (calls.size() >= 2) {
      EXPECT_EQ(calls[0].args[1].pdispVal, calls[1].args[1].pdispVal);
    }
    if (calls.size() == 3) {
      EXPECT_NE(calls[1].args[1].pdispVal, calls[2].args[1].pdispVal);
    }
    Events().Observer().SetPendingDeactivatedDocument(nullptr);
    // Also runs for a document that the row has closed already, so CloseRepDocument must accept a
    // second call.
    CloseRepDocument(a);
    CloseRepDocument(b);
    ClearFired();  // the recorded arguments hold the edit object too
    // Only the object's own reference is left, so the fired event kept none.
    EXPECT_EQ(1u, plainObject.Refs());
  }
}

TEST_F(Deferred, AnActivationThatEditsItsDocumentReportsNoEditObjectUnlessATemplateOpened) {
  Doc& b = MakeDoc("b.zpf");
  for (bool templateFlag : {false, true}) {
    SCOPED_TRACE(templateFlag);
    // The flag is static and good for one activation: the drain resets it, as the last check of
    // the loop shows.
    CQzDeferedPandeliEvent::SetTemplateOpenEditObjectFlag(templateFlag);
    CComPtr<IDispatch> itself;
    b.api->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&itself));
    Queue(std::make_unique<CQzDeferedActivateDocumentEvent>(Owner(), 0x60A, b.api, NewMap(), nullptr, itself, NewMap()),
          b);
    ClearFired();
    CQzDeferedPandeliEvent::DrainDeferredEvents();
    if (templateFlag)
      EXPECT_EQ((std::vector<std::string>{"300061B 4098 b.zpf", "3000614 4098 b.zpf"}), Fired());
    else
      EXPECT_EQ((std::vector<std::string>{"3000614 4098 b.zpf"}), Fired());
    EXPECT_FALSE(CQzDeferedPandeliEvent::TemplateOpenEditObjectFlag());
  }
}

TEST_F(Deferred, TheEnvironmentGoesBackThroughTheUserInterfaceFactory) {
  Doc& left = MakeDoc("left.zpf");
  Doc& entered = MakeDoc("entered.zpf");
  QzTest::RecordingSink environment("environment", IID_IUnknown);
  // Without the user-interface factory there is no environment, and nothing to give back.
  {
    EventPtr event = std::make_unique<CQzDeferedEnterEnvironmentEvent>(Owner(), 0x60A, left.scene.get(), NewMap());
    // The environment is fetched in the constructor, so a factory installed later would not help
    // this event.
    EXPECT_EQ(nullptr, static_cast<CQzDeferedEnterEnvironmentEvent*>(event.get())->EnvironmentObject());
    Queue(std::move(event), entered);
    CQzDeferedPandeliEvent::DrainDeferredEvents();
  }
  QzTest::RecordingUIPvtFactory ui;
  ui.Install();
  ui.StoreEnvironment(left.scene.get(), &environment);
  // No previous document: none either.
  Queue(std::make_unique<CQzDeferedEnterEnvironmentEvent>(Owner(), 0x60A, nullptr, NewMap()), entered);
  CQzDeferedPandeliEvent::DrainDeferredEvents();
  EXPECT_TRUE(ui.CallTexts().empty());

  Queue(std::make_unique<CQzDeferedEnterEnvironmentEvent>(Owner(), 0x60A, left.scene.get(), NewMap()), entered);
  // One reference is the object's own, the other belongs to the queued event, which drops it in
  // the drain.
  EXPECT_EQ(2u, environment.Refs());
  CQzDeferedPandeliEvent::DrainDeferredEvents();
  // Position 77 fetches the environment at construction; position 76 hands it back in the drain.
  ASSERT_EQ(2u, ui.Calls().size());
  EXPECT_EQ(77, ui.Calls()[0].position);
  EXPECT_EQ(76, ui.Calls()[1].position);
  // The Document handed back is the private factory's wrapper of the entered document's representation.
  const std::string given = QzTest::PointerText(left.rep) + ", " + QzTest::PointerText(&environment) + ", ";
  EXPECT_EQ(given, ui.Calls()[1].arguments.substr(0, given.size()));
  // The wrapper's address is not known to the test, so the third argument is only checked for not
  // being null.
  EXPECT_NE("null", ui.Calls()[1].arguments.substr(given.size()));
  EXPECT_EQ(1u, environment.Refs());
  EXPECT_TRUE(Fired().empty());

  // At 4099 the environment is dropped first: nothing is given back.
  ui.ClearCalls();
  Queue(std::make_unique<CQzDeferedEnterEnvironmentEvent>(Owner(), 0x60A, left.scene.get(), NewMap()), entered);
  // Closing the entered document after queueing is what moves the event to 4099.
  Close(entered);
  CQzDeferedPandeliEvent::DrainDeferredEvents();
  // The out pointer's address is unknown, so it is copied from the recorded call. What this proves
  // is the position, the first argument, and that no call to 76 followed.
  EXPECT_EQ((std::vector<std::string>{"77 GetEnvironmentObject(" + QzTest::PointerText(left.scene.get()) + ", " +
                                      ui.Calls()[0].arguments.substr(ui.Calls()[0].arguments.find(", ") + 2) + ")"}),
            ui.CallTexts());
  EXPECT_EQ(1u, environment.Refs());

  // Both positions through the table of virtual functions.
  IUnknown* out = nullptr;
  EXPECT_EQ(S_OK, QzTest::CallAtPosition(static_cast<_IQzPandeliUIPvtFactory*>(&ui), 77, left.scene.get(), &out));
  EXPECT_EQ(&environment, out);
  out->Release();
  EXPECT_EQ(S_OK, QzTest::CallAtPosition(static_cast<_IQzPandeliUIPvtFactory*>(&ui), 76, static_cast<UFRxRep*>(nullptr),
                                          static_cast<IUnknown*>(nullptr), static_cast<Document*>(nullptr)));
  EXPECT_EQ("76 RestoreEnvironment(null, null, null)", ui.CallTexts().back());
  // The factory is a local object, so it must be uninstalled before it goes out of scope.
  ui.Uninstall();
}

TEST_F(Deferred, DestroyingTheEventsObjectDestroysItsQueuedEventsUnfired) {
  Doc& doc = MakeDoc("a.zpf");
  QzTest::RecordingSink sink("own", DIID_ApplicationEventsSink);
  auto* events = NewClientHeldEvents(sink);
  // AddRef returns the new count, so one less is the count before the call; the Release undoes the
  // probe.
  const ULONG refsBefore = doc.api.p->AddRef() - 1;
  doc.api.p->Release();
  EventPtr event = std::make_unique<CQzDeferedPandeliEvent>(&events->Observer(), 0x602, doc.api, NewMap());
  Queue(std::move(event), doc);
  Queue(Plain(0x602, &doc), doc);  // the Application's events: these stay
  EXPECT_EQ(2u, CQzDeferedPandeliEvent::QueuedCount());
  // Drops the last reference, so the pointer must not be used from here on.
  events->ExternalRelease();
  EXPECT_EQ(1u, CQzDeferedPandeliEvent::QueuedCount());
  EXPECT_EQ(refsBefore + 1, doc.api.p->AddRef() - 1);  // only the remaining event holds it
  doc.api.p->Release();
  CQzDeferedPandeliEvent::DrainDeferredEvents();
  EXPECT_TRUE(sink.Calls().empty());
  EXPECT_EQ((std::vector<std::string>{"3000610 4098 a.zpf"}), Fired());
  EXPECT_EQ(1u, sink.Refs());
}

// Both events have equal priority and fire in queue order, so the first one's sink call destroys
// the second one's owner while the drain is already under way.
TEST_F(Deferred, AnEventOfAGoneOwnerInARunningPassFiresNothing) {
  Doc& doc = MakeDoc("a.zpf");
  auto* events = new CQzApplicationEvents(nullptr);
  events->ExternalAddRef();
  Queue(Plain(0x602, &doc), doc);
  Queue(std::make_unique<CQzDeferedPandeliEvent>(&events->Observer(), 0x602, doc.api, NewMap()), doc);
  m_sink->OnInvoke([&](QzTest::RecordingSink&) {
    // Guarded and then set to null, so that a further call cannot release the object twice.
    if (events) events->ExternalRelease();
    events = nullptr;
  });
  CQzDeferedPandeliEvent::DrainDeferredEvents();
  EXPECT_EQ(nullptr, events);
  EXPECT_EQ(1u, m_sink->Calls().size());
  m_sink->OnInvoke(nullptr);
}

TEST_F(Deferred, AnActivationWhoseEventsObjectGoesMidwayFiresNoMore) {
  Doc& left = MakeDoc("left.zpf");
  Doc& entered = MakeDoc("entered.zpf");
  QzTest::RecordingSink sink("own", DIID_ApplicationEventsSink);
  auto* events = NewClientHeldEvents(sink);
  QzTest::RecordingSink editObject("edit object", IID_IDispatch);
  events->Observer().SetPendingDeactivatedDocument(left.scene.get());
  Queue(std::make_unique<CQzDeferedActivateDocumentEvent>(&events->Observer(), 0x60A, entered.api, NewMap(),
                                                          left.scene.get(), &editObject, NewMap()),
        entered);
  // The edit-object event's sink ends the events object: the activation and deactivation would
  // fire through it.
  sink.OnInvoke([&](QzTest::RecordingSink&) {
    // Runs during the first of up to three fires of a single event, so the event must check its
    // owner again before each further one.
    if (events) events->ExternalRelease();
    events = nullptr;
  });
  CQzDeferedPandeliEvent::DrainDeferredEvents();
  EXPECT_EQ(nullptr, events);
  EXPECT_EQ((std::vector<DISPID>{0x0300061B}), Dispids(sink));
  EXPECT_TRUE(Fired().empty());
  sink.OnInvoke(nullptr);
  // The recorded arguments hold references to the edit object, which would spoil the count checked
  // next.
  const_cast<std::vector<QzTest::SinkCall>&>(sink.Calls()).clear();
  EXPECT_EQ(1u, editObject.Refs());
  EXPECT_EQ(1u, sink.Refs());
}

TEST_F(Deferred, ADocumentLeftThatASinkClosesDuringTheActivationGetsNoDeactivation) {
  Doc& left = MakeDoc("left.zpf");
  Doc& entered = MakeDoc("entered.zpf");
  Events().Observer().SetPendingDeactivatedDocument(left.scene.get());
  Queue(std::make_unique<CQzDeferedActivateDocumentEvent>(Owner(), 0x60A, entered.api, NewMap(), left.scene.get(),
                                                          nullptr, NewMap()),
        entered);
  m_sink->OnInvoke([&](QzTest::RecordingSink&) {
    // The sink is called again for the activation; the check keeps the document from being closed
    // a second time.
    if (left.scene) Close(left);
  });
  CQzDeferedPandeliEvent::DrainDeferredEvents();
  m_sink->OnInvoke(nullptr);
  // A null edit object is still reported, as null. That first call closes the document left, so
  // only the activation follows.
  EXPECT_EQ((std::vector<std::string>{"300061B 4098 null", "3000614 4098 entered.zpf"}), Fired());
  Events().Observer().SetPendingDeactivatedDocument(nullptr);
}

TEST_F(Deferred, AFireFailingForMemoryEndsItsPassAndTheIdlePointContainsIt) {
  Doc& doc = MakeDoc("a.zpf");
  const int64_t live = QzControl::Live("events.deferred");
  for (int i = 0; i < 3; ++i) Queue(Plain(0x602, &doc), doc);
  // Of three events the first fires, the second fails and the third is discarded unfired. That
  // gives one sink call, an empty queue and a live count back at its baseline.
  QzControl::FailNth("CQzDeferedPandeliEvent::Fire", 2, E_OUTOFMEMORY);
  UTxIdle::RunIdle();
  QzControl::ResetFaults();
  EXPECT_EQ(1u, m_sink->Calls().size());
  EXPECT_EQ(0u, CQzDeferedPandeliEvent::QueuedCount());
  // The failure must unwind the depth as well; a leftover count would make idle believe that a
  // drain is still running.
  EXPECT_EQ(0, CQzDeferedPandeliEvent::DrainDepth());
  EXPECT_EQ(live, QzControl::Live("events.deferred"));
  // The next drain works as ever.
  Queue(Plain(0x602, &doc), doc);
  UTxIdle::RunIdle();
  // The recorded calls were not cleared, so this is the one from before the failure plus the new
  // one.
  EXPECT_EQ(2u, m_sink->Calls().size());
}

}  // namespace
