// The framework's application object: one per process, absent until the host makes it.
#pragma once

#include <windows.h>

class SVxApp {
 public:
  // The global transaction id while no global transaction is open.
  static constexpr ULONG kNoGlobalTransaction = 0xFFFFFFFC;

  // The application object; null while none exists.
  static SVxApp* Get();
  // Makes the application object (the host's start-up, or a test fixture); null when one exists.
  static SVxApp* Create();
  // Destroys it; Get() is null afterwards. Nothing happens when none exists.
  static void Destroy();

  SVxApp(const SVxApp&) = delete;
  SVxApp& operator=(const SVxApp&) = delete;

  // The transaction that blocks every document transaction start while it is open.
  ULONG GetGlobalTransactionId() const { return m_globalTransactionId; }
  // Logged to "framework" as "SetGlobalTransactionId <id in hex>".
  void SetGlobalTransactionId(ULONG id);

 private:
  SVxApp();
  ~SVxApp();

  ULONG m_globalTransactionId = kNoGlobalTransaction;
};
