// The framework's document manager: the four document templates and the documents it opens,
// creates, saves and closes. It exists while the framework runs as a server.
//
// Each new scene document is attached to its API document object through the private factory the
// framework keeps (position 7 with true) before anyone sees it; each closing one is detached (false)
// before it goes. Opening and closing are logged to "framework" as "open <path>" / "close <path>".
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "fwxdociterator.h"

class FWxSceneDoc;
class UFRxRep;

class FWxDocManager {
 public:
  // Made by SVxApp::InitializeAsServer, destroyed by TerminateServer (closing what is open).
  static void StartServer();
  static void StopServer();

  FWxDocManager();
  ~FWxDocManager();
  FWxDocManager(const FWxDocManager&) = delete;
  FWxDocManager& operator=(const FWxDocManager&) = delete;

  // The template of a name ("Part", "Assembly", "Drawing", "Presentation", letter case ignored) or,
  // when byPath, of a path's extension. With openDocument, also the open document of that path
  // (null when none). Null when no template fits.
  FWxDocTemplate* FindDocTemplate(const std::wstring& nameOrPath, bool byPath, FWxSceneDoc** openDocument = nullptr);
  FWxDocTemplate* GetTemplateForType(int documentType);
  const std::vector<std::unique_ptr<FWxDocTemplate>>& Templates() const { return m_templates; }

  // Opens a document file (S_OK with the document, the manager keeps it); an open document of the
  // same path is handed out again. A file that cannot be read, or an attachment that fails, gives
  // its failure with nothing left open. A file saved by a newer release opens only inside
  // FWxOpenFutureCADSupport::FWxAllowFutureFiles and within the releases it supports, else
  // ERROR_BAD_FORMAT (as an HRESULT).
  //
  // The name may carry a model state ("/d/frame.zaf<Large>"): the file opens in that model state,
  // which it must list (letter case ignored) or the open fails with E_INVALIDARG and nothing open.
  // Without one, a part or assembly option's model state applies. The document records a copy of
  // the application's current file options. No view is made.
  //
  // The open raises 0x603 before (no document) and after (the document, or none when it failed)
  // for the document asked for, not for those it brings in, with the pre-open path, the open's
  // top-level file (FWxFileOpenTopDoc), an open context and, for the after, the file-access events
  // manager's opening document set meanwhile. A document handed out again raises nothing.
  HRESULT OpenDocument(const std::wstring& path, FWxSceneDoc** document);
  // A new document from a template file (empty: the template's default file in the project
  // template folder, FWxFilePreferences::templateDir); its content is the file's, its identity
  // new, and it has no file. Visible documents get a view. No file: E_FAIL and no document.
  // Raises 0x602 before (no document; the template as the pre-open path, the new name as the
  // file-access events manager's) and after with the document (aborted when none was made).
  HRESULT CreateDocumentForAPI(FWxDocTemplate* documentTemplate, const std::wstring& templateFile, bool visible,
                               FWxSceneDoc** document);
  // The default template name of a template class (and of the sub-type classes it knows); empty
  // for a class id it does not know.
  std::wstring GetDefaultTemplateNameFromTemplateFile(const GUID& classId, FWxDocTemplate* documentTemplate) const;
  // The template of a class id; null for none.
  FWxDocTemplate* GetTemplateByClassId(const GUID& classId) const;

  // The template class ids and the one sub-type class this manager knows (sheet-metal parts).
  static const GUID kPartTemplate, kAssemblyTemplate, kDrawingTemplate, kPresentationTemplate, kSheetMetalSubType;

  // The interactive open: the same with a view on the document. A damaged file throws UTxException
  // (kUnreadableDocument), another format, version or type, or a file no template takes
  // kRefusedFormat; nothing is left open then.
  HRESULT OpenDocumentInteractive(const std::wstring& path, FWxSceneDoc** document);
  // A new, unsaved document of a type (1, 2, 4, 8).
  HRESULT NewDocument(int documentType, FWxSceneDoc** document);
  // Writes the document to path (its file from then on; save kind 3, a save copy as, leaves the
  // document on its own file). Raises the save's application events (0x606 before and after with
  // the kind, the document the file-access events manager's saving document meanwhile); a veto of
  // the before (E_ABORT) or a failed write raises 0x607 and leaves the file as it was. Inside them
  // the document's own save event (0 before and after): a cancelled before writes nothing (E_ABORT);
  // a save that does not happen raises the aborted save (1).
  HRESULT SaveDocument(FWxSceneDoc* document, const std::wstring& path, int saveKind = 0);
  // Detaches and destroys one document; E_INVALIDARG for one the manager does not hold. Raises
  // 0x604 before (a veto: the after aborted, E_ABORT, the document stays) and after, while the
  // document is still attached; between them the document's own close event (2 before and after).
  HRESULT CloseDocument(FWxSceneDoc* document);
  // Every document, newest first, inside UFRxMultiDocCloserAllDbs; vetoed ones stay.
  void CloseAllDocuments();
  // The API's closing (Documents.CloseAll): all documents, or only those nothing references (no
  // view, no API reference, no open document referring to it). While UFRxCloseDocsOnlyInThisTxn
  // is enabled, documents opened before its transaction are spared. The unreferenced closing is
  // also UFRx::CloseUnreferencedDocuments while the manager runs.
  void CloseDocumentsForApi(bool unreferencedOnly);
  std::vector<FWxSceneDoc*> OpenDocuments() const;
  // The number of OpenDocuments.
  int GetOpenDocumentCount() const;

  // New documents are titled by their template and a number counted per template from 1 ("Part1",
  // "Part2", "Assembly1"); the reset starts every count again.
  void ResetUntitledDocCount();

 private:
  HRESULT Attach(FWxSceneDoc* document, bool attach);
  // The operations without their application events.
  HRESULT OpenFile(const std::wstring& name, FWxSceneDoc** document);
  HRESULT CreateFromTemplate(FWxDocTemplate* documentTemplate, const std::wstring& file, bool visible,
                             FWxSceneDoc** document);
  HRESULT WriteDocument(FWxSceneDoc* document, const std::wstring& path, bool copy);
  // A sheet-metal part's deferred flat-pattern update into its database, as it opens or is made
  // from a template.
  static void LoadDeferFPUpdate(FWxSceneDoc* document);
  HRESULT Destroy(FWxSceneDoc* document);
  std::wstring PeekUntitledName(const FWxDocTemplate& documentTemplate) const;
  // An assembly's path, write time and referenced-document count go to the scene cache.
  void RecordInCache(FWxSceneDoc* document);

  // The next untitled name of a template's documents.
  std::wstring NextUntitledName(const FWxDocTemplate& documentTemplate);

  std::vector<std::unique_ptr<FWxDocTemplate>> m_templates;
  std::vector<FWxSceneDoc*> m_documents;
  std::vector<std::pair<const FWxDocTemplate*, int>> m_untitled;
  // The transaction open when each document came in (RSeTxnMgr's current one).
  std::vector<std::pair<const FWxSceneDoc*, ULONG>> m_openedInTxn;
  void Track(FWxSceneDoc* document);
};
