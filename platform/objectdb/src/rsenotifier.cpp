#include "rsenotifier.h"

#include <cstdio>

#include "qzcontrol.h"

void RSeNotifier::NotifyOf(const RSeEvent& event, uint64_t mask) {
  char text[32];
  std::snprintf(text, sizeof text, " mask=0x%016llX", static_cast<unsigned long long>(mask));
  QzControl::Log("RSeNotifier", event.Describe() + text);
}
