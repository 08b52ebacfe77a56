#include "rsenotifier.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "qzcontrol.h"

namespace {
std::vector<RSeNotificationObserver*>& Observers() {
  static std::vector<RSeNotificationObserver*> observers;  // main thread only
  return observers;
}
}  // namespace

void RSeNotifier::AddObserver(RSeNotificationObserver* observer) {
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
  // A snapshot, so an observer may leave while it is called.
  const std::vector<RSeNotificationObserver*> snapshot = Observers();
  for (RSeNotificationObserver* observer : snapshot)
    if (std::find(Observers().begin(), Observers().end(), observer) != Observers().end()) observer->OnNotify(event, mask);
}
