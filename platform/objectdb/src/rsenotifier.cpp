/*
 * Delivers events in two ways: to plain observers, which get each notification, and to
 * subscribers, which chose a subject, a set of event bits and perhaps a segment. NotifyOf calls
 * the plain observers first and then the matching subscriptions. Callbacks may change either list,
 * so loops that call out work from copies or search afresh after each call. Subjects and observers
 * remove their own subscriptions on destruction, and a dying subject is also cleared from the
 * event subject slots. The file's last part maps an event number to a handler and offers an
 * observer that deletes itself.
 */
#include "rsenotifier.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "qzcontrol.h"

namespace {

// Every call arrives on the application's main thread.
std::vector<RSeNotificationObserver*>& Observers() {
  static std::vector<RSeNotificationObserver*> observers;
  return observers;
}

// One observer's interest in one subject. A null segment accepts events from any segment. The
// pointers are not owned; the destructors of subject and observer take the entry out.
struct Subscription {
  uint64_t serial;
  RSeSubject* subject;
  RSeEventSet set;
  RSeObjectObserver* observer;
  int timing;
  int whereRemembered;
  RSeSegment* segment;
};

uint64_t g_nextSerial = 1;

// In subscription order (serials rise along it).
std::vector<Subscription>& Subscriptions() {
  static std::vector<Subscription> subscriptions;
  return subscriptions;
}

// The binary search relies on serials rising through the list. The returned pointer holds only
// until the list next changes.
Subscription* BySerial(uint64_t serial) {
  auto& all = Subscriptions();
  auto it = std::lower_bound(all.begin(), all.end(), serial,
                             [](const Subscription& s, uint64_t wanted) { return s.serial < wanted; });
  return it != all.end() && it->serial == serial ? &*it : nullptr;
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(value));
  return text;
}

void LogSubscription(const std::string& entry) { QzControl::Log("RSeNotifier.subscriptions", entry); }

// Takes the subscription out; the caller calls Erased afterwards (the observer may delete itself).
RSeObjectObserver* Remove(std::vector<Subscription>::iterator it, const char* why) {
  RSeObjectObserver* observer = it->observer;
  LogSubscription(std::string(why) + " set=" + Hex(it->set));
  Subscriptions().erase(it);
  QzControl::CountDown("objectdb.subscriptions");
  return observer;
}

// The vector is first built inside a slot's constructor, so for static slots it is destroyed after
// them and their destructors can still use it.
std::vector<RSeEventSubjectSlot*>& Slots() {
  static std::vector<RSeEventSubjectSlot*> slots;
  return slots;
}

}  // namespace

RSeSubject::~RSeSubject() { RSeNotifier::SubjectGone(this); }

// Does the same cleanup as the destructor while the subject lives on.
void RSeSubject::LetObserversGo() { RSeNotifier::SubjectGone(this); }

void RSeNotifier::AddObserver(RSeNotificationObserver* observer) {
  // Null and repeated observers are ignored, so one observer gets one OnNotify per event.
  if (observer && std::find(Observers().begin(), Observers().end(), observer) == Observers().end())
    Observers().push_back(observer);
}

void RSeNotifier::RemoveObserver(RSeNotificationObserver* observer) {
  Observers().erase(std::remove(Observers().begin(), Observers().end(), observer), Observers().end());
}

void RSeNotifier::NotifyOf(const RSeEvent& event, uint64_t mask) {
  char text[32];
  std::snprintf(text, sizeof text, " mask=0x%016llX", static_cast<unsigned long long>(mask));
  QzControl::Log("RSeNotifier", event.Describe() + text);
  event.m_mask = mask;
  // A snapshot, so an observer may leave while it is called.
  const std::vector<RSeNotificationObserver*> snapshot = Observers();
  // An observer removed by an earlier callback is still in the snapshot, so the live list is
  // checked before each call.
  for (RSeNotificationObserver* observer : snapshot)
    if (std::find(Observers().begin(), Observers().end(), observer) != Observers().end()) observer->OnNotify(event, mask);

  // Serials are gathered instead of pointers because a callback may add or erase subscriptions and
  // move the vector's elements. Subscriptions made during delivery are not in the list and wait
  // for the next event.
  std::vector<uint64_t> serials;
  for (RSeSubject* subject : {event.SubjectRef(), event.AlsoSubjectRef()}) {
    if (!subject) continue;
    for (const Subscription& s : Subscriptions())
      if (s.subject == subject) serials.push_back(s.serial);
  }
  for (uint64_t serial : serials) {
    const Subscription* s = BySerial(serial);
    // A subscription erased meanwhile is skipped. Otherwise a bit must be present in all three
    // values: set 0x6, mask 0x3 and index bits 0x2 share 0x2, so the event is delivered; with mask
    // 0x1 nothing remains.
    if (!s || (s->set & mask & RSeEvent::BitsOf(event.SetIndex())) == 0) continue;
    if (s->segment && s->segment != event.Segment()) continue;
    // The observer is copied out first, since s may dangle as soon as OnEvent changes the
    // subscriptions.
    RSeObjectObserver* observer = s->observer;
    LogSubscription("deliver " + std::to_string(event.Event()) + " mask=" + Hex(mask));
    observer->OnEvent(event);
  }
}

