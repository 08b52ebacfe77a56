// QzEvents: the registry of event sources (connection-point containers) of the automation layer.
// Containers join it (some at construction) and every container leaves it when destroyed. What the
// registry does with its members comes with the events subsystem; for now it holds the set of
// joined containers with the two flags each joined with, and logs every call to "events.registry":
//   "join <container> <flag1> <flag2>" or "leave <container> <flag1> <flag2>" (flags as 0 or 1).
#pragma once

#include <cstddef>

class FWxChangeRequest;
class XConnectionPointContainerImplBase;

class QzEvents {
 public:
  // join true adds the container (a container already present takes the new flags); false removes it.
  static void RegisterEventImpl(XConnectionPointContainerImplBase* container, bool join, bool flag1, bool flag2);

  static bool IsRegistered(const XConnectionPointContainerImplBase* container);
  // The flags a registered container joined with; false when it is not registered.
  static bool RegisteredFlags(const XConnectionPointContainerImplBase* container, bool& flag1, bool& flag2);
  static std::size_t RegisteredCount();

  // The framework request being processed (requests nest). A request makes itself active as it
  // starts (setting the one already active changes nothing) and null ends the active one as it
  // ends, which makes the request active before it active again. The pre- and post-request calls
  // change nothing. Logged to "events.requests" as "active <n>", "pre <n>" and "post <n> <abc>",
  // n the nesting depth afterwards, abc the three flags as 0 or 1.
  static void SetActiveChangeRequest(FWxChangeRequest* request);
  static FWxChangeRequest* GetActiveChangeRequest();
  static void OnPreProcessChangeRequest(FWxChangeRequest* request);
  static void OnPostProcessChangeRequest(FWxChangeRequest* request, bool first = false, bool second = false,
                                         bool third = false);
};
