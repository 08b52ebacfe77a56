// Subscriptions of the object database's notifier: the bit rule, segments, letting observers go,
// observers that change the subscriptions while they are called, event maps; references across
// delete, undo and redo.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qzcontrol.h"
#include "rsedatabase.h"
#include "rseevents.h"
#include "rsenotifier.h"
#include "rseref.h"
#include "rsetxnmgr.h"
#include "rsetxnobserver.h"

namespace {

// Raises hand-made events and steps through transactions, then compares what observers heard and
// what references answer. Recorders in a test write to one shared log, so its order is the order
// of delivery across them. The event map tests skip the notifier and call OnEvent directly. The
// reference tests use the process-wide transaction chain, which their fixture empties before and
// after each one.
class Subject : public RSeSubject {};

class Event : public RSeEvent {
 public:
  Event(LONG number, RSeSubject* subject, int index) : RSeEvent(number, subject, index) {}
  // The qualifier is needed: inside this class the plain name Event means the class itself, not
  // the inherited number.
  std::string Describe() const override { return "Event " + std::to_string(RSeEvent::Event()); }
};

// Records what it hears; a test may give it something to do inside a delivery or an Erased.
class Recorder : public RSeObjectObserver {
 public:
  explicit Recorder(std::vector<std::string>& log, std::string name = "r") : m_log(log), m_name(std::move(name)) {}
  bool OnEvent(const RSeEvent& event) override {
    // The phase words come from the raise, so event 5 can be logged as "r 5 pre", "r 5 post" or
    // plain "r 5".
    m_log.push_back(m_name + " " + std::to_string(event.Event()) + (event.IsPre() ? " pre" : "") +
                    (event.IsPost() ? " post" : ""));
    // The callback may delete this recorder. The entry is therefore written first, and no member
    // may be used after this line.
    if (onEvent) onEvent();
    return true;
  }
  void Erased() override {
    // Logged before the callback, so an observer that lets another go appears ahead of it in the
    // log.
    m_log.push_back(m_name + " erased");
    if (onErased) onErased();
  }
  std::function<void()> onEvent;
  std::function<void()> onErased;

