// Private interfaces of two sibling libraries that this layer calls by position: the user-interface
// counterpart's private factory and the document API objects' document support.
//
// Both are COM-style abstract classes without a virtual destructor, so the declaration order is the
// position in the table of virtual functions on both targets (QueryInterface is 0). Positions that no
// caller names yet are reserved members answering E_NOTIMPL; the code that first needs one gives it
// its name and signature in place, so nothing after it moves. The comment on each member is its
// position.
//
// They are declared here, not in the library, because platform code implements and registers them
// (the document stand-ins, the recording factory of the tests) and platform/ never includes src/.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <qziid.h>

#include <string>
#include <utility>
#include <vector>

// Types of the sibling libraries, only passed through here.
class BRxEntry;
class FBxPathedObject;
class FWxChangeRequest;
class FWxSceneDoc;
class FWxSelectionSet;
class RDxComponent;
class RSeDatabase;
class UCxCompositeDeleteRequest;
class UTxSelection;
class SMxSelection;
class _IQzSelectionService;
class UFRxRep;
class RSeEvent;
template <class T>
class SmartPtr;

// Services that document objects hand out; declared by the code that calls them.
class _IQzAsmPvtFactory;
class _IQzDocumentSwitch;
class _IQzAssemblyService;
class _IQzAttributesPvtFactory;
class _IQzBRepPvtFactory;
class BRxAbsPath;
class BRxArrangement;
class RSeFatTransactedRefBase;
struct BrowserPaneObject;
class _IQzBrowserService;
class _IQzDesignCommonWritePvtFactory;
class _IQzPartService;
class _IQzRefreshControl;
struct Document;
struct TalmarisVBAProject;
class FBxSceneOptions;
class SMxGroundPlane;
struct BBox;
class _IQzTalmarisDocumentSupport;
class _IQzGraphicsPvtFactory;
class _IQzTransientGeomPvtFactory;
class UCSSettings;

#define QZ_RESERVED_POSITION(n) \
  virtual HRESULT STDMETHODCALLTYPE _Reserved##n() { return E_NOTIMPL; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The user-interface counterpart's private factory. Absent without a user interface; reached through
