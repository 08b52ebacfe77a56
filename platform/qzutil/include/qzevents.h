// QzEvents: the registry of event sources (connection-point containers) of the automation layer,
// the active framework request, and the open-document event marker.
//
// Containers join the registry (some at construction, some when they first have events pending)
// and every container leaves it when destroyed; members are kept in join order. Once the
// outermost framework request has ended (OnPostProcessChangeRequest with no other request
// active), every member's FlushPendingEvents(committed) runs, in join order over a snapshot (one
// that left meanwhile is skipped), committed telling whether that request committed. The call
// goes through the flush handler the automation library registers (this library does not know the
// containers' class). Logged to "events.registry":
//   "join <container> <flag1> <flag2>", "leave <container> <flag1> <flag2>" (flags as 0 or 1),
//   "flush <container> <committed 0|1>".
#pragma once

#include <cstddef>

class FWxChangeRequest;
class XConnectionPointContainerImplBase;

class QzEvents {
 public:
  // join true adds the container at the end (a container already present keeps its place and
  // takes the new flags); false removes it.
  static void RegisterEventImpl(XConnectionPointContainerImplBase* container, bool join, bool flag1, bool flag2);

  static bool IsRegistered(const XConnectionPointContainerImplBase* container);
  // The flags a registered container joined with; false when it is not registered.
  static bool RegisteredFlags(const XConnectionPointContainerImplBase* container, bool& flag1, bool& flag2);
  static std::size_t RegisteredCount();

  // What a flush calls on each member; the automation library registers it at load (null: none).
  using FlushHandler = void (*)(XConnectionPointContainerImplBase* container, bool committed);
  static void SetFlushHandler(FlushHandler handler);
  // Flushes every member now (the post-request step; tests call it directly).
  static void FlushPendingEvents(bool committed);

  // The framework request being processed (requests nest). A request makes itself active as it
  // starts (setting the one already active changes nothing) and null ends the active one as it
  // ends, which makes the request active before it active again. The pre-request call changes
  // nothing. Logged to "events.requests" as "active <n>", "pre <n>" and "post <n> <abc>",
  // n the nesting depth afterwards, abc the three flags as 0 or 1.
  static void SetActiveChangeRequest(FWxChangeRequest* request);
  static FWxChangeRequest* GetActiveChangeRequest();
  static void OnPreProcessChangeRequest(FWxChangeRequest* request);
  // The framework tells how the ending request went, just before its post-process call.
  static void SetRequestOutcome(FWxChangeRequest* request, bool committed);
  // The post-process call of an ending request: when no request but this one is active, the
  // registry's flush with the outcome the framework gave (not committed when it gave none).
  static void OnPostProcessChangeRequest(FWxChangeRequest* request, bool first = false, bool second = false,
                                         bool third = false);
};

// A scope marking an open-document event under way with its timing (4097, 4098, 4099). Markers
// nest; the innermost one's timing and the depth are readable. Logged to "events.marker" as
// "open <timing> <depth>" and "close <timing> <depth>" (depth with the marker counted).
class OpenDocumentEventMarker {
 public:
  explicit OpenDocumentEventMarker(long timing);
  ~OpenDocumentEventMarker();
  OpenDocumentEventMarker(const OpenDocumentEventMarker&) = delete;
  OpenDocumentEventMarker& operator=(const OpenDocumentEventMarker&) = delete;

  // The innermost marker's timing; 0 when none is open.
  static long CurrentTiming();
  static int Depth();

 private:
  long m_timing;
  OpenDocumentEventMarker* m_outer;
};
