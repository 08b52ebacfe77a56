// When the application events subscribe to the framework, and what they leave behind.
#include <gtest/gtest.h>

#include "events_fixture.h"
#include "fwxappevent.h"
#include "qzcontrol.h"
#include "qzevents.h"
#include "rseevents.h"
#include "svxapp.h"

using namespace QzEventsTest;

namespace {

// Raises a framework application event after the change; true when the observer heard it.
bool Heard() {
  // Drops earlier deliveries, which would otherwise count as heard. Callers that compare the size
  // of this log must do so before calling Heard.
  QzControl::ClearLog("RSeNotifier.subscriptions");
  FWxAppEvent event(SVxApp::Get(), 1548, nullptr);
  RSeNotifier::NotifyOf(event, RSeNotifier::kAfterMask);
  // Searching from position 0 with a result of 0 is a prefix test, so text after the event number
  // does not matter.
  for (const std::string& entry : QzControl::LogEntries("RSeNotifier.subscriptions"))
    if (entry.rfind("deliver 1548", 0) == 0) return true;
  return false;
}

TEST_F(EventsFixture, ConnectingAndDisconnectingTwiceSubscribesOnceAndStaysSubscribed) {
  // Counts are compared with a baseline, because other subscriptions may already be live.
  const int64_t before = QzControl::Live("objectdb.subscriptions");
  EXPECT_FALSE(Events().IsObserving());
  EXPECT_FALSE(Heard());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    DWORD cookie = 0;
    Connect("sink", &cookie);
    EXPECT_TRUE(Events().IsObserving());
    EXPECT_EQ(before + 1, QzControl::Live("objectdb.subscriptions"));
    // Disconnecting the last sink does not end the subscription. The second round therefore finds
    // it in place, and the count stays at before + 1 instead of reaching before + 2.
    Disconnect(DIID_ApplicationEventsSink, cookie);
    EXPECT_TRUE(Events().IsObserving());
    EXPECT_EQ(before + 1, QzControl::Live("objectdb.subscriptions"));
    EXPECT_TRUE(Heard());
  }
  EXPECT_EQ(RSeNotifier::kApplicationSet, RSeNotifier::SubscribedSet(&Events().Observer(), SVxApp::Get()));
}

// The subject is set when the first sink arrives at either point and cleared when the count falls
// from 1 to 0. With two sinks, the first disconnect leaves 1 and the subject stays.
TEST_F(EventsFixture, TheAdviseCountSpansBothPoints) {
  DWORD dispatchCookie = 0, vtableCookie = 0;
  Connect("sink", &dispatchCookie);
  EXPECT_EQ(SVxApp::Get(), RSeDbRefChangedEvent::AppEventsSubject());
  ConnectVtable(&vtableCookie);
  EXPECT_EQ(2, Events().AdviseCount());
  Disconnect(DIID_ApplicationEventsSink, dispatchCookie);
  // The vtable sink still listens: the last-unadvise hook has not run.
  EXPECT_EQ(SVxApp::Get(), RSeDbRefChangedEvent::AppEventsSubject());
  Disconnect(IID_IQzApplicationEvents, vtableCookie);
  EXPECT_EQ(nullptr, RSeDbRefChangedEvent::AppEventsSubject());
  // The last unadvise clears the database reference subject but leaves the framework subscription
  // alone.
  EXPECT_TRUE(Events().IsObserving());
}

TEST_F(EventsFixture, StartObservingFirstAndALaterAdviseAddsNothing) {
  const int64_t before = QzControl::Live("objectdb.subscriptions");
  EXPECT_EQ(S_OK, App().StartObserving());
  EXPECT_TRUE(Events().IsObserving());
  EXPECT_EQ(before + 1, QzControl::Live("objectdb.subscriptions"));
  // The log size is taken as well as the live count, so that a second subscribe attempt would show
  // even if it left the count unchanged.
  const size_t subscribes = QzControl::LogEntries("RSeNotifier.subscriptions").size();
  Connect();
  EXPECT_EQ(before + 1, QzControl::Live("objectdb.subscriptions"));
  EXPECT_EQ(subscribes, QzControl::LogEntries("RSeNotifier.subscriptions").size());
  EXPECT_TRUE(Heard());
}

