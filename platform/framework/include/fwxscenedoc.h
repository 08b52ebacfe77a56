// The framework's scene document: one open document, over its object database.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <memory>
#include <string>
#include <vector>

#include "fwxopenfileoptions.h"
#include "rsenotifier.h"
#include "rseref.h"
#include "utxresult.h"

class BRxDocManager;
class BRxEntry;
class FBxLocalStylesManager;
class FBxPathedObject;
class FWxDesignViewManager;
class RDxUnitManager;
class FWxChangeRequest;
class FWxSelectionSet;
class FWxSelectionSetMgr;
class RSeDatabase;
class RSeSegment;
class UFRxRep;
struct _VBProject;

// The document is the subject of its own document events (FWxDocEvent); its observers are let go
// first when it is destroyed.
class FWxSceneDoc : public RSeSubject {
 public:
  // A document over a new database of its own. SVxDocUtil::DocumentOf finds it from then on,
  // until the document gives the database up.
  FWxSceneDoc();
  // The same over a representation, which the document keeps with one reference.
  explicit FWxSceneDoc(UFRxRep* rep);
  virtual ~FWxSceneDoc();
  FWxSceneDoc(const FWxSceneDoc&) = delete;
  FWxSceneDoc& operator=(const FWxSceneDoc&) = delete;

  // Null once the document gave its database up.
  RSeDatabase* GetRSeDb() const { return m_database.get(); }
  // The end of a close that goes ahead, before its after-event: the database goes (its observers
  // let go, its transactions forgotten) while the document lives on until it is destroyed. A
  // document without its database is unmodified, has no edit object and runs no request.
  void ReleaseDatabase();
  BRxDocManager* GetBRxDocManager() const { return m_browser.get(); }
  // The browser's arrangements changed (a pane added, deleted or made the default): true marks
  // the document modified. Logged to "framework".
  void SetBrowserArrangementsChanged(bool changed);
  // Where the document's browser objects live: its database's segment.
  RSeSegment* GetBrowserSegment() const;
  // The browser entry that shows a model object: the first of the browser manager's entries whose
  // model reference is that one; null for none (or a null reference).
  virtual BRxEntry* GetBrowserEntryOf(const RSeFatTransactedRefBase& object) const;
  // The database object that owns the client entries of the document's browser: its database.
  RSeDatabase* GetClientEntryOwner() const { return m_database.get(); }

  // The document's local styles manager (its styles' and scene options' keeper), by reference:
  // empty for a drawing, once the database is gone, and while fault point
  // "FWxSceneDoc.GetLocalStylesManager" is armed.
  RSeRef<FBxLocalStylesManager> GetLocalStylesManager() const;

  // The IUnknown that controls the document's API object; null until set. Kept without a
  // reference (the API object owns the document) and passed on to the database as its document.
  IUnknown* GetControllingUnknown() const { return m_controlling; }
  void SetControllingUnknown(IUnknown* controlling);
  // The same field as the document's outer object. SetOuterUnknown takes over the reference handed
  // to it (null clears the field and releases nothing: whoever cleared it releases the old one); a
  // document destroyed while it still owns its outer object releases it.
  IUnknown* GetOuterUnknown() const { return m_controlling; }
  void SetOuterUnknown(IUnknown* outer);

  // A copy of the file options current when it was opened (null for none), and the model state
  // it opened in (empty: the master).
  const std::shared_ptr<const FWxOpenFileOptions>& OpenedWith() const { return m_openedWith; }
  void SetOpenedWith(std::shared_ptr<const FWxOpenFileOptions> options) { m_openedWith = std::move(options); }
  const std::wstring& ModelState() const { return m_modelState; }
  void SetModelState(std::wstring name) { m_modelState = std::move(name); }

  // The title of a new document that has no file yet ("Part1"); empty for one opened from a file.
  const std::wstring& UntitledName() const { return m_untitledName; }
  void SetUntitledName(std::wstring name) { m_untitledName = std::move(name); }

  // The document's file (its representation's), empty while it was never saved.
  std::wstring GetPathName() const;
  // The name a never-saved document is known by in transcripts: its untitled name, or for a
  // document made without one "Untitled#<n>", n counting documents over the process.
  std::wstring UntitledIdName() const;

  // Whether the document has changes not saved: every write to its database sets it.
  bool IsModified() const;
  void SetModifiedFlag(bool modified);
  // Whether the document counts as changed: modified, or (withFileVersion) read from a file an
  // older release saved, which a save would rewrite.
  bool IsDirty(bool withFileVersion) const;
  // The second state query: whether the document came in as its file left it, with nothing to
  // bring up to date. A sheet-metal part whose flat-pattern update was deferred is not.
  virtual bool IsUpToDateOnOpen() const;

  // The document request routine: runs the request in a transaction of the document's database
  // (see docs/ARCHITECTURE.md, "Framework requests"). S_OK and *status 0 when committed, E_FAIL
  // and 1 when aborted or refused. The four flags are the caller's; the routine logs them to
  // "framework" ("ProcessChangeRequest <name> <flags as 0/1>"). status may be null.
  HRESULT ProcessChangeRequest(FWxChangeRequest& request, bool first, bool second, bool third, bool fourth,
                               ULONG* status);

  // Position 69: the document's design-view manager; null for documents without design views (all
  // but parts).
  virtual FWxDesignViewManager* GetDesignViewManagerRef() { return nullptr; }
  // Position 54: the document's unit manager, made on first use from the length unit its
  // representation's file names (millimetre without one).
  virtual RDxUnitManager* GetUnitManager();

