// A recording user-interface private factory: the stand-in for the interactive application's
// counterpart, which headless processes do not have.
//
// Every declared position records one call (position, name, arguments) and answers the HRESULT the
// test set for that position (S_OK at first). Install() registers it with QzFileRefUtil; it
// unregisters itself when destroyed, as the real one does. Reference counting is FakeObject's.
#pragma once

#include <brxdocmanager.h>
#include <fbxsceneoptions.h>
#include <qzprivateinterfaces.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qztest_fakes.h"

class FBxLocalStylesManager;

namespace QzTest {

class RecordingUIPvtFactory : public FakeObject<_IQzPandeliUIPvtFactory> {
 public:
  struct Call {
    int position;
    std::string name;
    std::string arguments;  // as the method's text form: "true", "0x1f, 2, -3, 0x0", ...
  };

  RecordingUIPvtFactory() = default;
  ~RecordingUIPvtFactory() override;

  // Registers this factory as the process's (replacing any other); Uninstall registers null, when
  // this one is the registered one.
  void Install();
  void Uninstall();

  void SetResult(int position, HRESULT hr) { results_[position] = hr; }
  // Runs at every call of the position, after the call is recorded and before it answers.
  void SetAction(int position, std::function<void()> action) { actions_[position] = std::move(action); }
  // What positions 99 (expanded) and 101 (selected) answer for any node; false until set.
  void SetNodeAnswers(bool expanded, bool selected) {
    nodeExpanded_ = expanded;
    nodeSelected_ = selected;
  }
  // What position 26 writes into the caller's token (0 leaves it as the caller set it).
  void SetToken(LONG_PTR token) { token_ = token; }
  void SetBusy(bool busy) { busy_ = busy; }
  // Positions 13 and 12: the framework objects accepted and the API object each wraps to (held
  // without a reference; null wraps to nothing).
  void AcceptObject(void* frameworkObject, IDispatch* wrapped) { wrapped_[frameworkObject] = wrapped; }
  // What position 40 answers (false at first).
  void SetWantsProjectName(bool wants) { wantsProjectName_ = wants; }

  // The 32-bit value of a document that positions 62 and 63 read and write (0 until set).
  LONG StoredDocumentValue(FWxSceneDoc* document) const;
  void StoreDocumentValue(FWxSceneDoc* document, LONG value) { values_[document] = value; }
  // The environment object position 77 answers for a document (not referenced here; null clears).
  void StoreEnvironment(FWxSceneDoc* document, IUnknown* environment) { environments_[document] = environment; }
  // The object position 11 answers for a document event's object pointer (not referenced here;
  // null clears).
  void StoreDocumentEventObject(void* eventObject, IDispatch* object) { eventObjects_[eventObject] = object; }

  // A small model of the browser on the screen (positions 80 to 108): control panes by identity (0
  // stands for a position no pane answers) and tree panes by handle over an arrangement, each with
  // its names, suffix, flags, control object and companion (neither referenced here: a test keeps
  // them alive); the active pane's name; internal names position 84 refuses.
  struct ScreenPane {
    ULONGLONG handle = 0;
    BRxArrangement* arrangement = nullptr;  // tree panes
    std::wstring visibleName, internalName, suffix;
    bool builtIn = false, hidden = false, tree = false, countsForDefault = true;
    IUnknown* control = nullptr;
    IUnknown* companion = nullptr;
    LONG stateValue = 0;
    LONGLONG stateData = 0;
  };
  void AddControlPane(const ScreenPane& pane) { screen_.push_back(pane); }
  void AddTreePane(ScreenPane pane) {
    pane.tree = true;
    screen_.push_back(pane);
  }
  // The screen pane of a handle; null for none.
  ScreenPane* PaneOf(ULONGLONG handle);
  void SetActivePaneName(std::wstring name) { activePane_ = std::move(name); }
  void RefuseInternalName(std::wstring name) { refusedNames_.push_back(std::move(name)); }
  // What positions 82 and 83 answer for a new pane (0 at first: none), and whether an activation
  // context was active during the last call of 82.
  void SetNewPaneIdentity(ULONGLONG identity) { newIdentity_ = identity; }
  void SetNewTreePaneHandle(ULONGLONG handle) { newTreeHandle_ = handle; }
  bool ContextActiveAt82() const { return contextAt82_; }

  // Every scene options position 28 was given, in order. Unless the test set a refusal, the call
  // writes them into the document's scene options (its local styles manager), so that the next
  // read sees them, and answers that write's result.
  const std::vector<FBxSceneOptions>& AppliedSceneOptions() const { return appliedSceneOptions_; }
  // The same for position 29: the values of every ground plane it was given (written into the
  // document's scene options unless refused).
  const std::vector<FBxSceneOptions::GroundPlane>& AppliedGroundPlanes() const { return appliedGroundPlanes_; }
  // Every list position 30 was given, with its native object, in order (kept also when the test
  // set a refusal).
  struct SelectionList {
    void* nativeObject;
    std::vector<ULONG> list;
  };
  const std::vector<SelectionList>& AppliedSelectionLists() const { return appliedSelectionLists_; }

