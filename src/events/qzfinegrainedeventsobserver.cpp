#include "qzfinegrainedeventsobserver.h"

#include <rdxentityevent.h>
#include <rseevents.h>
#include <rseexception.h>

namespace {

CQzFineGrainedEventsObserver* g_observer = nullptr;
long g_uses = 0;

template <bool (CQzFineGrainedEventsObserver::*Method)(const RSeEvent&)>
constexpr RSeEventHandler Handler() {
  return &RSeMemberHandler<CQzFineGrainedEventsObserver, Method>;
}

using O = CQzFineGrainedEventsObserver;
constexpr RSeEventHandler kOccurrence = Handler<&O::OnOccurrenceChangeEvent>();

// 0x0600101E is not an occurrence change the families report.
constexpr RSeEventMapEntry kEntries[] = {
    {0, Handler<&O::OnEntityEvent0>()},
    {1, Handler<&O::OnEntityEvent1>()},
    {2, Handler<&O::OnEntityEvent2>()},
    {3, Handler<&O::OnEntityEvent3>()},
    {4, Handler<&O::OnEntityEvent4>()},
    {5, Handler<&O::OnEntityEvent5>()},
    {6, Handler<&O::OnComponentComputeEvent>()},
    {7, Handler<&O::OnEntityEvent7>()},
    {8, Handler<&O::OnEntityEvent8>()},
    {0x400, Handler<&O::OnLWGDocEvent>()},
    {0x401, Handler<&O::OnLWGDocEvent>()},
    {0x06001007, kOccurrence}, {0x06001008, kOccurrence}, {0x06001009, kOccurrence}, {0x0600100A, kOccurrence},
    {0x0600100B, kOccurrence}, {0x0600100C, kOccurrence}, {0x0600100D, kOccurrence}, {0x0600100E, kOccurrence},
    {0x0600100F, kOccurrence}, {0x06001010, kOccurrence}, {0x06001011, kOccurrence}, {0x06001012, kOccurrence},
    {0x06001013, kOccurrence}, {0x06001014, kOccurrence}, {0x06001015, kOccurrence}, {0x06001016, kOccurrence},
    {0x06001017, kOccurrence}, {0x06001018, kOccurrence}, {0x06001019, kOccurrence}, {0x0600101A, kOccurrence},
    {0x0600101B, kOccurrence}, {0x0600101C, kOccurrence}, {0x0600101D, kOccurrence}, {0x0600101F, kOccurrence},
    {0x06001020, kOccurrence},
    {0, nullptr}};
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == 37, "36 events and the end");
const RSeEventMap kMap = {&RSeObjectObserverM::BaseMap, kEntries};

}  // namespace

const RSeEventMap* CQzFineGrainedEventsObserver::GetEventMap() const { return &kMap; }

// The routing of each event arrives with its own work; until then they pass.
bool CQzFineGrainedEventsObserver::OnEntityEvent0(const RSeEvent&) { return false; }
bool CQzFineGrainedEventsObserver::OnEntityEvent1(const RSeEvent&) { return false; }
bool CQzFineGrainedEventsObserver::OnEntityEvent2(const RSeEvent&) { return false; }
bool CQzFineGrainedEventsObserver::OnEntityEvent3(const RSeEvent&) { return false; }
bool CQzFineGrainedEventsObserver::OnEntityEvent4(const RSeEvent&) { return false; }
bool CQzFineGrainedEventsObserver::OnEntityEvent5(const RSeEvent&) { return false; }
bool CQzFineGrainedEventsObserver::OnComponentComputeEvent(const RSeEvent&) { return false; }
bool CQzFineGrainedEventsObserver::OnEntityEvent7(const RSeEvent&) { return false; }
bool CQzFineGrainedEventsObserver::OnEntityEvent8(const RSeEvent&) { return false; }
bool CQzFineGrainedEventsObserver::OnLWGDocEvent(const RSeEvent&) { return false; }
bool CQzFineGrainedEventsObserver::OnOccurrenceChangeEvent(const RSeEvent&) { return false; }

bool RegisterFineGrainedEventsObserver(CQzFineGrainedEventsObserver* observer) {
  RSeSubject* subject = RDxEntityEvent::GetSubject();
  if (!observer ||
      !RSeNotifier::NotifyOnEventTo(subject, CQzFineGrainedEventsObserver::kObservedSet, observer, 1, 2, nullptr))
    return false;
  RSeOccurrenceChangeEvent::SetOccEventsSubject(subject);
  return true;
}

void UnregisterFineGrainedEventsObserver(CQzFineGrainedEventsObserver* observer) {
  RSeNotifier::EraseObserverOf(RDxEntityEvent::GetSubject(), observer, nullptr);
  RSeOccurrenceChangeEvent::SetOccEventsSubject(nullptr);
}

bool AcquireFineGrainedEventsObserver(CQzApplicationBase* application) {
  if (!g_observer) {
    RSe::TransientSegment(0);
    auto* made = new CQzFineGrainedEventsObserver(application);
    if (!RegisterFineGrainedEventsObserver(made)) {
      delete made;
      return false;
    }
    g_observer = made;
  }
  ++g_uses;
  return true;
}

void ReleaseFineGrainedEventsObserver() {
  if (g_uses <= 0) return;
  if (--g_uses > 0) return;
  CQzFineGrainedEventsObserver* observer = g_observer;
  g_observer = nullptr;
  UnregisterFineGrainedEventsObserver(observer);
  delete observer;
}

void ForgetFineGrainedEventsApplication(CQzApplicationBase* application) {
  if (g_observer && g_observer->Application() == application) g_observer->ClearApplication();
}

CQzFineGrainedEventsObserver* SharedFineGrainedEventsObserver() { return g_observer; }
long FineGrainedEventsObserverUses() { return g_uses; }