  // Whether the document is open in its lightweight resolved state (edits first prepare it through
  // the assembly utility, which clears the state). False when made.
  bool IsLWResolvedState() const { return m_lwResolved; }
  void SetLWResolvedState(bool resolved) { m_lwResolved = resolved; }

  // The document's type code: 12290 part, 12291 assembly, 12292 drawing, 12293 presentation, by its
  // representation or else its API document; 12289 for a document of no API document kind.
  virtual int GetTypeCode() const;

  // The representation the document was made over; null for a document without one.
  UFRxRep* GetUFRxRep() const { return m_rep; }
  // What the document is, by its IFxDocument kind: 1 part, 2 assembly, 4 drawing (8 presentation,
  // 0 without representation).
  int GetDocumentType();

  // The document whose open brought this one in as a reference; null for one opened or created on
  // its own. The link is cleared when the parent is destroyed.
  virtual FWxSceneDoc* GetParentDocument() const { return m_parent; }
  void SetParentDocument(FWxSceneDoc* parent) { m_parent = parent; }
  // Opened or created on its own (it has no parent).
  virtual bool IsTopLevel() const { return m_parent == nullptr; }

  // The path of the last save (a save copy as leaves the document's own path); its path until saved.
  std::wstring GetLastSavedPathName() const;
  void SetLastSavedPathName(std::wstring path) { m_lastSaved = std::move(path); }

  // Shown in a view (its representation's view count); false without a representation.
  bool HasView() const;
  // While the document manager saves or closes it.
  bool IsSaving() const { return m_saving; }
  void SetSaving(bool saving) { m_saving = saving; }
  bool IsClosing() const { return m_closing; }
  void SetClosing(bool closing) { m_closing = closing; }

  // The document's own count, 1 when made. Each change is logged to "framework" as
  // "ExternalAddRef <n>" / "ExternalRelease <n>"; it never goes below 0.
  ULONG ExternalAddRef();
  ULONG ExternalRelease();
  ULONG ExternalRefCount() const { return m_externalRefs; }

  // An auto-delete document closes itself when its own count falls to 0, through the closer its
  // document manager installs (off when made; closing switches it off first).
  bool GetAutoDelete() const { return m_autoDelete; }
  void SetAutoDelete(bool autoDelete) { m_autoDelete = autoDelete; }
  static void SetFinalReleaseCloser(void (*closer)(FWxSceneDoc* document));

  // Redraws the document's views: counted, and logged to "framework".
  void UpdateViews();
  int UpdateViewsCount() const { return m_updateViews; }

  // Selection sets (fwxselectionsetmgr.cpp), made on first use and destroyed with the document:
  // its named highlight sets, the pre-selection set (what is selected) and the preview set.
  FWxSelectionSetMgr* GetSelectionSetMgr();
  FWxSelectionSet* GetPreSelectionSet();
  FWxSelectionSet* GetPreviewSelectionSet();
  // Redraws every view of the document: counted, and logged to "framework" ("UpdateAllViews").
  void UpdateAllViews();
  int UpdateAllViewsCount() const;

  // The object the document edits (a pathed object; empty: none, the document itself). Kept as
  // the database value "EditObject", so it moves with transactions, undo and redo. Setting writes
  // that value (its failure is returned, nothing changed). Defined with the pathed objects
  // (platform/modelobjects), which the framework library itself does not link.
  UTxResult SetEditObject(const FBxPathedObject& object);
  // A copy of the edit object as the database has it now; empty for none.
  FBxPathedObject GetEditObject() const;
  bool HasEditObject() const;

  // The document's VBA project (fwxvbautil.cpp): S_OK with it and a reference for the caller,
  // S_FALSE with null while it has none; the project its file holds is read on first request (a
  // text that does not read answers its failure). Fault point "FWxSceneDoc::GetApcProject".
  HRESULT GetApcProject(_VBProject** project);
  // Gives the document a new VBA project (an empty name: "Project"), saved with the document.
  // E_FAIL when it has one already. Fault point "FWxSceneDoc::AddVBAProject".
  HRESULT AddVBAProject(const std::wstring& name);

  // Called with every scene document as it is destroyed, for services that keep per-document
  // state outside it. Handlers are added once and never removed.
  static void AddDestroyHandler(void (*handler)(FWxSceneDoc* document));

 private:
  std::unique_ptr<RSeDatabase> m_database;
  std::unique_ptr<BRxDocManager> m_browser;
  IUnknown* m_controlling = nullptr;
  bool m_ownsOuter = false;
  UFRxRep* m_rep = nullptr;
  FWxSceneDoc* m_parent = nullptr;
  std::shared_ptr<const FWxOpenFileOptions> m_openedWith;
  std::wstring m_modelState;
  std::wstring m_untitledName;
  std::shared_ptr<RDxUnitManager> m_units;  // made by GetUnitManager
  ULONG m_externalRefs = 1;
  bool m_autoDelete = false;
  int m_updateViews = 0;
  bool m_lwResolved = false;
  bool m_saving = false;
  std::wstring m_lastSaved;
  bool m_closing = false;
  ULONG m_serial;
  // Every edit object ever set, by the 1-based number the database value holds.
  std::vector<std::shared_ptr<const FBxPathedObject>> m_editObjects;
};
