// CQzVBADocumentHelper: made on the stack by an application-event handler around one scene
// document, it registers the document's VBA user-function evaluator and runs the document's auto
// macros. The document pointer is dropped with the helper; it owns nothing.
//
// documentLost tells the caller that a macro closed its own document: after that the caller
// touches neither the framework document nor its database again. Each caller clears its flag
// before the call; the early returns (read-only host, macros not enabled, no document) leave it
// untouched; a null flag is allowed and never written.
//
// Document macros run only where "TalmarisEnableAutoMacros" is "1" and "TalmarisDisableAutoMacros"
// is not defined (each read once per process), never in a read-only host. A macro is every
// procedure of a standard or document module whose name contains the macro's name, letter case
// ignored; after each one the document is probed (Document.ModelObjects), and a document gone
// ends the run with documentLost set.
#pragma once

#include <windows.h>

class FWxSceneDoc;

class CQzVBADocumentHelper {
 public:
  explicit CQzVBADocumentHelper(FWxSceneDoc* document) : m_document(document) {}
  ~CQzVBADocumentHelper() { m_document = nullptr; }
  CQzVBADocumentHelper(const CQzVBADocumentHelper&) = delete;
  CQzVBADocumentHelper& operator=(const CQzVBADocumentHelper&) = delete;

  FWxSceneDoc* SceneDocument() const { return m_document; }

  // Gives a part or assembly its evaluator once; nothing without a function manager.
  void RegisterDocumentFunctionEvaluator();
  // Runs every procedure of the document's modules whose name contains the macro's name.
  HRESULT RunAutoMacro(const wchar_t* macroName, bool* documentLost);
  HRESULT RunAutoOpen(bool* documentLost) { return RunAutoMacro(L"AutoOpen", documentLost); }
  HRESULT RunAutoNew(bool* documentLost) { return RunAutoMacro(L"AutoNew", documentLost); }
  HRESULT RunAutoSave(bool* documentLost) { return RunAutoMacro(L"AutoSave", documentLost); }
  HRESULT RunAutoClose(bool* documentLost) { return RunAutoMacro(L"AutoClose", documentLost); }
  HRESULT RunAutoEdit(bool* documentLost) { return RunAutoMacro(L"AutoEdit", documentLost); }

 private:
  FWxSceneDoc* m_document;
};