  const std::vector<Call>& Calls() const { return calls_; }
  // "<position> <name>(<arguments>)" per call, in order.
  std::vector<std::string> CallTexts() const;
  void ClearCalls() { calls_.clear(); }

  // Answers the object a test stored for the pointer (null when none), with one reference.
  HRESULT STDMETHODCALLTYPE GetDocumentEventObject(void* eventObject, IDispatch** object) override;
  HRESULT STDMETHODCALLTYPE OnTransactionNotification() override;
  HRESULT STDMETHODCALLTYPE ApplySceneOptions(_IQzTalmarisDocumentSupport* document,
                                              const FBxSceneOptions& options) override;
  HRESULT STDMETHODCALLTYPE ApplyGroundPlane(_IQzTalmarisDocumentSupport* document,
                                             const SMxGroundPlane& plane) override;
  HRESULT STDMETHODCALLTYPE ApplySelectionList(void* nativeObject, const std::vector<ULONG>& list,
                                               bool* flag) override;
  HRESULT STDMETHODCALLTYPE OnFileAccessEventsSubscribed() override;
  HRESULT STDMETHODCALLTYPE WrapFrameworkObject(void* frameworkObject, IDispatch** apiObject) override;
  HRESULT STDMETHODCALLTYPE AcceptsFrameworkObject(void* frameworkObject, bool* accepts) override;
  HRESULT STDMETHODCALLTYPE WantsProjectName(bool* wants) override;
  HRESULT STDMETHODCALLTYPE SetProjectName(BSTR name) override;
  HRESULT STDMETHODCALLTYPE OnTranscriptReplayEnd() override;
  HRESULT STDMETHODCALLTYPE PreTransactionOperation(LONG_PTR* token) override;
  HRESULT STDMETHODCALLTYPE PostTransactionOperation(LONG_PTR token) override;
  HRESULT STDMETHODCALLTYPE NotifyAfterEvents(bool entering) override;
  HRESULT STDMETHODCALLTYPE Undo() override;
  HRESULT STDMETHODCALLTYPE Redo() override;
  HRESULT STDMETHODCALLTYPE DelegateToUserInterface(LONG_PTR first, SHORT second, SHORT third,
                                                    LONG_PTR fourth) override;
  HRESULT STDMETHODCALLTYPE RunDocumentOperationWithText(FWxSceneDoc* document, BSTR text) override;
  HRESULT STDMETHODCALLTYPE RunDocumentOperation(FWxSceneDoc* document) override;
  HRESULT STDMETHODCALLTYPE GetDocumentValue(FWxSceneDoc* document, LONG* value) override;
  HRESULT STDMETHODCALLTYPE SetDocumentValue(FWxSceneDoc* document, LONG value) override;
  HRESULT STDMETHODCALLTYPE ImportAssetLibrary(BSTR folder, VARIANT_BOOL withMaterials, BSTR target) override;
  HRESULT STDMETHODCALLTYPE BuildDeleteRequests(FWxSceneDoc* document, UCxCompositeDeleteRequest* composite,
                                                FWxSelectionSet* selections) override;
  HRESULT STDMETHODCALLTYPE ForwardApplicationEvent(const RSeEvent* event) override;
  // Answers the busy flag a test set (false at first).
  HRESULT STDMETHODCALLTYPE IsBusy(bool* busy) override;
  // 72 writes the flag that 73 stores (false at first).
  HRESULT STDMETHODCALLTYPE GetUIFactoryFlag(VARIANT_BOOL* flag) override;
  HRESULT STDMETHODCALLTYPE SetUIFactoryFlag(bool flag) override;
  HRESULT STDMETHODCALLTYPE OnApplicationFontChanged() override;
  HRESULT STDMETHODCALLTYPE RestoreEnvironment(UFRxRep* rep, IUnknown* environment, Document* document) override;
  // Answers the environment a test stored for the document (null when none), with one reference.
  HRESULT STDMETHODCALLTYPE GetEnvironmentObject(FWxSceneDoc* document, IUnknown** environment) override;
  HRESULT STDMETHODCALLTYPE OnAssemblyOptionsChanged() override;
  HRESULT STDMETHODCALLTYPE CheckRequestClassification(FWxSceneDoc* document, ULONG classification) override;
  HRESULT STDMETHODCALLTYPE ApplyNodeDefinitionResult(IDispatch* definition, LONG result) override;
  HRESULT STDMETHODCALLTYPE ListBrowserPanes(FWxSceneDoc* document, std::vector<ULONGLONG>& identities,
                                             std::vector<std::pair<BRxArrangement*, ULONGLONG>>& trees,
                                             LONG* count) override;
  HRESULT STDMETHODCALLTYPE GetTreePaneHandle(FWxSceneDoc* document, const RSeFatTransactedRefBase& arrangement,
                                              ULONGLONG* handle) override;
  HRESULT STDMETHODCALLTYPE CreateActiveXPane(FWxSceneDoc* document, const std::wstring& second,
                                              const std::wstring& first, ULONGLONG* identity) override;
  HRESULT STDMETHODCALLTYPE CreateTreePane(FWxSceneDoc* document, const std::wstring& internalName,
                                           BRxArrangement* arrangement, const std::wstring& name,
                                           ULONGLONG* handle) override;
  HRESULT STDMETHODCALLTYPE CheckPaneInternalName(FWxSceneDoc* document, const std::wstring& internalName) override;
  HRESULT STDMETHODCALLTYPE GetPaneInfo(ULONGLONG handle, std::wstring* visibleName, std::wstring* internalName,
                                        std::wstring* suffix, bool* builtIn, bool* hidden, bool* tree,
                                        IUnknown** control) override;
  HRESULT STDMETHODCALLTYPE GetActivePaneName(FWxSceneDoc* document, std::wstring* name) override;
  HRESULT STDMETHODCALLTYPE GetPaneState(ULONGLONG handle, LONG* value, LONGLONG* data) override;
  HRESULT STDMETHODCALLTYPE SetPaneState(ULONGLONG handle, LONG value, LONGLONG data) override;
  HRESULT STDMETHODCALLTYPE ActivatePane(ULONGLONG handle) override;
  HRESULT STDMETHODCALLTYPE DeactivatePane(FWxSceneDoc* document, BrowserPaneObject* pane, ULONGLONG handle) override;
  HRESULT STDMETHODCALLTYPE OnNodesReordered() override;
  HRESULT STDMETHODCALLTYPE RenamePane(ULONGLONG handle, const std::wstring& name) override;
  HRESULT STDMETHODCALLTYPE SetPaneVisible(FWxSceneDoc* document, ULONGLONG handle, bool visible) override;
  HRESULT STDMETHODCALLTYPE CreatePaneCompanion(BrowserPaneObject* pane, IUnknown** companion) override;
  HRESULT STDMETHODCALLTYPE UpdatePane(FWxSceneDoc* document, ULONGLONG handle) override;
  HRESULT STDMETHODCALLTYPE EnsureNodeVisible(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path) override;
  HRESULT STDMETHODCALLTYPE PreselectNode(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path) override;
  HRESULT STDMETHODCALLTYPE SelectNode(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path) override;
  HRESULT STDMETHODCALLTYPE GetNodeExpanded(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path,
                                            bool* expanded) override;
  HRESULT STDMETHODCALLTYPE SetNodeExpanded(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path,
                                            bool expanded, bool rebuild) override;
  HRESULT STDMETHODCALLTYPE GetNodeSelected(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path,
                                            bool* selected) override;
  HRESULT STDMETHODCALLTYPE AttachPane(BrowserPaneObject* pane, ULONGLONG handle, LONG kind,
                                       IUnknown** companion) override;
  HRESULT STDMETHODCALLTYPE ReleasePaneCompanion(IUnknown* companion) override;
  HRESULT STDMETHODCALLTYPE CountsForDefaultArrangement(ULONGLONG handle, bool* counts) override;
  HRESULT STDMETHODCALLTYPE BeginPaneDelete() override;
  HRESULT STDMETHODCALLTYPE EndPaneDelete(FWxSceneDoc* document, ULONGLONG handle) override;
  HRESULT STDMETHODCALLTYPE RemoveTreePane(FWxSceneDoc* document, ULONGLONG handle,
                                           const std::wstring& internalName) override;
  HRESULT STDMETHODCALLTYPE HighlightNode(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path) override;

