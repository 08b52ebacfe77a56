/*
 * Keeps a list of handlers and passes each client operation to them in the order they registered.
 * The list holds plain pointers and owns nothing, so a handler must unregister before it is
 * destroyed.
 */
#include "fwxclientoperationevent.h"

#include <algorithm>
#include <string>
#include <vector>

#include "qzcontrol.h"
#include "qztext.h"

namespace {

std::vector<FWxClientOperationEventHandler*>& Handlers() {
  static std::vector<FWxClientOperationEventHandler*> handlers;
  return handlers;
}

}  // namespace

void FWxClientOperationEvent::RegisterEventHandler(FWxClientOperationEventHandler* handler) {
  auto& handlers = Handlers();
  // Null and repeated registrations are ignored, so a handler is called once per operation and a
  // single unregister removes it.
  if (handler && std::find(handlers.begin(), handlers.end(), handler) == handlers.end()) handlers.push_back(handler);
}

void FWxClientOperationEvent::UnregisterEventHandler(FWxClientOperationEventHandler* handler) {
  auto& handlers = Handlers();
  handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
}

void FWxClientOperationEvent::NotifyAllEventHandlers(const wchar_t* clientId, const wchar_t* operation,
                                                     const std::map<std::wstring, VARIANT>& context) {
  // Handlers may register or unregister during the round, which would upset a loop over the live
  // list.
  const std::vector<FWxClientOperationEventHandler*> snapshot = Handlers();
  if (QzControl::Logging()) {
    QzControl::Log("framework", "ClientOperation " + QzText::ToUtf8(clientId ? clientId : L"") + " " +
                                    QzText::ToUtf8(operation ? operation : L"") +
                                    " entries=" + std::to_string(context.size()) +
                                    " handlers=" + std::to_string(snapshot.size()));
  }
  for (FWxClientOperationEventHandler* handler : snapshot) {
    const auto& now = Handlers();
    // Skips a handler that an earlier one removed, as it may already be gone. If A removes B and
    // adds C, B is not called and C waits for the next operation.
    if (std::find(now.begin(), now.end(), handler) == now.end()) continue;
    handler->OnClientOperation(clientId, operation, context);
  }
}
