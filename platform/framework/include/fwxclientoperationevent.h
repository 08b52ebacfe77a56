// The framework's client-operation handlers: parts of the application that want to hear when an
// add-in announces an operation of its own. Handlers register for as long as they listen; the
// registry holds no ownership.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <map>
#include <string>

class FWxClientOperationEventHandler {
 public:
  virtual ~FWxClientOperationEventHandler() = default;
  // The map's VARIANTs belong to the caller for the call's length.
  virtual void OnClientOperation(const wchar_t* clientId, const wchar_t* operation,
                                 const std::map<std::wstring, VARIANT>& context) = 0;
};

class FWxClientOperationEvent {
 public:
  // A handler is called once per notification however often it registered.
  static void RegisterEventHandler(FWxClientOperationEventHandler* handler);
  static void UnregisterEventHandler(FWxClientOperationEventHandler* handler);
  // Calls every registered handler in registration order (a handler that unregisters another
  // during the call keeps it from being called). Logged to "framework" as
  // "ClientOperation <id> <operation> entries=<n> handlers=<n>".
  static void NotifyAllEventHandlers(const wchar_t* clientId, const wchar_t* operation,
                                     const std::map<std::wstring, VARIANT>& context);
};
