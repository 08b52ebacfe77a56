// Framework document services: the active document, documents by database, and the switch that
// lets the framework close documents nothing refers to.
#pragma once

#include <string>

class FWxSceneDoc;
class RSeDatabase;

class SVxDocUtil {
 public:
  // The active document; null when none is (a document is never active after it is destroyed).
  static FWxSceneDoc* GetActiveDocument();
  // Makes a live document the active one (null: none). False, and no change, for a document that
  // does not exist.
  static bool SetActiveDocument(FWxSceneDoc* document);

  // The document whose edit object is the application's: the one an in-place edit entered while it
  // lives, else the active document; null for none.
  static FWxSceneDoc* GetActiveEditingDocument();
  // An in-place edit of a document inside the active one (a framework operation tests call): the
  // document becomes the editing document until the edit ends or it is destroyed. Entering and
  // leaving raise the edit-object change 0x630 about the document edited from then on (the entered
  // one; the active one on leaving), before and after; an observer's veto of the before raises the
  // abort and changes nothing. False, and no change, for a document that does not exist or a
  // vetoed change. Entering the document already entered, or leaving without an in-place edit,
  // raises nothing. Logged to "framework". Defined with the edit objects (platform/modelobjects),
  // beside the event they raise.
  static bool EnterInPlaceEdit(FWxSceneDoc* document);
  static bool ExitInPlaceEdit();
  // The in-place edit's document (null: none), and its setter, which the edit alone calls (a
  // document that does not exist is ignored).
  static FWxSceneDoc* GetInPlaceEditDocument();
  static void SetInPlaceEditDocument(FWxSceneDoc* document);
  // Whether the document exists (not yet destroyed).
  static bool IsLiveDocument(const FWxSceneDoc* document);
  // The document that edits happen in for a document: the in-place edit's document while the
  // document is the active one and an in-place edit lives, else the document itself; null for null.
  static FWxSceneDoc* GetEditingDocument(FWxSceneDoc* document);

  // The template path the document manager announces before it opens a new document's template or
  // a file (empty when none); the manager sets it for the operation.
  static const std::wstring& GetPreOpenNotifyPathName();
  static void SetPreOpenNotifyPathName(std::wstring path);
  // A path as the user is shown it: the Windows separators; the document and the flag are not used.
  static std::wstring GetUserFriendlyFilePath(const FWxSceneDoc* document, const std::wstring& path, bool full);
  // A document whose representation is gone for the API (its activation failed).
  static bool IsAbandonedSceneDoc(const FWxSceneDoc* document);

  // The scene document whose database this is; null for none.
  static FWxSceneDoc* DocumentOf(const RSeDatabase* database);

  // Closes every open document through the document manager (nothing when none runs). Logged to
  // "lifecycle" as "SVxDocUtil::CloseAllDocuments application=<set|none>", telling whether a
  // process-wide Application was registered while the documents closed.
  static void CloseAllDocuments();

  // On at start. Each change is logged to "framework".
  static bool IsCloseUnreferencedDocumentsEnabled();
  static void EnableCloseUnreferencedDocuments();
  static void DisableCloseUnreferencedDocuments();
};
