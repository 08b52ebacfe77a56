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
  // document becomes the editing document until the edit ends or it is destroyed. False, and no
  // change, for a document that does not exist. Logged to "framework".
  static bool EnterInPlaceEdit(FWxSceneDoc* document);
  static void ExitInPlaceEdit();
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