 private:
  HRESULT Record(int position, const char* name, std::string arguments);

  std::map<int, HRESULT> results_;
  std::map<int, std::function<void()>> actions_;
  bool nodeExpanded_ = false;
  bool nodeSelected_ = false;
  static std::string PathText(const BRxAbsPath& path);
  std::map<FWxSceneDoc*, LONG> values_;
  std::map<FWxSceneDoc*, IUnknown*> environments_;
  std::map<void*, IDispatch*> wrapped_;
  bool wantsProjectName_ = false;
  std::map<void*, IDispatch*> eventObjects_;
  std::vector<Call> calls_;
  std::vector<FBxSceneOptions> appliedSceneOptions_;
  std::vector<FBxSceneOptions::GroundPlane> appliedGroundPlanes_;
  std::vector<SelectionList> appliedSelectionLists_;
  // The document's styles manager, for a document whose scene options a call writes; null for none.
  static FBxLocalStylesManager* ManagerOf(_IQzTalmarisDocumentSupport* document);
  std::vector<ScreenPane> screen_;
  std::wstring activePane_;
  std::vector<std::wstring> refusedNames_;
  LONG_PTR token_ = 0;
  bool busy_ = false;
  bool flag_ = false;
  ULONGLONG newIdentity_ = 0;
  ULONGLONG newTreeHandle_ = 0;
  bool contextAt82_ = false;
};

// "0x" and lower-case hex, "null" for null: how the recording fakes write pointers.
std::string PointerText(const void* pointer);

}  // namespace QzTest