// QzFileRefUtil::PandeliUIPvtFactory.
class _IQzPandeliUIPvtFactory : public IUnknown {
 public:
  QZ_RESERVED_POSITION(3)
  QZ_RESERVED_POSITION(4)
  QZ_RESERVED_POSITION(5)
  QZ_RESERVED_POSITION(6)
  QZ_RESERVED_POSITION(7)
  QZ_RESERVED_POSITION(8)
  QZ_RESERVED_POSITION(9)
  QZ_RESERVED_POSITION(10)
  // 11: the API object of what a framework document event names (the event's object pointer).
  virtual HRESULT STDMETHODCALLTYPE GetDocumentEventObject(void* eventObject, IDispatch** object) = 0;
  // 12: the API object the user interface made for a framework object of its own (one reference).
  virtual HRESULT STDMETHODCALLTYPE WrapFrameworkObject(void* frameworkObject, IDispatch** apiObject) = 0;
  // 13: whether the user interface wraps that framework object.
  virtual HRESULT STDMETHODCALLTYPE AcceptsFrameworkObject(void* frameworkObject, bool* accepts) = 0;
  QZ_RESERVED_POSITION(14)
  // 15: a transcript replay has ended.
  virtual HRESULT STDMETHODCALLTYPE OnTranscriptReplayEnd() = 0;
  QZ_RESERVED_POSITION(16)
  QZ_RESERVED_POSITION(17)
  QZ_RESERVED_POSITION(18)
  QZ_RESERVED_POSITION(19)
  QZ_RESERVED_POSITION(20)
  QZ_RESERVED_POSITION(21)
  QZ_RESERVED_POSITION(22)
  QZ_RESERVED_POSITION(23)
  // 24: a transaction is starting, ending, aborting, being undone or redone.
  virtual HRESULT STDMETHODCALLTYPE OnTransactionNotification() = 0;
  QZ_RESERVED_POSITION(25)
  // 26: before a transaction starts, ends or aborts; the caller's token starts at 0.
  virtual HRESULT STDMETHODCALLTYPE PreTransactionOperation(LONG_PTR* token) = 0;
  // 27: after the same operation, with the token of 26.
  virtual HRESULT STDMETHODCALLTYPE PostTransactionOperation(LONG_PTR token) = 0;
  // 28: a document's changed scene options (its display settings), which the user interface makes
  // the document's own; the only way they reach it.
  virtual HRESULT STDMETHODCALLTYPE ApplySceneOptions(_IQzTalmarisDocumentSupport* document,
                                                      const FBxSceneOptions& options) = 0;
  // 29: a document's changed ground plane (its ground-plane settings), made the document's own the
  // same way.
  virtual HRESULT STDMETHODCALLTYPE ApplyGroundPlane(_IQzTalmarisDocumentSupport* document,
                                                     const SMxGroundPlane& plane) = 0;
  // 30: an object's whole selection preference list, for the native object the object stands for;
  // the user interface may set *flag. The list reaches the user interface only this way.
  virtual HRESULT STDMETHODCALLTYPE ApplySelectionList(void* nativeObject, const std::vector<ULONG>& list,
                                                       bool* flag) = 0;
  QZ_RESERVED_POSITION(31)
  QZ_RESERVED_POSITION(32)
  QZ_RESERVED_POSITION(33)
  QZ_RESERVED_POSITION(34)
  QZ_RESERVED_POSITION(35)
  QZ_RESERVED_POSITION(36)
  QZ_RESERVED_POSITION(37)
  QZ_RESERVED_POSITION(38)
  // 39: an application event the library does not handle itself, passed on as it came.
  virtual HRESULT STDMETHODCALLTYPE ForwardApplicationEvent(const RSeEvent* event) = 0;
  // 40: whether the user interface shows the active project's name.
  virtual HRESULT STDMETHODCALLTYPE WantsProjectName(bool* wants) = 0;
  // 41: the name it is to show.
  virtual HRESULT STDMETHODCALLTYPE SetProjectName(BSTR name) = 0;
  // 42: true when a batch of after-events starts, false when it ends.
  virtual HRESULT STDMETHODCALLTYPE NotifyAfterEvents(bool entering) = 0;
  // 43, 44: undo and redo run entirely here when the factory exists.
  virtual HRESULT STDMETHODCALLTYPE Undo() = 0;
  virtual HRESULT STDMETHODCALLTYPE Redo() = 0;
  QZ_RESERVED_POSITION(45)
  // 46: the file-access events subscribed (their first sink arrived).
  virtual HRESULT STDMETHODCALLTYPE OnFileAccessEventsSubscribed() = 0;
  // 47: the error manager's delegation; the four values pass through unchanged.
  virtual HRESULT STDMETHODCALLTYPE DelegateToUserInterface(LONG_PTR first, SHORT second, SHORT third,
                                                            LONG_PTR fourth) = 0;
  QZ_RESERVED_POSITION(48)
  QZ_RESERVED_POSITION(49)
  // 50: a document operation with a text (the print manager's).
  virtual HRESULT STDMETHODCALLTYPE RunDocumentOperationWithText(FWxSceneDoc* document, BSTR text) = 0;
  QZ_RESERVED_POSITION(51)
  QZ_RESERVED_POSITION(52)
  // 53: whether a request of that classification may run now in the document (a failure refuses).
  virtual HRESULT STDMETHODCALLTYPE CheckRequestClassification(FWxSceneDoc* document, ULONG classification) = 0;
  QZ_RESERVED_POSITION(54)
  QZ_RESERVED_POSITION(55)
  QZ_RESERVED_POSITION(56)
  QZ_RESERVED_POSITION(57)
  QZ_RESERVED_POSITION(58)
  QZ_RESERVED_POSITION(59)
  QZ_RESERVED_POSITION(60)
  // 61: a document operation without arguments.
  virtual HRESULT STDMETHODCALLTYPE RunDocumentOperation(FWxSceneDoc* document) = 0;
  // 62, 63: a 32-bit value of the document.
  virtual HRESULT STDMETHODCALLTYPE GetDocumentValue(FWxSceneDoc* document, LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDocumentValue(FWxSceneDoc* document, LONG value) = 0;
  // 64: imports the exported style definitions of the folder (its separator at the end) into the
  // target library file, the material styles too when withMaterials is set.
  virtual HRESULT STDMETHODCALLTYPE ImportAssetLibrary(BSTR folder, VARIANT_BOOL withMaterials, BSTR target) = 0;
  QZ_RESERVED_POSITION(65)
  QZ_RESERVED_POSITION(66)
  QZ_RESERVED_POSITION(67)
  QZ_RESERVED_POSITION(68)
  QZ_RESERVED_POSITION(69)
  QZ_RESERVED_POSITION(70)
  // 71: adds to the composite a delete request for each selection of the set.
  virtual HRESULT STDMETHODCALLTYPE BuildDeleteRequests(FWxSceneDoc* document, UCxCompositeDeleteRequest* composite,
                                                        FWxSelectionSet* selections) = 0;
  // 72, 73: a flag of the user interface that the general options show (as a VARIANT_BOOL).
  virtual HRESULT STDMETHODCALLTYPE GetUIFactoryFlag(VARIANT_BOOL* flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetUIFactoryFlag(bool flag) = 0;
  // 74: whether the user interface is busy (a modal command runs); false when idle.
  virtual HRESULT STDMETHODCALLTYPE IsBusy(bool* busy) = 0;
  // 75: the application font or its size changed and was saved.
  virtual HRESULT STDMETHODCALLTYPE OnApplicationFontChanged() = 0;
  // 76: puts the environment object taken from a document (77) back on the activated document.
  virtual HRESULT STDMETHODCALLTYPE RestoreEnvironment(UFRxRep* rep, IUnknown* environment, Document* document) = 0;
  // 77: the environment a document is in (one reference; null for none).
  virtual HRESULT STDMETHODCALLTYPE GetEnvironmentObject(FWxSceneDoc* document, IUnknown** environment) = 0;
  // 78: an assembly option the API wrote straight into the store has changed.
  virtual HRESULT STDMETHODCALLTYPE OnAssemblyOptionsChanged() = 0;
  // 79: a node definition's answer, handed to the user interface.
  virtual HRESULT STDMETHODCALLTYPE ApplyNodeDefinitionResult(IDispatch* definition, LONG result) = 0;
  // 80: the document's panes in display order: control panes by identity (0 for a position no
  // pane answers), then tree panes as (arrangement, handle); count is their number.
  virtual HRESULT STDMETHODCALLTYPE ListBrowserPanes(FWxSceneDoc* document, std::vector<ULONGLONG>& identities,
                                                     std::vector<std::pair<BRxArrangement*, ULONGLONG>>& trees,
                                                     LONG* count) = 0;
  // 81: the handle of the pane that shows an arrangement (0: none).
  virtual HRESULT STDMETHODCALLTYPE GetTreePaneHandle(FWxSceneDoc* document, const RSeFatTransactedRefBase& arrangement,
                                                      ULONGLONG* handle) = 0;
  // 82: a new control pane (the second string first), and its identity.
  virtual HRESULT STDMETHODCALLTYPE CreateActiveXPane(FWxSceneDoc* document, const std::wstring& second,
                                                      const std::wstring& first, ULONGLONG* identity) = 0;
  // 83: shows a new tree pane over an arrangement, and its handle.
  virtual HRESULT STDMETHODCALLTYPE CreateTreePane(FWxSceneDoc* document, const std::wstring& internalName,
                                                   BRxArrangement* arrangement, const std::wstring& name,
                                                   ULONGLONG* handle) = 0;
  // 84: whether an internal name is free for a new pane (a failure refuses it).
  virtual HRESULT STDMETHODCALLTYPE CheckPaneInternalName(FWxSceneDoc* document, const std::wstring& internalName) = 0;
  // 85: what the user interface knows of a pane; callers pass null for what they do not want.
  virtual HRESULT STDMETHODCALLTYPE GetPaneInfo(ULONGLONG handle, std::wstring* visibleName, std::wstring* internalName,
                                                std::wstring* suffix, bool* builtIn, bool* hidden, bool* tree,
                                                IUnknown** control) = 0;
  // 86: the name of the document's active pane.
  virtual HRESULT STDMETHODCALLTYPE GetActivePaneName(FWxSceneDoc* document, std::wstring* name) = 0;
  // 87, 88: a pane's user-interface state, a 32-bit and a pointer-sized value.
  virtual HRESULT STDMETHODCALLTYPE GetPaneState(ULONGLONG handle, LONG* value, LONGLONG* data) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPaneState(ULONGLONG handle, LONG value, LONGLONG data) = 0;
  // 89, 90: activates a pane; deactivates it.
  virtual HRESULT STDMETHODCALLTYPE ActivatePane(ULONGLONG handle) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeactivatePane(FWxSceneDoc* document, BrowserPaneObject* pane,
                                                   ULONGLONG handle) = 0;
  // 91: the document reordered nodes itself.
  virtual HRESULT STDMETHODCALLTYPE OnNodesReordered() = 0;
  // 92, 93: renames a pane; shows or hides it.
  virtual HRESULT STDMETHODCALLTYPE RenamePane(ULONGLONG handle, const std::wstring& name) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPaneVisible(FWxSceneDoc* document, ULONGLONG handle, bool visible) = 0;
  // 94: the companion object of a pane (one reference for the caller).
  virtual HRESULT STDMETHODCALLTYPE CreatePaneCompanion(BrowserPaneObject* pane, IUnknown** companion) = 0;
  // 95: redraws a pane.
  virtual HRESULT STDMETHODCALLTYPE UpdatePane(FWxSceneDoc* document, ULONGLONG handle) = 0;
  // 96 to 101: a node of a pane on the screen, by the document, the pane's handle and the node's
  // path; 100 also gets whether the pane's arrangement rebuilds on a change.
  virtual HRESULT STDMETHODCALLTYPE EnsureNodeVisible(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path) = 0;
  virtual HRESULT STDMETHODCALLTYPE PreselectNode(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path) = 0;
  virtual HRESULT STDMETHODCALLTYPE SelectNode(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNodeExpanded(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path,
                                                    bool* expanded) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetNodeExpanded(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path,
                                                    bool expanded, bool rebuild) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNodeSelected(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path,
                                                    bool* selected) = 0;
  // 102: a new pane object meets its pane on the screen (kind 0 control pane, 1 tree pane); the
  // companion comes back with one reference for the pane.
  virtual HRESULT STDMETHODCALLTYPE AttachPane(BrowserPaneObject* pane, ULONGLONG handle, LONG kind,
                                               IUnknown** companion) = 0;
  // 103: the pane object goes; its companion is handed back.
  virtual HRESULT STDMETHODCALLTYPE ReleasePaneCompanion(IUnknown* companion) = 0;
  // 104: whether a built-in pane counts for the default arrangement.
  virtual HRESULT STDMETHODCALLTYPE CountsForDefaultArrangement(ULONGLONG handle, bool* counts) = 0;
  // 105, 106: a pane's delete begins; it ends (the user interface detaches the pane later).
  virtual HRESULT STDMETHODCALLTYPE BeginPaneDelete() = 0;
  virtual HRESULT STDMETHODCALLTYPE EndPaneDelete(FWxSceneDoc* document, ULONGLONG handle) = 0;
  // 107: a tree pane is deleted from the screen.
  virtual HRESULT STDMETHODCALLTYPE RemoveTreePane(FWxSceneDoc* document, ULONGLONG handle,
                                                   const std::wstring& internalName) = 0;
  // 108: highlights a node of a pane.
  virtual HRESULT STDMETHODCALLTYPE HighlightNode(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path) = 0;
};

// The document support of every document API object. Positions 3 to 38 are here; the Talmaris
// document support below continues at 39. Document objects answer both ids with the same face.
struct BvGePoint3d;
struct BvGeVector3d;

// The document's geometry service (document support position 11).
class _IQzGeometryService : public IUnknown {
 public:
  QZ_RESERVED_POSITION(3)
  QZ_RESERVED_POSITION(4)
  QZ_RESERVED_POSITION(5)
  QZ_RESERVED_POSITION(6)
  QZ_RESERVED_POSITION(7)
  QZ_RESERVED_POSITION(8)
  QZ_RESERVED_POSITION(9)
  QZ_RESERVED_POSITION(10)
  QZ_RESERVED_POSITION(11)
  QZ_RESERVED_POSITION(12)
  QZ_RESERVED_POSITION(13)
  QZ_RESERVED_POSITION(14)
  QZ_RESERVED_POSITION(15)
  QZ_RESERVED_POSITION(16)
  QZ_RESERVED_POSITION(17)
  QZ_RESERVED_POSITION(18)
  QZ_RESERVED_POSITION(19)
  QZ_RESERVED_POSITION(20)
  QZ_RESERVED_POSITION(21)
  QZ_RESERVED_POSITION(22)
  QZ_RESERVED_POSITION(23)
  QZ_RESERVED_POSITION(24)
  QZ_RESERVED_POSITION(25)
  QZ_RESERVED_POSITION(26)
  QZ_RESERVED_POSITION(27)
  QZ_RESERVED_POSITION(28)
  QZ_RESERVED_POSITION(29)
  QZ_RESERVED_POSITION(30)
  QZ_RESERVED_POSITION(31)
  QZ_RESERVED_POSITION(32)
  QZ_RESERVED_POSITION(33)
  // 34: a plane object through root, square to normal, asked for riid.
  virtual HRESULT STDMETHODCALLTYPE MakePlane(const BvGePoint3d& root, const BvGeVector3d& normal, REFIID riid,
                                              void** plane) = 0;
};

class _IQzDocumentSupport : public IUnknown {
 public:
  QZ_RESERVED_POSITION(3)
  // 4: the document's object database.
  virtual HRESULT STDMETHODCALLTYPE GetDatabase(RSeDatabase** database) = 0;
  // 5: the document's representation.
  virtual HRESULT STDMETHODCALLTYPE GetRep(UFRxRep** rep) = 0;
  // 6: 12290 part, 12291 assembly, 12292 drawing, 12293 presentation, 12298 nesting document.
  virtual HRESULT STDMETHODCALLTYPE GetDocType(int* documentType) = 0;
  QZ_RESERVED_POSITION(7)
  QZ_RESERVED_POSITION(8)
  // 9, 10: the document's assembly and B-rep private factories.
  virtual HRESULT STDMETHODCALLTYPE GetAsmPvtFactory(_IQzAsmPvtFactory** factory) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBRepPvtFactory(_IQzBRepPvtFactory** factory) = 0;
  // 11: the document's geometry service (E_NOTIMPL for a document without one).
  virtual HRESULT STDMETHODCALLTYPE GetGeometryService(_IQzGeometryService** service) {
    if (service) *service = nullptr;
    return E_NOTIMPL;
  }
  QZ_RESERVED_POSITION(12)
  QZ_RESERVED_POSITION(13)
  QZ_RESERVED_POSITION(14)
  // 15: the document's attributes private factory.
  virtual HRESULT STDMETHODCALLTYPE GetAttributesPvtFactory(_IQzAttributesPvtFactory** factory) = 0;
  QZ_RESERVED_POSITION(16)
  QZ_RESERVED_POSITION(17)
  QZ_RESERVED_POSITION(18)
  // 19: the API object of a model object, asked for an interface.
  virtual HRESULT STDMETHODCALLTYPE GetObjectInstance(const FBxPathedObject& object, REFIID riid, void** ppv) = 0;
  QZ_RESERVED_POSITION(20)
  QZ_RESERVED_POSITION(21)
  QZ_RESERVED_POSITION(22)
  QZ_RESERVED_POSITION(23)
  QZ_RESERVED_POSITION(24)
  QZ_RESERVED_POSITION(25)
  QZ_RESERVED_POSITION(26)
  QZ_RESERVED_POSITION(27)
  QZ_RESERVED_POSITION(28)
  QZ_RESERVED_POSITION(29)
  // 30: runs a request the caller owns as one document transaction; status may be null.
  virtual HRESULT STDMETHODCALLTYPE ProcessChangeRequest(FWxChangeRequest& request, bool first, bool second,
                                                         bool third, bool fourth, ULONG* status) = 0;
  // 31: the same for a counted request; the document takes its own reference if it keeps it.
  virtual HRESULT STDMETHODCALLTYPE ProcessChangeRequest(const SmartPtr<FWxChangeRequest>& request, bool first,
                                                         bool second, bool third, bool fourth, ULONG* status) = 0;
  QZ_RESERVED_POSITION(32)
  QZ_RESERVED_POSITION(33)
  QZ_RESERVED_POSITION(34)
  QZ_RESERVED_POSITION(35)
  QZ_RESERVED_POSITION(36)
  // 37: the document's component.
  virtual HRESULT STDMETHODCALLTYPE GetComponent(RDxComponent** component) = 0;
  // 38: the framework document the object is bound to.
  virtual HRESULT STDMETHODCALLTYPE GetSceneDoc(FWxSceneDoc** document) = 0;
};

class _IQzTalmarisDocumentSupport : public _IQzDocumentSupport {
 public:
  // 39: binds (or, with null, unbinds) the framework document.
  virtual HRESULT STDMETHODCALLTYPE SetSceneDoc(FWxSceneDoc* document) = 0;
  // 40 to 43: the private factory's detach and reattach forwards.
  virtual HRESULT STDMETHODCALLTYPE DetachSceneDoc(FWxSceneDoc* document) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReattachSceneDoc(FWxSceneDoc* document, UFRxRep* rep) = 0;
  virtual HRESULT STDMETHODCALLTYPE DetachSceneDocPreTxn(FWxSceneDoc* document) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReattachSceneDocPostTxn(FWxSceneDoc* document) = 0;
  // 44: the first switch of a change request's document state scope (one reference).
  virtual HRESULT STDMETHODCALLTYPE GetDocumentStateSwitch(_IQzDocumentSwitch** documentSwitch) {
    (void)documentSwitch;
    return E_NOTIMPL;
  }
  QZ_RESERVED_POSITION(45)
  // 46: the write factory behind the two document switches of change requests (one reference).
  virtual HRESULT STDMETHODCALLTYPE GetDesignCommonWritePvtFactory(_IQzDesignCommonWritePvtFactory** factory) = 0;
  // 47: the document's graphics factory (one reference for the caller).
  virtual HRESULT STDMETHODCALLTYPE GetGraphicsPvtFactory(_IQzGraphicsPvtFactory** factory) {
    if (factory) *factory = nullptr;
    return E_NOTIMPL;
  }
  // 48: the transient-geometry factory the document makes its geometry objects with (one reference).
  virtual HRESULT STDMETHODCALLTYPE GetTransientGeomPvtFactory(_IQzTransientGeomPvtFactory** factory) {
    if (factory) *factory = nullptr;
    return E_NOTIMPL;
  }
  QZ_RESERVED_POSITION(49)
  QZ_RESERVED_POSITION(50)
  // 51, 52: the part and assembly services.
  virtual HRESULT STDMETHODCALLTYPE GetPartService(_IQzPartService** service) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAssemblyService(_IQzAssemblyService** service) = 0;
  QZ_RESERVED_POSITION(53)
  QZ_RESERVED_POSITION(54)
  QZ_RESERVED_POSITION(55)
  // 56: the object holding the document's refresh flag.
  virtual HRESULT STDMETHODCALLTYPE GetRefreshControl(_IQzRefreshControl** control) = 0;
  QZ_RESERVED_POSITION(57)
  QZ_RESERVED_POSITION(58)
  // 59: the document's browser service.
  virtual HRESULT STDMETHODCALLTYPE GetBrowserService(_IQzBrowserService** service) = 0;
  QZ_RESERVED_POSITION(60)
  QZ_RESERVED_POSITION(61)
  QZ_RESERVED_POSITION(62)
  QZ_RESERVED_POSITION(63)
  QZ_RESERVED_POSITION(64)
  QZ_RESERVED_POSITION(65)
  QZ_RESERVED_POSITION(66)
  QZ_RESERVED_POSITION(67)
  QZ_RESERVED_POSITION(68)
  QZ_RESERVED_POSITION(69)
  QZ_RESERVED_POSITION(70)
  // 71: the document's own answer for a browser entry's native object; *handled says whether it
  // answered.
  virtual HRESULT STDMETHODCALLTYPE BrowserEntryNativeObject(BRxEntry* entry, bool* handled, IDispatch** object) = 0;
  // 72: the browser entry under root that stands for an API object.
  virtual HRESULT STDMETHODCALLTYPE GetEntryForNativeObject(BRxEntry* root, IUnknown* object, BRxEntry** entry) = 0;
  // 73: an assembly's API object for an occurrence selection, asked for riid; S_FALSE with nothing
  // written when the selection is not one the assembly answers for. Documents of other kinds keep
  // the E_NOTIMPL of this base.
  virtual HRESULT STDMETHODCALLTYPE GetOccurrenceFromOccurrenceSelection(UTxSelection*, REFIID, void**) {
    return E_NOTIMPL;
  }
  // 74: a drawing's selection service, one reference; E_NOTIMPL (the base's) for other documents.
  virtual HRESULT STDMETHODCALLTYPE GetSelectionService(_IQzSelectionService**) { return E_NOTIMPL; }
};

// A drawing's selection service: the API object of one of its selections.
class _IQzSelectionService : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE CreateObjectFromSelection(SMxSelection* selection, REFIID riid, void** ppv) = 0;
};

// A document state switch of the document libraries: a change request switches it on while the
// add-in changes the document and off afterwards.
class _IQzDocumentSwitch : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE SetState(bool on) = 0;
};

// The document's write factory (position 46): private interfaces of the document by id, one
// reference for the caller; E_NOINTERFACE for an id it does not serve.
class _IQzDesignCommonWritePvtFactory : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE GetPrivateInterface(REFIID iid, void** ppv) = 0;
};