 private:
  // Held by reference, so the log must outlive the recorder.
  std::vector<std::string>& m_log;
  std::string m_name;
};

// The cases fit two bits for each index, before at 2 * index and after at 2 * index + 1. Index 1
// has bits 2 and 3, which are 0x4 and 0x8 and together 0xC; index 30 has bits 60 and 61. An event
// is delivered if one of its two bits is in both the set and the mask. Index 40 would need bit 80,
// beyond the 64 of a set.
struct BitCase {
  const char* name;
  RSeEventSet set;
  uint64_t mask;
  int index;
  bool delivered;
};

TEST(Notifier, TheBitRuleDecidesWhoHears) {
  const BitCase cases[] = {
      {"application set, after, index 30", RSeNotifier::kApplicationSet, RSeNotifier::kAfterMask, 30, true},
      {"application set, before, index 30", RSeNotifier::kApplicationSet, RSeNotifier::kBeforeMask, 30, true},
      {"application set, index 29", RSeNotifier::kApplicationSet, RSeNotifier::kAfterMask, 29, false},
      {"application set, index 31", RSeNotifier::kApplicationSet, RSeNotifier::kAfterMask, 31, false},
      {"after bit only, before raise", 0x2000000000000000ull, RSeNotifier::kBeforeMask, 30, false},
      {"event 1, a mask without its bits", 0xC, 0x3, 1, false},
      {"event 1, its before bit", 0xC, 0x4, 1, true},
      {"index outside the set", ~0ull, ~0ull, 40, false},
  };
  for (const BitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    Subject subject;
    Recorder recorder(log);
    ASSERT_TRUE(RSeNotifier::NotifyOnEventTo(&subject, c.set, &recorder, 1, 2, nullptr));
    RSeNotifier::NotifyOf(Event(7, &subject, c.index), c.mask);
    EXPECT_EQ(c.delivered, !log.empty());
  }
  // Each pass destroys its recorder and then its subject without unsubscribing, and no
  // subscription may remain from that.
  EXPECT_EQ(0, QzControl::Live("objectdb.subscriptions"));
}

TEST(Notifier, PhasesAndTheAbortedMark) {
  std::vector<std::string> log;
  Subject subject;
  Recorder recorder(log);
  RSeNotifier::NotifyOnEventTo(&subject, RSeNotifier::kApplicationSet, &recorder, 1, 2, nullptr);
  Event event(5, &subject, 30);
  RSeNotifier::NotifyOf(event, RSeNotifier::kBeforeMask);
  RSeNotifier::NotifyOf(event, RSeNotifier::kAfterMask);
  // The same event and mask gave "post" a moment ago. The aborted mark takes that word away, but
  // the event is still delivered.
  event.SetAborted(true);
  RSeNotifier::NotifyOf(event, RSeNotifier::kAfterMask);
  EXPECT_EQ((std::vector<std::string>{"r 5 pre", "r 5 post", "r 5"}), log);
}

TEST(Notifier, OtherSubjectsAndSegmentsAreFilteredOut) {
  std::vector<std::string> log;
  Subject subject, other;
  RSeSegment mine, theirs;
  Recorder all(log, "all"), segmented(log, "segmented");
  RSeNotifier::NotifyOnEventTo(&subject, RSeNotifier::kApplicationSet, &all, 1, 2, nullptr);
  // The subscription above has a null segment and hears events of both segments; this one hears
  // those that carry its own.
  RSeNotifier::NotifyOnEventTo(&subject, RSeNotifier::kApplicationSet, &segmented, 1, 2, &mine);
  Event event(9, &subject, 30);
  event.SetSegment(&theirs);
  RSeNotifier::NotifyOf(event, RSeNotifier::kAfterMask);
  event.SetSegment(&mine);
  RSeNotifier::NotifyOf(event, RSeNotifier::kAfterMask);
  RSeNotifier::NotifyOf(Event(9, &other, 30), RSeNotifier::kAfterMask);
  RSeNotifier::NotifyOf(Event(9, nullptr, 30), RSeNotifier::kAfterMask);
  // The raise for theirs gives the first entry and the raise for mine the other two. Another
  // subject or a null one gives none.
  EXPECT_EQ((std::vector<std::string>{"all 9 post", "all 9 post", "segmented 9 post"}), log);
}

TEST(Notifier, SubscribingAgainWidensAndErasingLetsGoOnce) {
  std::vector<std::string> log;
  Subject subject;
  Recorder recorder(log);
  // Counts are compared with this starting value, so subscriptions held elsewhere do not matter.
  const int64_t before = QzControl::Live("objectdb.subscriptions");
  RSeNotifier::NotifyOnEventTo(&subject, 0x3, &recorder, 1, 2, nullptr);
  RSeNotifier::NotifyOnEventTo(&subject, 0xC, &recorder, 1, 2, nullptr);
  EXPECT_EQ(before + 1, QzControl::Live("objectdb.subscriptions"));
  // The second call joins its bits to the first, 0x3 | 0xC = 0xF, in the one subscription already
  // there.
  EXPECT_EQ(0xFu, RSeNotifier::SubscribedSet(&recorder, &subject));
  EXPECT_TRUE(RSeNotifier::EraseObserverOf(&subject, &recorder, nullptr));
  // With nothing left to erase the answer is false, and Erased is not called a second time.
  EXPECT_FALSE(RSeNotifier::EraseObserverOf(&subject, &recorder, nullptr));
  EXPECT_FALSE(RSeNotifier::EraseObserverOf(nullptr, &recorder, nullptr));
  EXPECT_EQ((std::vector<std::string>{"r erased"}), log);
  EXPECT_EQ(before, QzControl::Live("objectdb.subscriptions"));
}

TEST(Notifier, AFailedSubscribeSubscribesNothing) {
  std::vector<std::string> log;
  Subject subject;
  Recorder recorder(log);
  QzControl::FailNext("RSeNotifier::NotifyOnEventTo", 1, E_FAIL);
  EXPECT_FALSE(RSeNotifier::NotifyOnEventTo(&subject, RSeNotifier::kApplicationSet, &recorder, 1, 2, nullptr));
  // After a failure the observer must not be left registered, since its owner has been told that
  // it is not.
  EXPECT_FALSE(RSeNotifier::IsSubscribed(&recorder));
  EXPECT_FALSE(RSeNotifier::NotifyOnEventTo(nullptr, RSeNotifier::kApplicationSet, &recorder, 1, 2, nullptr));
  EXPECT_FALSE(RSeNotifier::NotifyOnEventTo(&subject, RSeNotifier::kApplicationSet, nullptr, 1, 2, nullptr));
}

TEST(Notifier, ADyingSubjectLetsItsObserversGoAndClearsTheEventClassSubjects) {
  std::vector<std::string> log;
  // Declared outside the block so that they outlive the subject and can still be told that it has
  // gone.
  Recorder first(log, "first"), second(log, "second");
  {
    Subject subject;
    RSeNotifier::NotifyOnEventTo(&subject, RSeNotifier::kApplicationSet, &first, 1, 2, nullptr);
    RSeNotifier::NotifyOnEventTo(&subject, RSeNotifier::kApplicationSet, &second, 1, 2, nullptr);
    // Both event classes remember this subject. Unless its destruction clears them, they would go
    // on answering with a dangling pointer.
    RSeDbRefChangedEvent::SetAppEventsSubject(&subject);
    RSeExplicitMigrateEvent::Subject(&subject);
    // An observer may delete another in its Erased; the next is still let go once.
    first.onErased = [&] { RSeNotifier::EraseObserverOf(&subject, &second, nullptr); };
  }
  // The second observer is let go from inside the first one's callback, while the subject is still
  // working through its observers. It must not be called again when its own turn comes.
  EXPECT_EQ((std::vector<std::string>{"first erased", "second erased"}), log);
  EXPECT_EQ(nullptr, RSeDbRefChangedEvent::AppEventsSubject());
  EXPECT_EQ(nullptr, RSeExplicitMigrateEvent::CurrentSubject());
  // A database is a subject too.
  log.clear();
  auto* database = new RSeDatabase;
  RSeNotifier::NotifyOnEventTo(database, 0x3, &first, 1, 2, nullptr);
  // The callback refers to the subject of the closed block, so it has to go before the delete
  // below calls Erased.
  first.onErased = nullptr;
  delete database;
  EXPECT_EQ((std::vector<std::string>{"first erased"}), log);
}

TEST(Notifier, ObserversThatChangeTheSubscriptionsDuringADelivery) {
  std::vector<std::string> log;
  Subject subject;
  // On the heap because it deletes itself during the delivery; the test must not use the pointer
  // after the first raise.
  auto* selfDeleting = new Recorder(log, "deletes itself");
  Recorder erasing(log, "erases itself"), subscriber(log, "subscribes"), newcomer(log, "newcomer"),
      last(log, "last");
  for (RSeObjectObserver* o : std::initializer_list<RSeObjectObserver*>{selfDeleting, &erasing, &subscriber, &last})
    RSeNotifier::NotifyOnEventTo(&subject, RSeNotifier::kApplicationSet, o, 1, 2, nullptr);
  // Deletion ends the subscription without a call to Erased, which is why the log has no "deletes
  // itself erased".
  selfDeleting->onEvent = [&] { delete selfDeleting; };
  erasing.onEvent = [&] { RSeNotifier::EraseObserverOf(&subject, &erasing, nullptr); };
  subscriber.onEvent = [&] {
    RSeNotifier::NotifyOnEventTo(&subject, RSeNotifier::kApplicationSet, &newcomer, 1, 2, nullptr);
  };
  RSeNotifier::NotifyOf(Event(3, &subject, 30), RSeNotifier::kAfterMask);
  // Observers are called in the order they subscribed, and the two that leave do not make the
  // notifier skip the one behind them. The newcomer, subscribed in the middle of this raise, has
  // to wait for the next.
  EXPECT_EQ((std::vector<std::string>{"deletes itself 3 post", "erases itself 3 post", "erases itself erased",
                                      "subscribes 3 post", "last 3 post"}),
            log);
  log.clear();
  subscriber.onEvent = nullptr;
  RSeNotifier::NotifyOf(Event(3, &subject, 30), RSeNotifier::kAfterMask);
  EXPECT_EQ((std::vector<std::string>{"subscribes 3 post", "last 3 post", "newcomer 3 post"}), log);
}

TEST(Notifier, GlobalObserversStillHearEveryRaise) {
  struct Global : RSeNotificationObserver {
    std::vector<uint64_t> masks;
    void OnNotify(const RSeEvent&, uint64_t mask) override { masks.push_back(mask); }
  } global;
  RSeNotifier::AddObserver(&global);
  RSeNotifier::NotifyOf(Event(13, nullptr, 0), 0x4);
  Subject subject;
  // Mask 0x4 has neither bit of index 30, and nobody has subscribed to this subject. A global
  // observer is called all the same, because the bit rule and the subject do not filter it.
  RSeNotifier::NotifyOf(Event(14, &subject, 30), 0x4);
  // The observer lives on the stack, so it must be removed before the test returns.
  RSeNotifier::RemoveObserver(&global);
  EXPECT_EQ((std::vector<uint64_t>{0x4, 0x4}), global.masks);
  EXPECT_EQ(2u, QzControl::LogEntries("RSeNotifier").size());
}

// Maps: the class's first, then its base's; the base link is a function.
class BaseMapped : public RSeObjectObserverM {
 public:
  std::vector<std::string> handled;
  bool OnOne(const RSeEvent&) {
    handled.push_back("base 1");
    return true;
  }
  // Returns false on purpose, to show that OnEvent passes on the handler's own answer.
  bool OnTwo(const RSeEvent&) {
    handled.push_back("base 2");
    return false;
  }
  // A derived class with its own entries must override this, or the search would start at the base
  // map and miss them.
  const RSeEventMap* GetEventMap() const override { return &eventMap; }
  static const RSeEventMap* Map() { return &eventMap; }
  static const RSeEventMap eventMap;
};
// The entry with the null handler ends the table; new entries go before it.
const RSeEventMapEntry kBaseEntries[] = {{1, &RSeMemberHandler<BaseMapped, &BaseMapped::OnOne>},
                                         {2, &RSeMemberHandler<BaseMapped, &BaseMapped::OnTwo>},
                                         {0, nullptr}};
const RSeEventMap BaseMapped::eventMap = {&RSeObjectObserverM::BaseMap, kBaseEntries};

class DerivedMapped : public BaseMapped {
 public:
  bool OnTwoHere(const RSeEvent&) {
    handled.push_back("derived 2");
    return true;
  }
  const RSeEventMap* GetEventMap() const override { return &eventMap; }
  static const RSeEventMap eventMap;
};
const RSeEventMapEntry kDerivedEntries[] = {{2, &RSeMemberHandler<DerivedMapped, &DerivedMapped::OnTwoHere>},
                                            {0, nullptr}};
// The base link is the address of Map and is written without a call, so the search fetches the
// base map when it needs it.
const RSeEventMap DerivedMapped::eventMap = {&BaseMapped::Map, kDerivedEntries};

TEST(Notifier, EventMapsSearchTheClassThenItsBases) {
  DerivedMapped derived;
  Subject subject;
  EXPECT_TRUE(derived.OnEvent(Event(2, &subject, 30)));
  // Event 1 is not in the derived table, so the search goes on to the base one. Event 2 stopped at
  // the derived handler, and the base handler did not run.
  EXPECT_TRUE(derived.OnEvent(Event(1, &subject, 30)));
  EXPECT_FALSE(derived.OnEvent(Event(3, &subject, 30)));
  BaseMapped base;
  // The handler does run, as the last check shows, so false can mean either that no entry was
  // found or that the handler declined.
  EXPECT_FALSE(base.OnEvent(Event(2, &subject, 30)));
  EXPECT_EQ((std::vector<std::string>{"derived 2", "base 1"}), derived.handled);
  EXPECT_EQ((std::vector<std::string>{"base 2"}), base.handled);
}

TEST(Notifier, ATransactedSubjectObserverSubscribesAtOnceAndErasesItself) {
  Subject subject;
  auto* observer = new RSeTxdSubjNonTxdObserver(&subject, RSeNotifier::kApplicationSet, 1, nullptr);
  EXPECT_TRUE(observer->IsRegistered());
  EXPECT_TRUE(observer->HasSubject());
  EXPECT_FALSE(observer->IsDetached());
  // Taken while the observer is subscribed, so erasing it must bring the count down by exactly
  // one.
  const int64_t before = QzControl::Live("objectdb.subscriptions");
  observer->Erase(true);
  EXPECT_EQ(before - 1, QzControl::Live("objectdb.subscriptions"));
}

class References : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    // Ends what a failed test may have left open before the chain is emptied.
    if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
    RSeTxnMgr::ClearTxnChain();
  }
  // One identified step of the database around change.
  static void Step(RSeDatabase& database, const std::function<void()>& change) {
    RSeTxnMgr::EId id = 0;
    // A failed ASSERT returns from this function alone, not from the calling test, which goes on
    // with its next check.
    ASSERT_TRUE(RSeTxnMgr::StartTxn(&database, L"step", &id).IsSuccess());
    change();
    ASSERT_TRUE(RSeTxnMgr::EndTxn(id).IsSuccess());
  }
};

