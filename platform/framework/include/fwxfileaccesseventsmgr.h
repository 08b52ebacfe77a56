// The framework's file-access events manager: here, the switches that hold back document-change
// notifications while the layer runs work that would raise them.
//
// Suppression nests per id (a transaction or document id): each true adds one, each false takes one
// away; an id is suppressed while its count is above 0. Every call is logged to "framework" as
// "<operation> <id in hex> <true|false> -> <count>".
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

class FWxDocChangeContext;
class FWxSceneDoc;
class UFRxDocument;
class _IQzFileAccessEventsSupport;

class FWxFileAccessEventsMgr {
 public:
  FWxFileAccessEventsMgr() = default;
  FWxFileAccessEventsMgr(const FWxFileAccessEventsMgr&) = delete;
  FWxFileAccessEventsMgr& operator=(const FWxFileAccessEventsMgr&) = delete;

  // The application-events document-change notification.
  void SuppressAppDocumentChangeNotifications(ULONG id, bool suppress);
  // The document-events change notification.
  void SuppressDocumentChangeNotifications(ULONG id, bool suppress);

  // Current nesting counts (0 when not suppressed), for the event code that consults them.
  int AppDocumentChangeSuppression(ULONG id) const;
  int DocumentChangeSuppression(ULONG id) const;

  // The change context of the document request running now (the innermost); null outside one.
  FWxDocChangeContext* GetChangeContext() const { return m_contexts.empty() ? nullptr : m_contexts.back(); }
  // The innermost change context of a request running on the document; null outside one (and for
  // a null document). The second argument is reserved (0).
  FWxDocChangeContext* GetDocChangeCtxt(FWxSceneDoc* document, int reserved) const;
  // The same for a document by its representations' view: a request on a scene document of that
  // document (null for none).
  FWxDocChangeContext* GetDocChangeCtxt(const UFRxDocument* document, int reserved) const;

  // Forgets every suppression (the framework application going away).
  void Clear();

  // Documents became dirty without a change of their own (informational): the file-access client
  // hears of them (its slot 5, IsInformational true meanwhile). Logged to "framework" as
  // "OnFileDirtyInformational documents=<n> flags=0x<hex>"; answers the client's handling code,
  // 514 without a client.
  int OnFileDirtyInformational(const std::vector<FWxSceneDoc*>& documents, ULONG flags);
  // A change made a saved document dirty: the client hears of it (not informational), with the
  // document's API object and path. Logged "OnFileDirty <path>" when a client is told; answers as
  // above.
  int OnFileDirty(FWxSceneDoc* document);
  bool IsInformational() const { return m_informational; }
  // The file-access client (SVxApp::SetFileAccessEventsClient); borrowed, null when none.
  _IQzFileAccessEventsSupport* Client() const { return m_client; }
  void SetClient(_IQzFileAccessEventsSupport* client) { m_client = client; }

  // The name a new document gets, and the top-level document being saved (null when none): the
  // document manager sets them for the operation.
  const std::wstring& NewDocumentName() const { return m_newDocumentName; }
  void SetNewDocumentName(std::wstring name) { m_newDocumentName = std::move(name); }
  FWxSceneDoc* SavingDocument() const { return m_saving; }
  // The document the manager is opening now (null outside an open).
  FWxSceneDoc* OpeningDocument() const { return m_opening; }
  void SetOpeningDocument(FWxSceneDoc* document) { m_opening = document; }
  void SetSavingDocument(FWxSceneDoc* document) { m_saving = document; }

  // A document changed in a way no request explains (flags as the application observer makes them).
  // Logged to "framework" as "OnUnpredictedDocumentChange flags=0x<hex>"; answers 514.
  int OnUnpredictedDocumentChange(FWxSceneDoc* document, ULONG flags);

  // Whether file-dirty events are raised (on when made). The setter logs
  // "SetFileDirtyEventsFlag true|false" to "framework".
  bool GetFileDirtyEventsFlag() const { return m_fileDirtyEvents; }
  void SetFileDirtyEventsFlag(bool on);

 private:
  friend class FWxDocChangeContext;
  std::vector<FWxDocChangeContext*> m_contexts;
  std::map<ULONG, int> m_app;
  std::map<ULONG, int> m_document;
  bool m_fileDirtyEvents = true;
  std::wstring m_newDocumentName;
  FWxSceneDoc* m_saving = nullptr;
  FWxSceneDoc* m_opening = nullptr;
  _IQzFileAccessEventsSupport* m_client = nullptr;
  bool m_informational = false;
};

// The process's manager, never null. The framework application's GetFileAccessEventsMgr is meant to
// hand out this one.
FWxFileAccessEventsMgr* GetFileAccessEventsMgr();
