// The after-halves that wait for the end of a framework request, and the registry's flush.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events_fixture.h"
#include "fwxfileaccesseventsmgr.h"
#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qzevents.h"
#include "qztest_advise.h"
#include "svxapp.h"
#include "svxdocutil.h"

using namespace QzEventsTest;

namespace {

// One fire as a sink saw it: "<dispid> <timing> <object|null>".
std::vector<std::string> Fires(const QzTest::RecordingSink& sink) {
  // Invoke arguments are stored last declared first, so indexes here count back from the end of
  // the sink's parameter list: index 2 is the timing and index 3, in four-argument calls, is the
  // object. Dispid 0x0300061B with timing 4098 and a non-null object becomes "61B 4098 object"; a
  // three-argument call gets no third word.
  std::vector<std::string> fires;
  for (const QzTest::SinkCall& call : sink.Calls()) {
    char text[16];
    // The mask keeps the low 12 bits, so expectations can be written as "61B" instead of the full
    // dispid.
    std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(call.dispid & 0xFFF));
    const std::vector<VARTYPE> types = call.Types();
    // The timing is the last VT_I4 before the context; the object, when there is one, comes first.
    const ATL::CComVariant& timing = call.args[2];
    std::string entry = std::string(text) + " " + std::to_string(timing.lVal);
    if (call.args.size() == 4) entry += call.args[3].pdispVal ? " object" : " null";
    fires.push_back(entry);
  }
  return fires;
}

// One row of the flush table: the flag passed to the flush, which halves are pending, what the
// Application answers when asked for its active edit object, and what is fired and left pending.
struct FlushCase {
  const char* name;
  bool committed;
  bool editObject;
  bool pending61C;
  HRESULT applicationAnswers;
  std::vector<std::string> fired;
  bool stillPending61C;
};

// A committed flush with an edit object pending asks the Application for that object first. If
// that fails, the flush stops before the second half, which stays pending. A flush that is not
// committed passes null without asking, so the same E_FAIL changes nothing there, nor does it when
// the edit object half is not pending.
TEST_F(EventsFixture, AFlushFiresThePendingHalvesInOrder) {
  FWxSceneDoc* scene = nullptr;
  NewPart(&scene);
  // Needed for the "object" rows: with no active document the committed edit object is passed as
  // null.
  SVxDocUtil::SetActiveDocument(scene);
  const FlushCase cases[] = {
      {"committed, both", true, true, true, S_OK, {"61B 4098 object", "62D 4098"}, false},
      {"not committed, both", false, true, true, S_OK, {"61B 4099 null", "62D 4099"}, false},
      {"committed, the Application fails", true, true, true, E_FAIL, {}, true},
      {"not committed, the Application fails", false, true, true, E_FAIL, {"61B 4099 null", "62D 4099"}, false},
      {"committed, 0x61C only", true, false, true, E_FAIL, {"62D 4098"}, false},
      {"committed, edit object only", true, true, false, S_OK, {"61B 4098 object"}, false},
      {"nothing pending", true, false, false, S_OK, {}, false},
  };
  for (const FlushCase& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD cookie = 0;
    // Each row gets a fresh sink, so its call list starts empty, but the events object is shared
    // by the rows and keeps its pending flags between them.
    QzTest::RecordingSink* sink = Connect("sink", &cookie);
    if (c.editObject) Events().SetPendingEditObjectEvent();
    if (c.pending61C) Events().SetPending061CEvent();
    App().activeEditObjectResult = c.applicationAnswers;
    Events().FlushPendingEvents(c.committed);
    EXPECT_EQ(c.fired, Fires(*sink));
    // This flag is cleared even when the Application fails, so a lost edit object event is not
    // retried.
    EXPECT_FALSE(Events().IsEditObjectEventPending());
    EXPECT_EQ(c.stillPending61C, Events().Is061CEventPending());
    // A second flush fires only what waited.
    App().activeEditObjectResult = S_OK;
    // In the failing committed row this is 0, and the second flush raises it to 1 with "62D 4098".
    // In the other rows the count must not move. This flush also leaves nothing pending for the
    // next row.
    const size_t before = sink->Calls().size();
    Events().FlushPendingEvents(true);
    EXPECT_EQ(before + (c.stillPending61C ? 1 : 0), sink->Calls().size());
    if (c.stillPending61C) {
      EXPECT_EQ("62D 4098", Fires(*sink).back());
    }
    // Without this the sink would stay advised and hear the following rows too.
    Disconnect(DIID_ApplicationEventsSink, cookie);
  }
}

// A missing document does not suppress the event. The timing stays 4098, which tells this null
// from the one a flush that is not committed sends with 4099.
TEST_F(EventsFixture, WithoutAnEditingDocumentTheCommittedEditObjectIsNull) {
  QzTest::RecordingSink* sink = Connect();
  Events().SetPendingEditObjectEvent();
  Events().FlushPendingEvents(true);
  EXPECT_EQ((std::vector<std::string>{"61B 4098 null"}), Fires(*sink));
}