bool RSeNotifier::NotifyOnEventTo(RSeSubject* subject, RSeEventSet set, RSeObjectObserver* observer, int timing,
                                  int whereRemembered, RSeSegment* segment) {
  if (QzControl::ShouldFail("RSeNotifier::NotifyOnEventTo")) {
    LogSubscription("subscribe refused (injected)");
    return false;
  }
  if (!subject || !observer) return false;
  for (Subscription& s : Subscriptions()) {
    // A repeated subscription widens the existing entry, which keeps its serial and place in the
    // order: 0x1 followed by 0x4 becomes 0x5. A different segment makes a separate entry.
    if (s.subject == subject && s.observer == observer && s.segment == segment) {
      s.set |= set;
      LogSubscription("widen set=" + Hex(s.set));
      return true;
    }
  }
  Subscriptions().push_back({g_nextSerial++, subject, set, observer, timing, whereRemembered, segment});
  QzControl::CountUp("objectdb.subscriptions");
  LogSubscription("subscribe set=" + Hex(set));
  return true;
}

bool RSeNotifier::EraseObserverOf(RSeSubject* subject, RSeObjectObserver* observer, RSeSegment* segment) {
  if (!subject || !observer) return false;
  auto& all = Subscriptions();
  auto it = std::find_if(all.begin(), all.end(), [&](const Subscription& s) {
    // A null segment matches whatever segment was subscribed, and just the first match is erased.
    return s.subject == subject && s.observer == observer && (!segment || s.segment == segment);
  });
  if (it == all.end()) return false;
  Remove(it, "erase")->Erased();
  return true;
}

bool RSeNotifier::IsSubscribed(const RSeObjectObserver* observer, const RSeSubject* subject) {
  for (const Subscription& s : Subscriptions())
    if (s.observer == observer && (!subject || s.subject == subject)) return true;
  return false;
}

RSeEventSet RSeNotifier::SubscribedSet(const RSeObjectObserver* observer, const RSeSubject* subject) {
  RSeEventSet set = 0;
  for (const Subscription& s : Subscriptions())
    if (s.observer == observer && s.subject == subject) set |= s.set;
  return set;
}

void RSeNotifier::SubjectGone(RSeSubject* subject) {
  // The slots are cleared before any Erased call, so an event built in such a callback no longer
  // picks up the dying subject.
  RSeEventSubjectSlot::ClearAll(subject);
  // One at a time from the front: each Erased may change the list.
  for (;;) {
    auto& all = Subscriptions();
    auto it = std::find_if(all.begin(), all.end(), [&](const Subscription& s) { return s.subject == subject; });
    if (it == all.end()) return;
    Remove(it, "subject gone")->Erased();
  }
}

// Erased is not called here, because this runs from the observer's own destructor.
void RSeNotifier::ObserverGone(RSeObjectObserver* observer) {
  for (;;) {
    auto& all = Subscriptions();
    auto it = std::find_if(all.begin(), all.end(), [&](const Subscription& s) { return s.observer == observer; });
    if (it == all.end()) return;
    Remove(it, "observer gone");
  }
}

RSeEventSubjectSlot::RSeEventSubjectSlot() { Slots().push_back(this); }

RSeEventSubjectSlot::~RSeEventSubjectSlot() {
  auto& slots = Slots();
  slots.erase(std::remove(slots.begin(), slots.end(), this), slots.end());
}

void RSeEventSubjectSlot::ClearAll(const RSeSubject* subject) {
  for (RSeEventSubjectSlot* slot : Slots())
    if (slot->m_subject == subject) slot->m_subject = nullptr;
}

RSeObjectObserver::~RSeObjectObserver() { RSeNotifier::ObserverGone(this); }

namespace {
// A null handler ends an entry table, so this one is empty.
constexpr RSeEventMapEntry kNoEntries[] = {{0, nullptr}};
}

const RSeEventMap RSeObjectObserverM::eventMap = {nullptr, kNoEntries};

bool RSeObjectObserverM::OnEvent(const RSeEvent& event) {
  // Searches the observer's own map first and then the maps of its bases, so a derived entry hides
  // a base entry for the same event. The first match decides: its result is returned even when
  // false.
  for (const RSeEventMap* map = GetEventMap(); map; map = map->base ? map->base() : nullptr) {
    for (const RSeEventMapEntry* entry = map->entries; entry && entry->handler; ++entry)
      if (entry->event == event.Event()) return entry->handler(*this, event);
  }
  return false;
}

RSeTxdSubjNonTxdObserver::RSeTxdSubjNonTxdObserver(RSeSubject* subject, RSeEventSet set, int timing,
                                                   RSeSegment* segment)
    : m_subject(subject), m_segment(segment) {
  m_registered = RSeNotifier::NotifyOnEventTo(subject, set, this, timing, 2, segment);
}

void RSeTxdSubjNonTxdObserver::Erase(bool detached) {
  // The set is logged before the erase, while the subscription can still be found.
  LogSubscription(std::string("erase flag=") + (detached ? "1" : "0") + " set=" +
                  Hex(RSeNotifier::SubscribedSet(this, m_subject)));
  m_detached = detached;
  RSeNotifier::EraseObserverOf(m_subject, this, m_segment);
  // The object must come from new, and the caller must not touch it after Erase returns.
  delete this;
}