// A failed subscription leaves the object not observing, and that state is what lets the next
// advise try again. The sink itself is connected all the same.
TEST_F(EventsFixture, AFailedSubscriptionIsTriedAgainWithItsSubjects) {
  QzControl::FailNext("RSeNotifier::NotifyOnEventTo", 1, E_FAIL);
  DWORD cookie = 0;
  Connect("sink", &cookie);
  EXPECT_FALSE(Events().IsObserving());
  EXPECT_FALSE(Heard());
  Disconnect(DIID_ApplicationEventsSink, cookie);
  // Cleared by hand, so that finding the subject set below proves the second attempt set it.
  RSeLODRepChangeEvent::SetRepEventsSubject(nullptr);
  Connect();
  EXPECT_TRUE(Events().IsObserving());
  EXPECT_TRUE(Heard());
  EXPECT_EQ(SVxApp::Get(), RSeLODRepChangeEvent::RepEventsSubject());
  EXPECT_EQ(SVxApp::Get(), RSeExplicitMigrateEvent::CurrentSubject());
}

// The framework subscription is made once, but this subject follows the sinks: cleared with the
// last one and set again by the next first one.
TEST_F(EventsFixture, AReconnectSetsTheDatabaseReferenceSubjectAgain) {
  DWORD cookie = 0;
  Connect("first", &cookie);
  EXPECT_EQ(SVxApp::Get(), RSeDbRefChangedEvent::AppEventsSubject());
  Disconnect(DIID_ApplicationEventsSink, cookie);
  EXPECT_EQ(nullptr, RSeDbRefChangedEvent::AppEventsSubject());
  Connect("second");
  EXPECT_EQ(SVxApp::Get(), RSeDbRefChangedEvent::AppEventsSubject());
}

TEST_F(EventsFixture, DestroyedWhileObservingWithSinksItLeavesNothing) {
  const int64_t subscriptions = QzControl::Live("objectdb.subscriptions");
  // Both baselines are taken before the sinks connect. The Application and its events object are
  // already counted in this one, hence the minus 2 below.
  const int64_t objects = QzControl::Live("api.objects");
  Connect("a");
  ConnectVtable();
  CQzApplicationEvents* events = &Events();
  // Puts the object in the registry, so that its leaving on destruction can be checked.
  events->SetPending061CEvent();
  EXPECT_TRUE(QzEvents::IsRegistered(events));
  ReleaseApplication();
  // The pointer is stale here and serves just as a lookup key; it is not dereferenced.
  EXPECT_FALSE(QzEvents::IsRegistered(events));
  EXPECT_EQ(subscriptions, QzControl::Live("objectdb.subscriptions"));
  EXPECT_EQ(nullptr, RSeDbRefChangedEvent::AppEventsSubject());
  // The Application and its events object.
  EXPECT_EQ(objects - 2, QzControl::Live("api.objects"));
  // One reference is the test's own. A higher count would mean a connection point kept its
  // reference after destruction.
  for (auto& sink : m_sinks) EXPECT_EQ(1u, sink->Refs());
  for (auto& sink : m_vtableSinks) EXPECT_EQ(1u, sink->Refs());
}

TEST_F(EventsFixture, TheFrameworkApplicationGoingLetsTheObserverGo) {
  App().StartObserving();
  // Taken after StartObserving, so it includes the subscription that must disappear.
  const int64_t before = QzControl::Live("objectdb.subscriptions");
  SVxApp::TerminateServer();
  EXPECT_EQ(before - 1, QzControl::Live("objectdb.subscriptions"));
  EXPECT_EQ(nullptr, RSeExplicitMigrateEvent::CurrentSubject());
  // The events object stays observing and its destruction erases nothing twice.
  EXPECT_TRUE(Events().IsObserving());
  // Puts a framework application back before the fixture's teardown runs.
  ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
}

}  // namespace
