// The framework's application object: one per process, absent until the host makes it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <map>
#include <memory>
#include <string>

#include <utxresult.h>

#include "fwxfileaccesseventsmgr.h"
#include "rsenotifier.h"

class _IQzPandeliPvtFactory;
class FWxOpenFileOptions;
class FWxChangeRequest;
class FWxNoTxnRequest;
class FWxSceneDoc;

// The subject of every framework application-level notification (RSeNotifier, set index 30).
class _IQzFileAccessEventsSupport;

class SVxApp : public RSeSubject {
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

  // The application request routine: runs the request outside any transaction (document may be
  // null): the registered private factory's OnPreProcessChangeRequest; ValidateInputs, _PreExecute,
  // _Execute, _PostExecute; on success, when transcripting is on and not suspended, Script; then
  // the factory's OnPostProcessChangeRequest with FWxPostProcessFlags (as for a document request). Started while another request runs, it runs nested when the outer
  // request's RespectInnerRequest allows it and is refused otherwise. 0 on success. Logged to
  // "framework" as "ProcessNoTxnRequest <name>"; fault point "SVxApp::ProcessNoTxnRequest" (the
  // request does not run, the armed code is the result). Needs no application object.
  static UTxResult ProcessNoTxnRequest(FWxNoTxnRequest& request, FWxSceneDoc* document);

  // Requests running now, outermost first (both routines). A request leaves the count before its
  // post-process notification (the private factory's position 27) runs.
  static size_t RequestDepth();
  static bool IsRequestActive() { return RequestDepth() != 0; }
  // The innermost request running now; null outside one.
  static FWxChangeRequest* GetExecutingRequest();

  // Switches: transcripting (each successful request writes its record), replaying a transcript,
  // delaying view updates, suppressing transcript error reports. All off when made.
  bool TranscriptingOn() const { return m_transcripting; }
  // Switching it off closes the transcript file (FWxTranscriptMgr::CloseFile).
  void SetTranscriptingOn(bool on);
  bool IsReplayingTranscript() const { return m_replaying; }
  void SetReplayingTranscriptOn(bool on) { m_replaying = on; }
  bool DelayUpdate() const { return m_delayUpdate; }
  void SetDelayUpdate(bool delay) { m_delayUpdate = delay; }
  bool SuppressTranscriptErrors() const { return m_suppressTranscriptErrors; }
  void SetSuppressTranscriptErrors(bool suppress) { m_suppressTranscriptErrors = suppress; }

  // While the document manager opens the template of a new document; the second while that
  // template is not a file of the database's own formats. Off when made.
  bool IsOpeningTemplate() const { return m_openingTemplate; }
  void SetOpeningTemplate(bool on) { m_openingTemplate = on; }
  bool IsOpeningFromNonRSeSource() const { return m_openingFromNonRSeSource; }
  void SetOpeningFromNonRSeSource(bool on) { m_openingFromNonRSeSource = on; }

  // Switches of opening, styles and library documents, all off when made; each setter logs
  // "<setter> true|false" to "framework".
  bool ForceMigrationOnOpen() const { return m_forceMigrationOnOpen; }
  void SetForceMigrationOnOpen(bool on);
  bool HarvestStylesOnOpen() const { return m_harvestStylesOnOpen; }
  void SetHarvestStylesOnOpen(bool on);
  bool PurgeStylesOnOpen() const { return m_purgeStylesOnOpen; }
  void SetPurgeStylesOnOpen(bool on);
  bool GetLibraryDocumentModifiable() const { return m_libraryDocumentModifiable; }
  void SetLibraryDocumentModifiable(bool on);

  // Custom settings are files of the framework's own settings format (svxappmigration.cpp): the
  // first line "# talmaris settings <kind>", then "name=value" lines. Can: the file is one of
  // that kind. Migrate: its settings become the application's (MigratedSettings), true on success.
  // Both logged to "framework".
  bool CanMigrateCustomSettings(int kind, const std::wstring& path) const;
  bool MigrateCustomSettings(int kind, const std::wstring& path);
  const std::map<std::wstring, std::wstring>& MigratedSettings() const { return m_migratedSettings; }
  // A styles library (a text file, one style name a line) copied beside itself as
  // "<name>.migrated<ext>": the copy's path and the number of styles it holds. A null or unreadable
  // library leaves the path null and the count 0. Logged to "framework".
  void MigrateStylesLibrary(const wchar_t* libraryPath, BSTR* migratedPath, LONG* migratedCount);

  // The framework's add-ins (fwxaddins.h): a new enumerator over the registered list, answering
  // ApplicationAddIns and IEnumUnknown, one reference. Fault point "SVxApp::GetAppAddIns".
  HRESULT GetAppAddIns(IUnknown** enumerator);
  // The process's file-access events manager; works without an application object.
  static FWxFileAccessEventsMgr* GetFileAccessEventsMgr() { return ::GetFileAccessEventsMgr(); }
  // The file-access client the manager reports dirty files to (borrowed; null: none). The manager
  // is the process's one, so this works without an application object too.
  static void SetFileAccessEventsClient(SVxApp* app, _IQzFileAccessEventsSupport* client);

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
  bool m_openingTemplate = false;
  bool m_openingFromNonRSeSource = false;
  bool m_forceMigrationOnOpen = false;
  bool m_harvestStylesOnOpen = false;
  bool m_purgeStylesOnOpen = false;
  bool m_libraryDocumentModifiable = false;
  std::map<std::wstring, std::wstring> m_migratedSettings;
  bool m_transcripting = false;
  bool m_replaying = false;
  bool m_delayUpdate = false;
  bool m_suppressTranscriptErrors = false;
  _IQzPandeliPvtFactory* m_pvtFactory = nullptr;
  std::shared_ptr<FWxOpenFileOptions> m_currentFileOptions;
};