TEST_F(EventsFixture, EachEventsObjectJoinsTheRegistryItself) {
  CQzApplicationEvents* first = &Events();
  // Joining is lazy: creating the events object does not register it, the first SetPending call
  // does.
  EXPECT_FALSE(QzEvents::IsRegistered(first));
  first->SetPendingEditObjectEvent();
  first->SetPending061CEvent();
  EXPECT_TRUE(QzEvents::IsRegistered(first));
  // Both start as the opposite of what is expected, so the checks fail unless RegisteredFlags
  // writes both.
  bool flag1 = true, flag2 = false;
  ASSERT_TRUE(QzEvents::RegisteredFlags(first, flag1, flag2));
  EXPECT_FALSE(flag1);
  EXPECT_TRUE(flag2);
  // Destroying the events object takes it out of the registry. The pointer in first dangles from
  // here on and must not be used again.
  ReleaseApplication();
  EXPECT_EQ(0u, QzEvents::RegisteredCount());

  // The next Application's events join too, so their after-halves are delivered.
  TalmarisServerObject* next = QzTest::TestApplication::Create();
  CQzApplicationEvents* second = QzTest::TestApplication::From(next)->GetAppEvents();
  ASSERT_NE(nullptr, second);
  // This sink lives on the stack, so it has to be unadvised before the test returns. The face is
  // released next and the Application last.
  QzTest::RecordingSink sink("sink", DIID_ApplicationEventsSink);
  DWORD cookie = 0;
  ATL::CComPtr<ApplicationEventsObject> face;
  ASSERT_EQ(S_OK, next->get_ApplicationEvents(&face));
  ASSERT_EQ(S_OK, QzTest::Advise(face, DIID_ApplicationEventsSink, &sink, &cookie));
  second->SetPending061CEvent();
  EXPECT_TRUE(QzEvents::IsRegistered(second));
  QzEvents::FlushPendingEvents(false);
  EXPECT_EQ((std::vector<std::string>{"62D 4099"}), Fires(sink));
  QzTest::Unadvise(face, DIID_ApplicationEventsSink, cookie);
  face.Release();
  next->Release();
}

TEST_F(EventsFixture, AFrameworkRequestFlushesWhenTheOutermostEnds) {
  FWxSceneDoc* scene = nullptr;
  // The document changes the requests raise themselves are not what this test is about.
  SVxApp::GetFileAccessEventsMgr()->SetFileDirtyEventsFlag(false);
  NewPart(&scene);
  QzTest::RecordingSink* sink = Connect();
  size_t seenInside = 0;
  // The lambdas run later, inside ProcessChangeRequest. The outer one marks the edit object and
  // then runs the inner request, which marks the other half, so both are pending when the outer
  // request ends.
  LambdaRequest inner([&](FWxSceneDoc*) { Events().SetPending061CEvent(); });
  LambdaRequest outer([&](FWxSceneDoc* document) {
    Events().SetPendingEditObjectEvent();
    document->ProcessChangeRequest(inner, true, false, false, false, nullptr);
    // The inner request's end flushed nothing.
    seenInside = sink->Calls().size();
  });
  EXPECT_EQ(S_OK, scene->ProcessChangeRequest(outer, true, false, false, false, nullptr));
  EXPECT_EQ(0u, seenInside);
  // The edit object is null because this test sets no active document.
  EXPECT_EQ((std::vector<std::string>{"61B 4098 null", "62D 4098"}), Fires(*sink));

  // A request that does not commit: the aborted halves.
  LambdaRequest declined([&](FWxSceneDoc*) { Events().SetPending061CEvent(); }, false);
  scene->ProcessChangeRequest(declined, true, false, false, false, nullptr);
  // The sink still holds the two earlier fires, so just the newest entry is compared.
  EXPECT_EQ("62D 4099", Fires(*sink).back());
}

TEST_F(EventsFixture, TheRegistryFlushesInJoinOrder) {
  // The source has to exist before the next line makes the events object join, because the
  // expected log lists the source first.
  QzTest::TestEventSource* source = QzTest::TestEventSource::Create(true);
  Events().SetPending061CEvent();
  // Cleared after both have joined, so that the log holds nothing but the flush entries.
  QzControl::ClearLog("events.registry");
  QzEvents::FlushPendingEvents(true);
  // The expected text carries the address of the connection point container base, which can differ
  // from the address of the whole object, hence the casts. The trailing 1 is the committed flag.
  char sourceText[32], eventsText[32];
  std::snprintf(sourceText, sizeof sourceText, "flush %p 1",
                static_cast<const void*>(static_cast<XConnectionPointContainerImplBase*>(source)));
  std::snprintf(eventsText, sizeof eventsText, "flush %p 1",
                static_cast<const void*>(static_cast<XConnectionPointContainerImplBase*>(&Events())));
  EXPECT_EQ((std::vector<std::string>{sourceText, eventsText}), QzControl::LogEntries("events.registry"));
  source->ExternalRelease();
}

}  // namespace