TEST_F(References, GoneAndBackAcrossDeleteUndoAndRedo) {
  RSeDatabase database;
  RSeObject object(&database);
  RSeFatTransactedRefBase unset;
  // An unset reference has no IRef, so callers must test it before following it.
  EXPECT_EQ(nullptr, unset.IRef());
  RSeFatTransactedRefBase ref(&object);
  ASSERT_NE(nullptr, ref.IRef());
  EXPECT_EQ(&object, ref.GetTarget());  // never marked: there while it lives

  // Marking inside a step makes the creation part of that transaction, which is what lets the undo
  // take it back.
  Step(database, [&] { ASSERT_TRUE(object.MarkCreated().IsSuccess()); });
  EXPECT_EQ(&object, ref.IRef()->GetTarget());
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_EQ(nullptr, ref.GetTarget());  // the creation undone
  // The IRef outlasts its target: it can still be asked, and says that the object is erased.
  EXPECT_TRUE(ref.IRef()->IsErased());
  ASSERT_TRUE(RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess());
  EXPECT_EQ(&object, ref.GetTarget());

  // The C++ object stays on the stack throughout; erase, undo and redo change just what the
  // reference answers.
  Step(database, [&] { ASSERT_TRUE(object.Erase().IsSuccess()); });
  EXPECT_EQ(nullptr, ref.GetTarget());
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_EQ(&object, ref.GetTarget());
  ASSERT_TRUE(RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess());
  EXPECT_EQ(nullptr, ref.GetTarget());

  // An object that was never marked (as a loaded tree's entries are) is back after its erase is
  // undone, and gone again after the redo.
  RSeObject loaded(&database);
  RSeFatTransactedRefBase loadedRef(&loaded);
  Step(database, [&] { ASSERT_TRUE(loaded.Erase().IsSuccess()); });
  EXPECT_EQ(nullptr, loadedRef.GetTarget());
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_EQ(&loaded, loadedRef.GetTarget());
  ASSERT_TRUE(RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess());
  EXPECT_EQ(nullptr, loadedRef.GetTarget());
}

