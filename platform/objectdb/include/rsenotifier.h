// Notifications of the object database: an event is raised under a mask that tells observers which
// phase it is (the framework uses 0x1555555555555555 before a change and 0x2AAAAAAAAAAAAAAA after).
//
// Every raised event is recorded in the "RSeNotifier" log as "<event's description> mask=0x<16 hex>",
// in the order raised, so that tests read back exactly what was announced.
//
// Two kinds of listener:
// - RSeNotificationObserver (AddObserver): hears every raise, whatever its subject and mask.
// - Subscriptions (NotifyOnEventTo): an RSeObjectObserver subscribed on a subject with an event set.
//   An event of set index k raised with mask M on subject s reaches a subscription of s with set S
//   when S & M & (3 << 2k) is not 0 (bit 2k: before, bit 2k + 1: after), and, when the subscription
//   names a segment, only an event of that segment. Delivery is synchronous, in subscription order,
//   over a snapshot: an observer may subscribe or erase others, or delete itself, while it is
//   called; a subscription made during a raise does not hear it, one gone is not called.
//   Subscribing, erasing and delivering are logged to "RSeNotifier.subscriptions"; live
//   subscriptions count in "objectdb.subscriptions".
//
// Set indexes: every framework application-level notification is index 30 (the set
// 0x3000000000000000); document and entity events use their event number.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class RSeObjectObserver;
class RSeSegment;
struct RSeEventMap;

using RSeEventSet = uint64_t;

// What observers subscribe on: the framework application, scene documents, databases and database
// objects. A dying subject lets every subscription on it go (each observer's Erased called) and
// clears every event class's subject that names it.
class RSeSubject {
 public:
  RSeSubject() = default;
  RSeSubject(const RSeSubject&) = delete;
  RSeSubject& operator=(const RSeSubject&) = delete;

 protected:
  ~RSeSubject();
  // What the destructor does, for a subject whose observers must go before the rest of it is torn
  // down (its destructor calls this first).
  void LetObserversGo();
};

class RSeEvent {
 public:
  // An event no subscription hears (no subject): the descriptions-only events.
  RSeEvent() = default;
  // number: what Event answers; subject: whose subscriptions hear it (null: nobody's); setIndex:
  // which pair of set bits it answers to.
  RSeEvent(LONG number, RSeSubject* subject, int setIndex) : m_number(number), m_subject(subject), m_setIndex(setIndex) {}
  virtual ~RSeEvent() = default;
  RSeEvent(const RSeEvent&) = default;
  RSeEvent& operator=(const RSeEvent&) = default;

  LONG Event() const { return m_number; }
  RSeSubject* SubjectRef() const { return m_subject; }
  // A second subject whose subscriptions hear the event too, after the first's (null: none).
  virtual RSeSubject* AlsoSubjectRef() const { return nullptr; }
  int SetIndex() const { return m_setIndex; }
  // The segment the event is of (null: none); a subscription with a segment hears only its own.
  RSeSegment* Segment() const { return m_segment; }
  void SetSegment(RSeSegment* segment) { m_segment = segment; }

  // The phase of the raise under way: before when the raise's mask has the event's before bit,
  // after when it has the after bit; neither for a raise marked aborted.
  bool IsPre() const { return !m_aborted && (m_mask & BitsOf(m_setIndex) & RSeEventSet{0x5555555555555555ull}) != 0; }
  bool IsPost() const { return !m_aborted && (m_mask & BitsOf(m_setIndex) & RSeEventSet{0xAAAAAAAAAAAAAAAAull}) != 0; }
  // Marked by the raiser (or by an observer, for the raiser to read back) on the const event.
  bool IsAborted() const { return m_aborted; }
  void SetAborted(bool aborted) const { m_aborted = aborted; }
  // The mask of the raise under way (0 before the first).
  uint64_t Mask() const { return m_mask; }

  // The two set bits of an index (0 for an index outside 0..31).
  static constexpr RSeEventSet BitsOf(int index) {
    return index >= 0 && index < 32 ? RSeEventSet{3} << (2 * index) : 0;
  }

  // One line naming the event and its values (UTF-8).
  virtual std::string Describe() const = 0;

 private:
  friend class RSeNotifier;
  LONG m_number = 0;
  RSeSubject* m_subject = nullptr;
  int m_setIndex = 0;
  RSeSegment* m_segment = nullptr;
  mutable bool m_aborted = false;
  mutable uint64_t m_mask = 0;
};

// Called synchronously for every raised event, in registration order; an observer may write the
// result fields an event offers for it.
class RSeNotificationObserver {
 public:
  virtual ~RSeNotificationObserver() = default;
  virtual void OnNotify(const RSeEvent& event, uint64_t mask) = 0;
};

class RSeNotifier {
 public:
  static constexpr uint64_t kBeforeMask = 0x1555555555555555ull;
  static constexpr uint64_t kAfterMask = 0x2AAAAAAAAAAAAAAAull;
  // The set of every framework application-level notification (index 30).
  static constexpr RSeEventSet kApplicationSet = 0x3000000000000000ull;
  static constexpr int kApplicationSetIndex = 30;

  // The raise: logged, every RSeNotificationObserver, then the subject's subscriptions.
  static void NotifyOf(const RSeEvent& event, uint64_t mask);
  static void AddObserver(RSeNotificationObserver* observer);
  static void RemoveObserver(RSeNotificationObserver* observer);

