// The framework's application object: one per process, absent until the host makes it.
#pragma once

#include <windows.h>

#include <memory>

#include <utxresult.h>

class _IQzPandeliPvtFactory;
class FWxOpenFileOptions;
class FWxSceneDoc;
class SVxNoTxnRequest;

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

  // Server mode: makes the application object (or takes the existing one), creates the API server
  // class through COM and keeps that private factory until TerminateServer. Null on failure, with
  // nothing made; fault point "SVxApp::InitializeAsServer". Logged to "framework".
  static SVxApp* InitializeAsServer();
  // Releases the kept factory and destroys the application object. Logged to "framework".
  static void TerminateServer();
  // The factory kept in server mode (not referenced for the caller); null otherwise.
  _IQzPandeliPvtFactory* GetPvtFactory() const { return m_pvtFactory; }

  SVxApp(const SVxApp&) = delete;
  SVxApp& operator=(const SVxApp&) = delete;

  // Runs the request's _Execute outside any transaction (document may be null); logged to
  // "framework" as "ProcessNoTxnRequest <name>"; fault point "SVxApp::ProcessNoTxnRequest" (the
  // request does not run, the armed code is the result). Needs no application object.
  static UTxResult ProcessNoTxnRequest(SVxNoTxnRequest& request, FWxSceneDoc* document);

  // The options the next open honours; empty for none.
  std::shared_ptr<FWxOpenFileOptions> GetCurrentFileOptions() const { return m_currentFileOptions; }
  void SetCurrentFileOptions(std::shared_ptr<FWxOpenFileOptions> options) { m_currentFileOptions = std::move(options); }

  // The transaction that blocks every document transaction start while it is open.
  ULONG GetGlobalTransactionId() const { return m_globalTransactionId; }
  // Logged to "framework" as "SetGlobalTransactionId <id in hex>".
  void SetGlobalTransactionId(ULONG id);

 private:
  SVxApp();
  ~SVxApp();

  ULONG m_globalTransactionId = kNoGlobalTransaction;
  _IQzPandeliPvtFactory* m_pvtFactory = nullptr;
  std::shared_ptr<FWxOpenFileOptions> m_currentFileOptions;
};