TEST_F(References, AGoneDatabaseOrObjectAnswersNull) {
  auto* database = new RSeDatabase;
  auto* object = new RSeObject(database);
  RSeRefBase ref(object);
  EXPECT_EQ(object, ref.GetTarget());
  delete object;
  // Deleted outright and outside any transaction, the object must still turn the reference null
  // and not leave it dangling.
  EXPECT_EQ(nullptr, ref.GetTarget());
  RSeObject second(database);
  RSeRefBase other(&second);
  // The object outlives its database here. Its reference answers null, and the object can still be
  // called but refuses the change with E_FAIL.
  delete database;
  EXPECT_EQ(nullptr, other.GetTarget());
  EXPECT_EQ(UTxResult(E_FAIL).Status(), second.MarkCreated().Status());
}

TEST_F(References, TheUndoRedoRangeIsThereWhileAnUndoRuns) {
  struct Watcher : RSeTxnObserver {
    std::vector<std::string> seen;
    void Note(const char* what) {
      RSeTxnMgr::EId first = 0, last = 0;
      // Both ids stay 0 unless an undo or redo is running, so the answer decides whether they are
      // written into the entry.
      const bool running = RSeTxnMgr::GetUndoRedoRange(&first, &last);
      // Appended piece by piece: g++ 12 at -O3 reports a false -Wrestrict for "literal" + string&&.
      std::string entry = what;
      if (running) {
        entry += ' ';
        entry += std::to_string(first);
        entry += '-';
        entry += std::to_string(last);
      } else {
        entry += " none";
      }
      seen.push_back(entry);
    }
    UTxResult OnPreUndo(RSeTxn*) override {
      Note("pre undo");
      return UTxResult::Success();
    }
    void OnPostUndo(RSeTxn*) override { Note("post undo"); }
    void OnPostRedo(RSeTxn*) override { Note("post redo"); }
  };
  RSeDatabase database;
  RSeTxnMgr::EId id = 0;
  ASSERT_TRUE(RSeTxnMgr::StartTxn(&database, L"step", &id).IsSuccess());
  database.SetValue(L"k", L"v");
  ASSERT_TRUE(RSeTxnMgr::EndTxn(id).IsSuccess());
  // Made after the step has ended, so it sees just the undo and the redo. Constructing it is
  // enough to be called; the test does not register it.
  Watcher watcher;
  EXPECT_FALSE(RSeTxnMgr::GetUndoRedoRange(nullptr, nullptr));
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess());
  // A single step is undone, so the range starts and ends with the same id: step 5 would give
  // "5-5".
  const std::string range = std::to_string(id) + "-" + std::to_string(id);
  EXPECT_EQ((std::vector<std::string>{"pre undo " + range, "post undo " + range, "post redo " + range}), watcher.seen);
  EXPECT_FALSE(RSeTxnMgr::GetUndoRedoRange(nullptr, nullptr));
  // After the redo the step is once more the last completed one, under the id it had before.
  EXPECT_EQ(RSeTxnMgr::GetTxn(id), RSeTxnMgr::GetTxn(RSeTxnMgr::kLastCompletedTxn));
}

}  // namespace
