#include "qzevents.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qzcontrol.h"

namespace {
// Every call arrives on the application's main thread.
std::map<const XConnectionPointContainerImplBase*, std::pair<bool, bool>>& Members() {
  static std::map<const XConnectionPointContainerImplBase*, std::pair<bool, bool>> members;
  return members;
}
}  // namespace

void QzEvents::RegisterEventImpl(XConnectionPointContainerImplBase* container, bool join, bool flag1, bool flag2) {
  char record[64];
  std::snprintf(record, sizeof record, "%s %p %d %d", join ? "join" : "leave", static_cast<const void*>(container),
                flag1 ? 1 : 0, flag2 ? 1 : 0);
  QzControl::Log("events.registry", record);
  if (!container) return;
  if (join)
    Members()[container] = {flag1, flag2};
  else
    Members().erase(container);
}

bool QzEvents::IsRegistered(const XConnectionPointContainerImplBase* container) {
  return Members().count(container) != 0;
}

bool QzEvents::RegisteredFlags(const XConnectionPointContainerImplBase* container, bool& flag1, bool& flag2) {
  auto it = Members().find(container);
  if (it == Members().end()) return false;
  flag1 = it->second.first;
  flag2 = it->second.second;
  return true;
}

std::size_t QzEvents::RegisteredCount() { return Members().size(); }

namespace {
std::vector<FWxChangeRequest*>& ActiveRequests() {
  static std::vector<FWxChangeRequest*> active;
  return active;
}
}  // namespace

void QzEvents::SetActiveChangeRequest(FWxChangeRequest* request) {
  auto& active = ActiveRequests();
  if (!request) {
    if (!active.empty()) active.pop_back();
  } else if (active.empty() || active.back() != request) {
    active.push_back(request);
  }
  QzControl::Log("events.requests", "active " + std::to_string(active.size()));
}

FWxChangeRequest* QzEvents::GetActiveChangeRequest() {
  return ActiveRequests().empty() ? nullptr : ActiveRequests().back();
}

void QzEvents::OnPreProcessChangeRequest(FWxChangeRequest*) {
  QzControl::Log("events.requests", "pre " + std::to_string(ActiveRequests().size()));
}

void QzEvents::OnPostProcessChangeRequest(FWxChangeRequest*, bool first, bool second, bool third) {
  std::string flags;
  for (bool flag : {first, second, third}) flags += flag ? '1' : '0';
  QzControl::Log("events.requests", "post " + std::to_string(ActiveRequests().size()) + " " + flags);
}
