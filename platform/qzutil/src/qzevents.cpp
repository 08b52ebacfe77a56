/*
 * Keeps three kinds of process-wide state without locks: a list of registered event containers, a
 * stack of active change requests with their outcomes, and a chain of nested document event
 * markers. A request's outcome is recorded first; post-processing then consumes it and, when no
 * outer request remains, passes it to the flush. The flush calls one installed handler for each
 * container that is still registered.
 */
#include "qzevents.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qzcontrol.h"

namespace {

// Holds a bare pointer with no reference, so a container has to leave before it is destroyed or
// the flush hands out a dangling pointer.
struct Member {
  const XConnectionPointContainerImplBase* container;
  bool flag1;
  bool flag2;
  uint64_t serial;  // tells a member from a later one at the same address
};

// Every call arrives on the application's main thread.
std::vector<Member>& Members() {
  static std::vector<Member> members;
  return members;
}

uint64_t g_nextSerial = 1;
QzEvents::FlushHandler g_flush = nullptr;

std::vector<Member>::iterator Find(const XConnectionPointContainerImplBase* container) {
  return std::find_if(Members().begin(), Members().end(), [&](const Member& m) { return m.container == container; });
}

}  // namespace

void QzEvents::RegisterEventImpl(XConnectionPointContainerImplBase* container, bool join, bool flag1, bool flag2) {
  char record[64];
  std::snprintf(record, sizeof record, "%s %p %d %d", join ? "join" : "leave", static_cast<const void*>(container),
                flag1 ? 1 : 0, flag2 ? 1 : 0);
  QzControl::Log("events.registry", record);
  // A null container is logged but never stored.
  if (!container) return;
  auto it = Find(container);
  if (join) {
    // Joining twice only updates the flags; position and serial stay, so a flush in progress still
    // recognises the member.
    if (it != Members().end()) {
      it->flag1 = flag1;
      it->flag2 = flag2;
    } else {
      Members().push_back({container, flag1, flag2, g_nextSerial++});
    }
  } else if (it != Members().end()) {
    Members().erase(it);
  }
}

bool QzEvents::IsRegistered(const XConnectionPointContainerImplBase* container) {
  return Find(container) != Members().end();
}

bool QzEvents::RegisteredFlags(const XConnectionPointContainerImplBase* container, bool& flag1, bool& flag2) {
  auto it = Find(container);
  if (it == Members().end()) return false;
  flag1 = it->flag1;
  flag2 = it->flag2;
  return true;
}

std::size_t QzEvents::RegisteredCount() { return Members().size(); }

void QzEvents::SetFlushHandler(FlushHandler handler) { g_flush = handler; }

void QzEvents::FlushPendingEvents(bool committed) {
  // The handler may make containers join or leave, which would invalidate iterators into the live
  // list, so the loop walks a copy.
  const std::vector<Member> snapshot = Members();
  for (const Member& member : snapshot) {
    auto it = Find(member.container);
    // Skips members that left during this flush. If serial 3 leaves and its address joins again as
    // serial 7, the lookup succeeds but 7 != 3, so the newcomer is not flushed.
    if (it == Members().end() || it->serial != member.serial) continue;
    char record[64];
    std::snprintf(record, sizeof record, "flush %p %d", static_cast<const void*>(member.container), committed ? 1 : 0);
    QzControl::Log("events.registry", record);
    if (g_flush) g_flush(const_cast<XConnectionPointContainerImplBase*>(member.container), committed);
  }
}

namespace {
std::vector<FWxChangeRequest*>& ActiveRequests() {
  static std::vector<FWxChangeRequest*> active;
  return active;
}
std::map<const FWxChangeRequest*, bool>& Outcomes() {
  static std::map<const FWxChangeRequest*, bool> outcomes;
  return outcomes;
}
}  // namespace

void QzEvents::SetActiveChangeRequest(FWxChangeRequest* request) {
  auto& active = ActiveRequests();
  if (!request) {
    // Null ends the innermost request; with an empty stack it does nothing.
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

void QzEvents::SetRequestOutcome(FWxChangeRequest* request, bool committed) { Outcomes()[request] = committed; }

void QzEvents::OnPostProcessChangeRequest(FWxChangeRequest* request, bool first, bool second, bool third) {
  std::string flags;
  for (bool flag : {first, second, third}) flags += flag ? '1' : '0';
  const auto& active = ActiveRequests();
  QzControl::Log("events.requests", "post " + std::to_string(active.size()) + " " + flags);
  // A request with no recorded outcome is flushed as not committed.
  bool committed = false;
  auto outcome = Outcomes().find(request);
  if (outcome != Outcomes().end()) {
    committed = outcome->second;
    // Erased so that a later request at the same address does not inherit this outcome.
    Outcomes().erase(outcome);
  }
  // The ending request may still be the active one; any other active request is an outer one.
  const bool outermost = active.empty() || (active.size() == 1 && active.back() == request);
  // With A and B active, the end of B finds two entries and flushes nothing; once only A is left,
  // the end of A flushes with A's outcome.
  if (outermost) FlushPendingEvents(committed);
}

namespace {
OpenDocumentEventMarker* g_innermostMarker = nullptr;
int g_markerDepth = 0;

void LogMarker(const char* what, long timing) {
  QzControl::Log("events.marker", std::string(what) + " " + std::to_string(timing) + " " + std::to_string(g_markerDepth));
}
}  // namespace

OpenDocumentEventMarker::OpenDocumentEventMarker(long timing) : m_timing(timing), m_outer(g_innermostMarker) {
  g_innermostMarker = this;
  ++g_markerDepth;
  LogMarker("open", timing);
}

OpenDocumentEventMarker::~OpenDocumentEventMarker() {
  // Logged before the decrement, so open and close of one marker show the same depth, 2 for a
  // marker inside another.
  LogMarker("close", m_timing);
  --g_markerDepth;
  // Restoring the outer marker is right only if markers are destroyed in reverse order of
  // construction, as scoped locals are.
  g_innermostMarker = m_outer;
}

// The result 0 can mean either no open marker or a marker opened with timing 0; Depth() tells them
// apart.
long OpenDocumentEventMarker::CurrentTiming() { return g_innermostMarker ? g_innermostMarker->m_timing : 0; }
int OpenDocumentEventMarker::Depth() { return g_markerDepth; }