// A document's modeling, user-coordinate-system, sketch and 3D sketch settings, answered by its
// write factory. Every accessor takes the scene document, the value and a flag: 1 reads the
// setting into *value, 0 writes *value into the document. A null document or value, another flag
// or a value outside the setting's kind gives E_INVALIDARG; the assembly choices give E_FAIL on
// other documents. Positions follow the declaration (3 on).
class _IQzModelingSettingsPvt : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE ModelingFlag1(FWxSceneDoc* document, bool* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE ModelingFlag2(FWxSceneDoc* document, bool* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE ModelingText1(FWxSceneDoc* document, std::wstring* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE ModelingText2(FWxSceneDoc* document, std::wstring* value, int flag) = 0;
  // 0 to 3.
  virtual HRESULT STDMETHODCALLTYPE ModelingChoice(FWxSceneDoc* document, LONG* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE ModelingFlag3(FWxSceneDoc* document, bool* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE ModelingFlag4(FWxSceneDoc* document, bool* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE ModelingFlag5(FWxSceneDoc* document, bool* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE ModelingFlag6(FWxSceneDoc* document, bool* value, int flag) = 0;
  // 0 to 2, assemblies only.
  virtual HRESULT STDMETHODCALLTYPE AssemblyChoice1(FWxSceneDoc* document, LONG* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE AssemblyChoice2(FWxSceneDoc* document, LONG* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE ModelingFlag7(FWxSceneDoc* document, bool* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE ModelingText3(FWxSceneDoc* document, std::wstring* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE ModelingText4(FWxSceneDoc* document, std::wstring* value, int flag) = 0;
  // The whole record; its plane 0 to 2.
  virtual HRESULT STDMETHODCALLTYPE UserCoordinateSystem(FWxSceneDoc* document, UCSSettings* value, int flag) = 0;
  // Finite.
  virtual HRESULT STDMETHODCALLTYPE ModelingValue1(FWxSceneDoc* document, double* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE ModelingValue2(FWxSceneDoc* document, double* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE ModelingFlag8(FWxSceneDoc* document, bool* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE SketchNumber1(FWxSceneDoc* document, LONG* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE SketchNumber2(FWxSceneDoc* document, LONG* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE SketchText1(FWxSceneDoc* document, std::wstring* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE SketchText2(FWxSceneDoc* document, std::wstring* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE Sketch3DText(FWxSceneDoc* document, std::wstring* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE SketchFlag(FWxSceneDoc* document, bool* value, int flag) = 0;
  // A public enumeration value, kept as it is.
  virtual HRESULT STDMETHODCALLTYPE SketchChoice(FWxSceneDoc* document, ULONG* value, int flag) = 0;
  // Finite.
  virtual HRESULT STDMETHODCALLTYPE SketchValue1(FWxSceneDoc* document, double* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE SketchValue2(FWxSceneDoc* document, double* value, int flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE SketchValue3(FWxSceneDoc* document, double* value, int flag) = 0;
};

// The object behind _IQzTalmarisDocumentSupport position 56: the document's own switch that holds
// back refreshes while a transaction asks for it.
#define QZ_RESERVED_DECADE(d)                                                                          \
  QZ_RESERVED_POSITION(d##0) QZ_RESERVED_POSITION(d##1) QZ_RESERVED_POSITION(d##2) QZ_RESERVED_POSITION(d##3) \
  QZ_RESERVED_POSITION(d##4) QZ_RESERVED_POSITION(d##5) QZ_RESERVED_POSITION(d##6) QZ_RESERVED_POSITION(d##7) \
  QZ_RESERVED_POSITION(d##8) QZ_RESERVED_POSITION(d##9)
class _IQzRefreshControl : public IUnknown {
 public:
  QZ_RESERVED_POSITION(3)
  QZ_RESERVED_POSITION(4)
  QZ_RESERVED_POSITION(5)
  QZ_RESERVED_POSITION(6)
  QZ_RESERVED_POSITION(7)
  QZ_RESERVED_POSITION(8)
  QZ_RESERVED_POSITION(9)
  QZ_RESERVED_DECADE(1)
  QZ_RESERVED_DECADE(2)
  QZ_RESERVED_DECADE(3)
  QZ_RESERVED_DECADE(4)
  QZ_RESERVED_DECADE(5)
  QZ_RESERVED_DECADE(6)
  QZ_RESERVED_DECADE(7)
  QZ_RESERVED_DECADE(8)
  QZ_RESERVED_DECADE(9)
  QZ_RESERVED_DECADE(10)
  QZ_RESERVED_DECADE(11)
  QZ_RESERVED_POSITION(120)
  // 121: suspends (true) or resumes (false) the document's refreshes.
  virtual HRESULT STDMETHODCALLTYPE SetRefreshSuspended(bool suspended) = 0;
  QZ_RESERVED_POSITION(122)
  QZ_RESERVED_POSITION(123)
  QZ_RESERVED_POSITION(124)
  QZ_RESERVED_POSITION(125)
  QZ_RESERVED_POSITION(126)
  QZ_RESERVED_POSITION(127)
  QZ_RESERVED_POSITION(128)
  QZ_RESERVED_POSITION(129)
  QZ_RESERVED_DECADE(13)
  QZ_RESERVED_DECADE(14)
  QZ_RESERVED_DECADE(15)
  QZ_RESERVED_DECADE(16)
  QZ_RESERVED_DECADE(17)
  // 180: whether they are suspended now.
  virtual HRESULT STDMETHODCALLTYPE GetRefreshSuspended(bool* suspended) = 0;
};
#undef QZ_RESERVED_DECADE

// The private face of the transient-geometry object behind Application.TransientGeometry: it makes
// the geometry objects that events and settings hand to clients.
class _IQzTransientGeomPvtFactory : public IUnknown {
 public:
  // 3: a new identity matrix asked for riid (the caller fills it through _IQzMatrixData).
  virtual HRESULT STDMETHODCALLTYPE CreateMatrix(REFIID riid, void** matrix) = 0;
  // 4 to 6: a point, a vector and a plane (through root, square to normal), each asked for riid.
  virtual HRESULT STDMETHODCALLTYPE CreatePoint(const BvGePoint3d& point, REFIID riid, void** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateVector(const BvGeVector3d& vector, REFIID riid, void** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreatePlane(const BvGePoint3d& root, const BvGeVector3d& normal, REFIID riid,
                                                void** out) = 0;
};

// The roles through which an object gives a 3D point: the native point of transient points, a
// second point role of other objects, and an owner whose point property gives a transient point.
class _IQzNativePoint : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE GetPoint(BvGePoint3d* point) = 0;
};
class _IQzPoint3d : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE GetPoint(BvGePoint3d* point) = 0;
};
class _IQzPointOwner : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE get_Point(IDispatch** point) = 0;
};

// The document's graphics factory (document support position 47).
class _IQzGraphicsPvtFactory : public IUnknown {
 public:
  // 3: widens box over the ranges of the scene's bodies and lists those bodies (their indexes among
  // the model's bodies); no range leaves the box as it was.
  virtual HRESULT STDMETHODCALLTYPE ComputeRangeBox(std::vector<ULONG>& bodies, BBox& box, LONG flags) = 0;
};

// The private face of a matrix made by the transient-geometry factory.
class _IQzMatrixData : public IUnknown {
 public:
  QZ_RESERVED_POSITION(3)
  // 4: the 16 values, row by row.
  virtual HRESULT STDMETHODCALLTYPE PutMatrixData(const double values[16]) = 0;
};

// The application's VBA project collection as callers outside the library reach it (its
// QueryInterface answers this).
class _IQzVBASupport : public IUnknown {
 public:
  virtual ~_IQzVBASupport() = default;
  // The wrapper of the document's VBA project (the same one while a client holds it). Null
  // document or out E_INVALIDARG; a document without project E_FAIL.
  virtual HRESULT STDMETHODCALLTYPE GetDocumentProject(FWxSceneDoc* document, TalmarisVBAProject** out) = 0;
};

#pragma GCC diagnostic pop

#undef QZ_RESERVED_POSITION

inline constexpr IID IID__IQzPandeliUIPvtFactory = {
    0x03B4EC7D, 0x8EF4, 0x4576, {0x9D, 0xBB, 0x6B, 0xCC, 0xD6, 0x48, 0xCA, 0x50}};
inline constexpr IID IID__IQzDocumentSupport = {
    0xCE8CCF9E, 0x7143, 0x424E, {0x8F, 0x94, 0xAD, 0xAC, 0xB6, 0x13, 0x49, 0x33}};
inline constexpr IID IID__IQzTalmarisDocumentSupport = {
    0xAE460612, 0x0E5E, 0x4532, {0xB4, 0x0B, 0x4F, 0x59, 0x15, 0xCD, 0x5E, 0xDF}};

inline constexpr IID IID__IQzGeometryService = {
    0x7D3A91C4, 0x2E6B, 0x4F08, {0xA5, 0x1D, 0x9C, 0x40, 0x7B, 0xE2, 0x36, 0x8F}};

QZ_DECLARE_IID(_IQzPandeliUIPvtFactory, IID__IQzPandeliUIPvtFactory);
QZ_DECLARE_IID(_IQzGeometryService, IID__IQzGeometryService);
QZ_DECLARE_IID(_IQzDocumentSupport, IID__IQzDocumentSupport);
QZ_DECLARE_IID(_IQzTalmarisDocumentSupport, IID__IQzTalmarisDocumentSupport);

inline constexpr IID IID__IQzDocumentSwitch = {
    0x5B0F3C1E, 0x8D2A, 0x4E67, {0x9A, 0x41, 0x2C, 0x7E, 0x90, 0xB3, 0x15, 0xD8}};
inline constexpr IID IID__IQzDesignCommonWritePvtFactory = {
    0x0C94A7E2, 0x3F61, 0x4B18, {0xA5, 0x2D, 0x6E, 0x18, 0xC4, 0x7B, 0x93, 0x0F}};
QZ_DECLARE_IID(_IQzDocumentSwitch, IID__IQzDocumentSwitch);
QZ_DECLARE_IID(_IQzDesignCommonWritePvtFactory, IID__IQzDesignCommonWritePvtFactory);
inline constexpr IID IID__IQzModelingSettingsPvt = {
    0x6E2B9D47, 0x1C83, 0x4A5F, {0xB0, 0x7E, 0x3D, 0x61, 0x9A, 0x24, 0xC8, 0x5B}};
QZ_DECLARE_IID(_IQzModelingSettingsPvt, IID__IQzModelingSettingsPvt);

inline constexpr IID IID__IQzTransientGeomPvtFactory = {
    0x9B41D6E2, 0x7C35, 0x4A8F, {0xB2, 0x6E, 0x1D, 0x90, 0x4F, 0xA3, 0x5C, 0x17}};
inline constexpr IID IID__IQzMatrixData = {
    0x3E7A0C59, 0x61D4, 0x4B2E, {0x9F, 0x83, 0x5A, 0x2C, 0xE1, 0x07, 0xB4, 0x6D}};
QZ_DECLARE_IID(_IQzTransientGeomPvtFactory, IID__IQzTransientGeomPvtFactory);
inline constexpr IID IID__IQzNativePoint = {
    0x4A1D7E30, 0x2B9C, 0x4F65, {0x8D, 0x13, 0x6E, 0x52, 0xA0, 0xC7, 0x19, 0x84}};
inline constexpr IID IID__IQzPoint3d = {
    0x4A1D7E31, 0x2B9C, 0x4F65, {0x8D, 0x13, 0x6E, 0x52, 0xA0, 0xC7, 0x19, 0x84}};
inline constexpr IID IID__IQzPointOwner = {
    0x4A1D7E32, 0x2B9C, 0x4F65, {0x8D, 0x13, 0x6E, 0x52, 0xA0, 0xC7, 0x19, 0x84}};
inline constexpr IID IID__IQzGraphicsPvtFactory = {
    0x4A1D7E33, 0x2B9C, 0x4F65, {0x8D, 0x13, 0x6E, 0x52, 0xA0, 0xC7, 0x19, 0x84}};
QZ_DECLARE_IID(_IQzNativePoint, IID__IQzNativePoint);
QZ_DECLARE_IID(_IQzPoint3d, IID__IQzPoint3d);
QZ_DECLARE_IID(_IQzPointOwner, IID__IQzPointOwner);
QZ_DECLARE_IID(_IQzGraphicsPvtFactory, IID__IQzGraphicsPvtFactory);
QZ_DECLARE_IID(_IQzMatrixData, IID__IQzMatrixData);

// {FD680B8C-5E56-4D37-AF3F-7938BD2EB6E9}
inline constexpr IID IID__IQzVBASupport = {0xFD680B8C, 0x5E56, 0x4D37, {0xAF, 0x3F, 0x79, 0x38, 0xBD, 0x2E, 0xB6, 0xE9}};
QZ_DECLARE_IID(_IQzVBASupport, IID__IQzVBASupport);