  // Subscribes observer on subject for set (timing and where-remembered are recorded only);
  // segment null: every event of the subject. The same observer on the same subject and segment
  // again widens its set. False for a null subject or observer, or when the fault point
  // "RSeNotifier::NotifyOnEventTo" is armed.
  static bool NotifyOnEventTo(RSeSubject* subject, RSeEventSet set, RSeObjectObserver* observer, int timing,
                              int whereRemembered, RSeSegment* segment);
  // Lets the observer's subscription on subject go (segment null: whatever segment) and calls its
  // Erased; false when it had none (a null subject included).
  static bool EraseObserverOf(RSeSubject* subject, RSeObjectObserver* observer, RSeSegment* segment);
  // Whether the observer has a subscription (on subject; null: on any).
  static bool IsSubscribed(const RSeObjectObserver* observer, const RSeSubject* subject = nullptr);
  // The set the observer holds on subject; 0 for none.
  static RSeEventSet SubscribedSet(const RSeObjectObserver* observer, const RSeSubject* subject);

 private:
  friend class RSeSubject;
  friend class RSeObjectObserver;
  static void SubjectGone(RSeSubject* subject);
  static void ObserverGone(RSeObjectObserver* observer);
};

// The subject of one event class (SetAppEventsSubject and its kind): a process-wide slot that a
// dying subject clears.
class RSeEventSubjectSlot {
 public:
  RSeEventSubjectSlot();
  ~RSeEventSubjectSlot();
  RSeEventSubjectSlot(const RSeEventSubjectSlot&) = delete;
  RSeEventSubjectSlot& operator=(const RSeEventSubjectSlot&) = delete;

  RSeSubject* Get() const { return m_subject; }
  void Set(RSeSubject* subject) { m_subject = subject; }
  // Clears every slot naming subject.
  static void ClearAll(const RSeSubject* subject);

 private:
  RSeSubject* m_subject = nullptr;
};

// An observer of subjects. Slots in order: deleting destructor, OnEvent, Erased, HasSubject, the
// event-map getter. Destroying an observer lets its subscriptions go without calling Erased.
class RSeObjectObserver {
 public:
  RSeObjectObserver() = default;
  RSeObjectObserver(const RSeObjectObserver&) = delete;
  RSeObjectObserver& operator=(const RSeObjectObserver&) = delete;
  virtual ~RSeObjectObserver();

  // A delivered event; the answer is the handler's.
  virtual bool OnEvent(const RSeEvent& event) = 0;
  // The notifier let this observer's subscription go. It may delete the observer.
  virtual void Erased() {}
  // Whether any subscription of this observer lives.
  virtual bool HasSubject() const { return RSeNotifier::IsSubscribed(this); }
  virtual const RSeEventMap* GetEventMap() const { return nullptr; }
};

// Handler of an event map: the observer and the event, true when handled.
using RSeEventHandler = bool (*)(RSeObjectObserver& observer, const RSeEvent& event);

struct RSeEventMapEntry {
  LONG event;
  RSeEventHandler handler;  // null ends the map
};

// A class's event map: its entries (constant data) and its base class's map, reached through a
// function so that no map depends on another library's start-up order.
struct RSeEventMap {
  const RSeEventMap* (*base)();
  const RSeEventMapEntry* entries;
};

// The member handler bool T::method(const RSeEvent&) as a map entry's handler.
template <class T, bool (T::*Method)(const RSeEvent&)>
bool RSeMemberHandler(RSeObjectObserver& observer, const RSeEvent& event) {
  return (static_cast<T&>(observer).*Method)(event);
}

// An observer with an event map: OnEvent calls the handler listed for the event's number, searching
// the class's map, then its bases'; an unlisted number answers false.
class RSeObjectObserverM : public RSeObjectObserver {
 public:
  bool OnEvent(const RSeEvent& event) override;
  const RSeEventMap* GetEventMap() const override { return &eventMap; }

  // The base of every map: no entries.
  static const RSeEventMap eventMap;
  static const RSeEventMap* BaseMap() { return &eventMap; }
};

// An observer subscribed on one subject from construction; Erase lets it go and deletes it. Slot 5
// reports the detached flag that its owner sets before erasing it.
class RSeTxdSubjNonTxdObserver : public RSeObjectObserverM {
 public:
  RSeTxdSubjNonTxdObserver(RSeSubject* subject, RSeEventSet set, int timing, RSeSegment* segment);
  virtual bool IsDetached() const { return m_detached; }
  void SetDetached(bool detached) { m_detached = detached; }
  // Whether the construction's subscription succeeded.
  bool IsRegistered() const { return m_registered; }
  RSeSubject* Subject() const { return m_subject; }

  // Sets the detached flag, unsubscribes (Erased runs and must not delete) and deletes this. The
  // flag is logged to "RSeNotifier.subscriptions" first, as "erase flag=<0|1> set=0x<16 hex>".
  void Erase(bool detached);

 protected:
  ~RSeTxdSubjNonTxdObserver() override = default;

 private:
  RSeSubject* m_subject;
  RSeSegment* m_segment;
  bool m_registered = false;
  bool m_detached = false;
};
