#include "qztest_uipvtfactory.h"

#include <brxabspath.h>
#include <brxentry.h>
#include <fbxlocalstylesmanager.h>
#include <fwxscenedoc.h>
#include <qzfilerefutil.h>
#include <smxgroundplane.h>
#include <qztext.h>

#include <cstdio>
#include <utility>

namespace QzTest {

// Null is tested apart so that the text does not depend on how a platform prints a null pointer.
// Any other address becomes lower-case hex without leading zeros, so address 31 reads "0x1f". The
// longest 64-bit text takes 19 characters with its terminator, which fits the buffer.
std::string PointerText(const void* pointer) {
  if (!pointer) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

namespace {
// Unlike PointerText, zero reads "0x0" here and not "null". A negative value is widened with its
// sign, so -1 reads "0xffffffffffffffff".
std::string Hex(LONG_PTR value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}
}  // namespace

// Without this, QzFileRefUtil would keep a pointer to a destroyed factory after the test ends.
RecordingUIPvtFactory::~RecordingUIPvtFactory() { Uninstall(); }

void RecordingUIPvtFactory::Install() { QzFileRefUtil::SetPandeliUIPvtFactory(this); }

void RecordingUIPvtFactory::Uninstall() {
  // The comparison keeps a factory that was installed later registered when an earlier one is
  // uninstalled or destroyed.
  if (QzFileRefUtil::PandeliUIPvtFactory() == this) QzFileRefUtil::SetPandeliUIPvtFactory(nullptr);
}

LONG RecordingUIPvtFactory::StoredDocumentValue(FWxSceneDoc* document) const {
  // Uses find because operator[] would add an entry for each document asked about, and cannot be
  // called in a const method.
  auto it = values_.find(document);
  return it == values_.end() ? 0 : it->second;
}

std::vector<std::string> RecordingUIPvtFactory::CallTexts() const {
  std::vector<std::string> texts;
  // A call of position 63 with document 0x1f and value 5 reads "63 SetDocumentValue(0x1f, 5)", and
  // a call without arguments reads "43 Undo()".
  for (const Call& c : calls_) texts.push_back(std::to_string(c.position) + " " + c.name + "(" + c.arguments + ")");
  return texts;
}

// The shared path of every interface method. The order matters: the call is logged first, so an
// action sees it as the last entry of Calls(), and the result is looked up last, so an action may
// call SetResult and change the answer of the very call that runs it.
HRESULT RecordingUIPvtFactory::Record(int position, const char* name, std::string arguments) {
  calls_.push_back({position, name, std::move(arguments)});
  // An empty std::function is skipped because calling one throws.
  if (auto action = actions_.find(position); action != actions_.end() && action->second) action->second();
  auto it = results_.find(position);
  return it == results_.end() ? S_OK : it->second;
}

HRESULT RecordingUIPvtFactory::GetDocumentEventObject(void* eventObject, IDispatch** object) {
  // Recorded before the null check, so a call without an out pointer still appears in the log. The
  // out pointer's own address goes into the text, so a test that compares it must know that
  // address.
  HRESULT hr = Record(11, "GetDocumentEventObject", PointerText(eventObject) + ", " + PointerText(object));
  if (!object) return hr;
  *object = nullptr;
  // On a refusal the caller finds null and not a stale pointer, since the out value was cleared
  // just before.
  if (FAILED(hr)) return hr;
  auto it = eventObjects_.find(eventObject);
  // An event object the test never stored is not an error here: the answer stays a success with a
  // null object. WrapFrameworkObject answers E_FAIL in the same case.
  if (it != eventObjects_.end() && it->second) {
    *object = it->second;
    (*object)->AddRef();
  }
  return hr;
}

HRESULT RecordingUIPvtFactory::OnTransactionNotification() { return Record(24, "OnTransactionNotification", ""); }

HRESULT RecordingUIPvtFactory::OnFileAccessEventsSubscribed() { return Record(46, "OnFileAccessEventsSubscribed", ""); }

HRESULT RecordingUIPvtFactory::OnTranscriptReplayEnd() { return Record(15, "OnTranscriptReplayEnd", ""); }

HRESULT RecordingUIPvtFactory::PreTransactionOperation(LONG_PTR* token) {
  // The text holds the token as the caller passed it in, because it is built before the next line
  // can overwrite it.
  HRESULT hr = Record(26, "PreTransactionOperation", token ? Hex(*token) : "null");
  // Written whatever the result is, so a test can pair a refusal with a changed token.
  if (token && token_) *token = token_;
  return hr;
}

HRESULT RecordingUIPvtFactory::PostTransactionOperation(LONG_PTR token) {
  return Record(27, "PostTransactionOperation", Hex(token));
}

HRESULT RecordingUIPvtFactory::NotifyAfterEvents(bool entering) {
  return Record(42, "NotifyAfterEvents", entering ? "true" : "false");
}

HRESULT RecordingUIPvtFactory::Undo() { return Record(43, "Undo", ""); }

HRESULT RecordingUIPvtFactory::Redo() { return Record(44, "Redo", ""); }

HRESULT RecordingUIPvtFactory::DelegateToUserInterface(LONG_PTR first, SHORT second, SHORT third, LONG_PTR fourth) {
  return Record(47, "DelegateToUserInterface",
                Hex(first) + ", " + std::to_string(second) + ", " + std::to_string(third) + ", " + Hex(fourth));
}

HRESULT RecordingUIPvtFactory::ImportAssetLibrary(BSTR folder, VARIANT_BOOL withMaterials, BSTR target) {
  // Takes the length from SysStringLen, so characters after an embedded null are kept. A null BSTR
  // reads null without quotes, while an empty one reads as two quotes.
  auto shown = [](BSTR text) {
    return text ? "\"" + QzText::ToUtf8(std::wstring(text, SysStringLen(text))) + "\"" : std::string("null");
  };
  // The VARIANT_BOOL is written as a number, so VARIANT_TRUE reads -1 and VARIANT_FALSE reads 0.
  return Record(64, "ImportAssetLibrary",
                shown(folder) + ", " + std::to_string(withMaterials) + ", " + shown(target));
}

HRESULT RecordingUIPvtFactory::RunDocumentOperationWithText(FWxSceneDoc* document, BSTR text) {
  // Appended piece by piece: g++ 12 at -O3 reports a false -Wrestrict for "literal" + string&&.
  std::string shown = "null";
  // The quotes tell a null text from an empty one, and from a text that is itself the word null.
  if (text) {
    shown = "\"";
    shown += QzText::ToUtf8(std::wstring(text, SysStringLen(text)));
    shown += "\"";
  }
  return Record(50, "RunDocumentOperationWithText", PointerText(document) + ", " + shown);
}

HRESULT RecordingUIPvtFactory::RunDocumentOperation(FWxSceneDoc* document) {
  return Record(61, "RunDocumentOperation", PointerText(document));
}

HRESULT RecordingUIPvtFactory::GetDocumentValue(FWxSceneDoc* document, LONG* value) {
  HRESULT hr = Record(62, "GetDocumentValue", PointerText(document) + ", " + PointerText(value));
  // A refused call leaves the caller's value untouched. The stored value is read after Record, so
  // an action that stores a new one is already seen by this call.
  if (SUCCEEDED(hr) && value) *value = StoredDocumentValue(document);
  return hr;
}

HRESULT RecordingUIPvtFactory::SetDocumentValue(FWxSceneDoc* document, LONG value) {
  HRESULT hr = Record(63, "SetDocumentValue", PointerText(document) + ", " + std::to_string(value));
  // A refused write stores nothing, so a later GetDocumentValue still answers the previous value.
  if (SUCCEEDED(hr)) values_[document] = value;
  return hr;
}

HRESULT RecordingUIPvtFactory::BuildDeleteRequests(FWxSceneDoc* document, UCxCompositeDeleteRequest* composite,
                                                   FWxSelectionSet* selections) {
  return Record(71, "BuildDeleteRequests",
                PointerText(document) + ", " + PointerText(composite) + ", " + PointerText(selections));
}

HRESULT RecordingUIPvtFactory::WrapFrameworkObject(void* frameworkObject, IDispatch** apiObject) {
  HRESULT hr = Record(12, "WrapFrameworkObject", PointerText(frameworkObject) + ", " + PointerText(apiObject));
  // The same out-pointer handling as GetDocumentEventObject: logged first, then cleared, then
  // filled with one added reference.
  if (!apiObject) return hr;
  *apiObject = nullptr;
  if (FAILED(hr)) return hr;
  auto it = wrapped_.find(frameworkObject);
  // Fails even when the test set a success for this position, both for an object never registered
  // and for one registered with a null wrapper.
  if (it == wrapped_.end() || !it->second) return E_FAIL;
  *apiObject = it->second;
  (*apiObject)->AddRef();
  return hr;
}

HRESULT RecordingUIPvtFactory::AcceptsFrameworkObject(void* frameworkObject, bool* accepts) {
  HRESULT hr = Record(13, "AcceptsFrameworkObject", PointerText(frameworkObject) + ", " + PointerText(accepts));
  // Only the presence of the key counts. An object registered with a null wrapper is therefore
  // accepted here, although WrapFrameworkObject fails for it.
  if (accepts && SUCCEEDED(hr)) *accepts = wrapped_.count(frameworkObject) != 0;
  return hr;
}

HRESULT RecordingUIPvtFactory::WantsProjectName(bool* wants) {
  HRESULT hr = Record(40, "WantsProjectName", PointerText(wants));
  if (wants && SUCCEEDED(hr)) *wants = wantsProjectName_;
  return hr;
}

HRESULT RecordingUIPvtFactory::SetProjectName(BSTR name) {
  std::string text = "null";
  if (name) {
    text = "\"";
    // Each UTF-16 unit from 0x80 up becomes a question mark, so the log stays plain ASCII. The
    // loop stops at the first null character, where the other text methods go by the BSTR's
    // length.
    for (const wchar_t* c = name; *c; ++c) text += *c < 0x80 ? static_cast<char>(*c) : '?';
    text += "\"";
  }
  return Record(41, "SetProjectName", text);
}

HRESULT RecordingUIPvtFactory::ForwardApplicationEvent(const RSeEvent* event) {
  return Record(39, "ForwardApplicationEvent", PointerText(event));
}

HRESULT RecordingUIPvtFactory::IsBusy(bool* busy) {
  HRESULT hr = Record(74, "IsBusy", PointerText(busy));
  // Read after Record, so an action on this position can still change the busy flag for the
  // current call.
  if (busy && SUCCEEDED(hr)) *busy = busy_;
  return hr;
}

HRESULT RecordingUIPvtFactory::GetUIFactoryFlag(VARIANT_BOOL* flag) {
  HRESULT hr = Record(72, "GetUIFactoryFlag", PointerText(flag));
  // The stored bool is turned into VARIANT_TRUE (-1) and not 1, which COM callers may compare
  // against.
  if (SUCCEEDED(hr) && flag) *flag = flag_ ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT RecordingUIPvtFactory::SetUIFactoryFlag(bool flag) {
  HRESULT hr = Record(73, "SetUIFactoryFlag", flag ? "true" : "false");
  // A refused call keeps the earlier flag, which GetUIFactoryFlag goes on answering.
  if (SUCCEEDED(hr)) flag_ = flag;
  return hr;
}

HRESULT RecordingUIPvtFactory::OnApplicationFontChanged() { return Record(75, "OnApplicationFontChanged", ""); }
HRESULT RecordingUIPvtFactory::OnAssemblyOptionsChanged() { return Record(78, "OnAssemblyOptionsChanged", ""); }

HRESULT RecordingUIPvtFactory::RestoreEnvironment(UFRxRep* rep, IUnknown* environment, Document* document) {
  return Record(76, "RestoreEnvironment",
                PointerText(rep) + ", " + PointerText(environment) + ", " + PointerText(document));
}

HRESULT RecordingUIPvtFactory::GetEnvironmentObject(FWxSceneDoc* document, IUnknown** environment) {
  HRESULT hr = Record(77, "GetEnvironmentObject", PointerText(document) + ", " + PointerText(environment));
  if (!environment) return hr;
  *environment = nullptr;
  if (FAILED(hr)) return hr;
  auto it = environments_.find(document);
  // A document without a stored environment gets a success and null, as with a stored null.
  if (it != environments_.end() && it->second) {
    *environment = it->second;
    (*environment)->AddRef();
  }
  return hr;
}


// The browser on the screen.

namespace {
// A handle goes through Hex, so a zero handle reads "0x0" and not "null".
std::string HandleText(ULONGLONG handle) { return Hex(static_cast<LONG_PTR>(handle)); }
std::string WideText(const std::wstring& text) { return "\"" + QzText::ToUtf8(text) + "\""; }
std::string Flag(bool value) { return value ? "true" : "false"; }
}  // namespace

// Handle 0 finds nothing, even if panes with handle 0 are on the screen, and among equal handles
// the first one added wins. The result points into the screen_ vector, so it must not be kept
// across a call that adds or removes panes.
RecordingUIPvtFactory::ScreenPane* RecordingUIPvtFactory::PaneOf(ULONGLONG handle) {
  if (!handle) return nullptr;
  for (ScreenPane& pane : screen_)
    if (pane.handle == handle) return &pane;
  return nullptr;
}

HRESULT RecordingUIPvtFactory::ApplySceneOptions(_IQzTalmarisDocumentSupport* document,
                                                 const FBxSceneOptions& options) {
  // Kept before Record runs, so the options are there for an action to inspect and remain listed
  // when the call is refused.
  appliedSceneOptions_.push_back(options);
  const HRESULT hr = Record(28, "ApplySceneOptions", PointerText(document));
  if (FAILED(hr)) return hr;
  FBxLocalStylesManager* manager = ManagerOf(document);
  // Past a refusal, the answer is the manager's own result and no longer the one from Record. A
  // document that leads to no manager gives E_FAIL.
  return manager ? manager->SetSceneOptions(options) : E_FAIL;
}

HRESULT RecordingUIPvtFactory::ApplyGroundPlane(_IQzTalmarisDocumentSupport* document, const SMxGroundPlane& plane) {
  appliedGroundPlanes_.push_back(plane.Values());
  const HRESULT hr = Record(29, "ApplyGroundPlane", PointerText(document));
  if (FAILED(hr)) return hr;
  FBxLocalStylesManager* manager = ManagerOf(document);
  if (!manager) return E_FAIL;
  // Reads the current options and replaces only the ground plane, because SetSceneOptions takes
  // the whole set and the other options would otherwise be lost.
  FBxSceneOptions options = manager->GetSceneOptions();
  options.SetGroundPlane(plane.Values());
  return manager->SetSceneOptions(options);
}

HRESULT RecordingUIPvtFactory::ApplySelectionList(void* nativeObject, const std::vector<ULONG>& list, bool* flag) {
  appliedSelectionLists_.push_back({nativeObject, list});
  std::string values;
  // Values are separated by one space, so the list 3, 7 reads "[3 7]" and an empty list reads
  // "[]". The caller's flag is logged by address only and is not written.
  for (ULONG value : list) values += (values.empty() ? "" : " ") + std::to_string(value);
  return Record(30, "ApplySelectionList", PointerText(nativeObject) + ", [" + values + "], " + PointerText(flag));
}

FBxLocalStylesManager* RecordingUIPvtFactory::ManagerOf(_IQzTalmarisDocumentSupport* document) {
  FWxSceneDoc* scene = nullptr;
  // A null document, a failing GetSceneDoc and a success without a scene document all end as null,
  // which callers turn into E_FAIL.
  if (!document || FAILED(document->GetSceneDoc(&scene)) || !scene) return nullptr;
  return scene->GetLocalStylesManager().GetTarget();
}

HRESULT RecordingUIPvtFactory::CheckRequestClassification(FWxSceneDoc* document, ULONG classification) {
  return Record(53, "CheckRequestClassification", PointerText(document) + ", " + Hex(classification));
}

HRESULT RecordingUIPvtFactory::ApplyNodeDefinitionResult(IDispatch* definition, LONG result) {
  return Record(79, "ApplyNodeDefinitionResult", PointerText(definition) + ", " + std::to_string(result));
}

HRESULT RecordingUIPvtFactory::ListBrowserPanes(FWxSceneDoc* document, std::vector<ULONGLONG>& identities,
                                                std::vector<std::pair<BRxArrangement*, ULONGLONG>>& trees,
                                                LONG* count) {
  const HRESULT hr = Record(80, "ListBrowserPanes", PointerText(document));
  if (FAILED(hr)) return hr;
  // Cleared only after the refusal check, so a refused call leaves the caller's lists as they
  // were. The document is only logged: the same panes are listed for any document.
  identities.clear();
  trees.clear();
  for (const ScreenPane& pane : screen_) {
    if (pane.tree) {
      trees.emplace_back(pane.arrangement, pane.handle);
    } else {
      identities.push_back(pane.handle);
    }
  }
  // Counts both lists, so two control panes and one tree pane give 3.
  if (count) *count = static_cast<LONG>(identities.size() + trees.size());
  return hr;
}

HRESULT RecordingUIPvtFactory::GetTreePaneHandle(FWxSceneDoc* document, const RSeFatTransactedRefBase& arrangement,
                                                 ULONGLONG* handle) {
  const HRESULT hr = Record(81, "GetTreePaneHandle", PointerText(document) + ", " + std::to_string(arrangement.ObjID()));
  // Set to zero before the refusal check, so both a refusal and an arrangement without a tree pane
  // leave 0. The latter still answers a success.
  if (handle) *handle = 0;
  if (FAILED(hr) || !handle) return hr;
  // The arrangements are compared as transacted references and not as raw pointers, so the pane's
  // pointer is wrapped first. Tree panes without an arrangement are passed over.
  for (const ScreenPane& pane : screen_)
    if (pane.tree && pane.arrangement && RSeFatTransactedRefBase(pane.arrangement) == arrangement) {
      *handle = pane.handle;
      break;
    }
  return hr;
}

HRESULT RecordingUIPvtFactory::CreateActiveXPane(FWxSceneDoc* document, const std::wstring& second,
                                                 const std::wstring& first, ULONGLONG* identity) {
  HANDLE context = nullptr;
  // GetCurrentActCtx can succeed with a null handle when no context is active, so both are
  // checked. It is read before Record so that an action cannot affect it.
  contextAt82_ = GetCurrentActCtx(&context) && context;
  // GetCurrentActCtx adds a reference to the context it returns, which must be given back here.
  if (context) ReleaseActCtx(context);
  const HRESULT hr = Record(82, "CreateActiveXPane", PointerText(document) + ", " + WideText(second) + ", " +
                                                         WideText(first) + ", " + PointerText(identity));
  // Only the identity is answered. No pane joins the screen list, so a test that wants later calls
  // to find the new pane must add it itself. An identity of 0 leaves the caller's value alone.
  if (SUCCEEDED(hr) && identity && newIdentity_) *identity = newIdentity_;
  return hr;
}

HRESULT RecordingUIPvtFactory::CreateTreePane(FWxSceneDoc* document, const std::wstring& internalName,
                                              BRxArrangement* arrangement, const std::wstring& name,
                                              ULONGLONG* handle) {
  const HRESULT hr = Record(83, "CreateTreePane", PointerText(document) + ", " + WideText(internalName) + ", " +
                                                      PointerText(arrangement) + ", " + WideText(name) + ", " +
                                                      PointerText(handle));
  // As with the control panes, the handle is answered without adding a tree pane to the screen
  // list.
  if (SUCCEEDED(hr) && handle && newTreeHandle_) *handle = newTreeHandle_;
  return hr;
}

HRESULT RecordingUIPvtFactory::CheckPaneInternalName(FWxSceneDoc* document, const std::wstring& internalName) {
  const HRESULT hr = Record(84, "CheckPaneInternalName", PointerText(document) + ", " + WideText(internalName));
  if (FAILED(hr)) return hr;
  // The match is exact and case-sensitive, and a refused name gives E_FAIL even when the position
  // is set to succeed.
  for (const std::wstring& refused : refusedNames_)
    if (refused == internalName) return E_FAIL;
  return hr;
}

HRESULT RecordingUIPvtFactory::GetPaneInfo(ULONGLONG handle, std::wstring* visibleName, std::wstring* internalName,
                                           std::wstring* suffix, bool* builtIn, bool* hidden, bool* tree,
                                           IUnknown** control) {
  // One digit for each out parameter, in parameter order, shows which answers the caller wanted.
  // Asking for just the visible name and the hidden flag reads "1000100".
  std::string asked;
  for (const void* out : {static_cast<const void*>(visibleName), static_cast<const void*>(internalName),
                          static_cast<const void*>(suffix), static_cast<const void*>(builtIn),
                          static_cast<const void*>(hidden), static_cast<const void*>(tree),
                          static_cast<const void*>(control)})
    asked += out ? "1" : "0";
  const HRESULT hr = Record(85, "GetPaneInfo", HandleText(handle) + ", " + asked);
  if (FAILED(hr)) return hr;
  const ScreenPane* pane = PaneOf(handle);
  // Checked before any out value is written, so an unknown handle changes nothing for the caller.
  if (!pane) return E_FAIL;
  if (visibleName) *visibleName = pane->visibleName;
  if (internalName) *internalName = pane->internalName;
  if (suffix) *suffix = pane->suffix;
  if (builtIn) *builtIn = pane->builtIn;
  if (hidden) *hidden = pane->hidden;
  if (tree) *tree = pane->tree;
  if (control) {
    *control = pane->control;
    // A pane may have no control object; the caller then gets null with a success.
    if (*control) (*control)->AddRef();
  }
  return hr;
}

HRESULT RecordingUIPvtFactory::GetActivePaneName(FWxSceneDoc* document, std::wstring* name) {
  const HRESULT hr = Record(86, "GetActivePaneName", PointerText(document));
  // Empty until a test names an active pane or ActivatePane succeeds for a known handle.
  if (SUCCEEDED(hr) && name) *name = activePane_;
  return hr;
}

HRESULT RecordingUIPvtFactory::GetPaneState(ULONGLONG handle, LONG* value, LONGLONG* data) {
  const HRESULT hr = Record(87, "GetPaneState", HandleText(handle));
  if (FAILED(hr)) return hr;
  const ScreenPane* pane = PaneOf(handle);
  if (!pane) return E_FAIL;
  if (value) *value = pane->stateValue;
  if (data) *data = pane->stateData;
  return hr;
}

HRESULT RecordingUIPvtFactory::SetPaneState(ULONGLONG handle, LONG value, LONGLONG data) {
  const HRESULT hr = Record(88, "SetPaneState", HandleText(handle) + ", " + std::to_string(value) + ", " +
                                                    std::to_string(data));
  if (FAILED(hr)) return hr;
  ScreenPane* pane = PaneOf(handle);
  if (!pane) return E_FAIL;
  // GetPaneState answers these two values on its next call; they have no effect on the other pane
  // methods.
  pane->stateValue = value;
  pane->stateData = data;
  return hr;
}

HRESULT RecordingUIPvtFactory::ActivatePane(ULONGLONG handle) {
  const HRESULT hr = Record(89, "ActivatePane", HandleText(handle));
  // An unknown handle still answers a success and leaves the active name as it was. The name is
  // copied, so a later RenamePane does not alter it.
  if (SUCCEEDED(hr))
    if (const ScreenPane* pane = PaneOf(handle)) activePane_ = pane->visibleName;
  return hr;
}

HRESULT RecordingUIPvtFactory::DeactivatePane(FWxSceneDoc* document, BrowserPaneObject* pane, ULONGLONG handle) {
  return Record(90, "DeactivatePane", PointerText(document) + ", " + PointerText(pane) + ", " + HandleText(handle));
}

HRESULT RecordingUIPvtFactory::OnNodesReordered() { return Record(91, "OnNodesReordered", ""); }

HRESULT RecordingUIPvtFactory::RenamePane(ULONGLONG handle, const std::wstring& name) {
  const HRESULT hr = Record(92, "RenamePane", HandleText(handle) + ", " + WideText(name));
  // Changes the visible name only; the internal name stays as the test gave it. An unknown handle
  // is no error.
  if (SUCCEEDED(hr))
    if (ScreenPane* pane = PaneOf(handle)) pane->visibleName = name;
  return hr;
}

HRESULT RecordingUIPvtFactory::SetPaneVisible(FWxSceneDoc* document, ULONGLONG handle, bool visible) {
  const HRESULT hr = Record(93, "SetPaneVisible", PointerText(document) + ", " + HandleText(handle) + ", " + Flag(visible));
  if (SUCCEEDED(hr))
    if (ScreenPane* pane = PaneOf(handle)) pane->hidden = !visible;
  return hr;
}

HRESULT RecordingUIPvtFactory::CreatePaneCompanion(BrowserPaneObject* pane, IUnknown** companion) {
  const HRESULT hr = Record(94, "CreatePaneCompanion", PointerText(pane));
  if (!companion) return hr;
  *companion = nullptr;
  if (FAILED(hr)) return hr;
  // The pane object carries no handle that is looked up here, so the first screen pane with a
  // companion supplies it. AttachPane, which is given a handle, picks the companion of that very
  // pane.
  for (const ScreenPane& screen : screen_)
    if (screen.companion) {
      *companion = screen.companion;
      (*companion)->AddRef();
      break;
    }
  return hr;
}

HRESULT RecordingUIPvtFactory::UpdatePane(FWxSceneDoc* document, ULONGLONG handle) {
  return Record(95, "UpdatePane", PointerText(document) + ", " + HandleText(handle));
}

// A node's path as "name/name/...", so a test sees which node the screen was asked about.
std::string RecordingUIPvtFactory::PathText(const BRxAbsPath& path) {
  std::string text;
  for (BRxEntry* entry : path.Entries()) {
    if (!text.empty()) text += "/";
    // A null entry keeps its place in the path as the word null, so a path of A, null, B reads
    // "A/null/B".
    text += entry ? QzText::ToUtf8(entry->Name()) : "null";
  }
  return text;
}

HRESULT RecordingUIPvtFactory::EnsureNodeVisible(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path) {
  return Record(96, "EnsureNodeVisible", PointerText(document) + ", " + HandleText(handle) + ", " + PathText(path));
}
HRESULT RecordingUIPvtFactory::PreselectNode(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path) {
  return Record(97, "PreselectNode", PointerText(document) + ", " + HandleText(handle) + ", " + PathText(path));
}
HRESULT RecordingUIPvtFactory::SelectNode(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path) {
  return Record(98, "SelectNode", PointerText(document) + ", " + HandleText(handle) + ", " + PathText(path));
}
HRESULT RecordingUIPvtFactory::GetNodeExpanded(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path,
                                               bool* expanded) {
  const HRESULT hr =
      Record(99, "GetNodeExpanded", PointerText(document) + ", " + HandleText(handle) + ", " + PathText(path));
  // One answer serves all nodes and panes, so a preceding SetNodeExpanded does not change it; only
  // SetNodeAnswers does.
  if (SUCCEEDED(hr) && expanded) *expanded = nodeExpanded_;
  return hr;
}
HRESULT RecordingUIPvtFactory::SetNodeExpanded(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path,
                                               bool expanded, bool rebuild) {
  return Record(100, "SetNodeExpanded", PointerText(document) + ", " + HandleText(handle) + ", " + PathText(path) +
                                            ", " + Flag(expanded) + ", " + Flag(rebuild));
}
HRESULT RecordingUIPvtFactory::GetNodeSelected(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path,
                                               bool* selected) {
  const HRESULT hr =
      Record(101, "GetNodeSelected", PointerText(document) + ", " + HandleText(handle) + ", " + PathText(path));
  if (SUCCEEDED(hr) && selected) *selected = nodeSelected_;
  return hr;
}

HRESULT RecordingUIPvtFactory::AttachPane(BrowserPaneObject* pane, ULONGLONG handle, LONG kind, IUnknown** companion) {
  // The pane object is left out of the logged text, so a test can compare it without knowing that
  // address.
  const HRESULT hr = Record(102, "AttachPane", HandleText(handle) + ", " + std::to_string(kind));
  (void)pane;
  if (!companion) return hr;
  *companion = nullptr;
  if (FAILED(hr)) return hr;
  // A handle without a screen pane, or a pane without a companion, gives a success and null.
  if (const ScreenPane* screen = PaneOf(handle); screen && screen->companion) {
    *companion = screen->companion;
    (*companion)->AddRef();
  }
  return hr;
}

HRESULT RecordingUIPvtFactory::ReleasePaneCompanion(IUnknown* companion) {
  const HRESULT hr = Record(103, "ReleasePaneCompanion", PointerText(companion));
  // Gives back the reference that CreatePaneCompanion or AttachPane added, even when the call is
  // refused. The caller must not use its pointer afterwards unless it holds another reference.
  if (companion) companion->Release();
  return hr;
}

HRESULT RecordingUIPvtFactory::CountsForDefaultArrangement(ULONGLONG handle, bool* counts) {
  const HRESULT hr = Record(104, "CountsForDefaultArrangement", HandleText(handle));
  // A missing out pointer ends the call before the lookup, so an unknown handle gives E_FAIL only
  // when an answer was wanted.
  if (FAILED(hr) || !counts) return hr;
  const ScreenPane* pane = PaneOf(handle);
  if (!pane) return E_FAIL;
  *counts = pane->countsForDefault;
  return hr;
}

HRESULT RecordingUIPvtFactory::BeginPaneDelete() { return Record(105, "BeginPaneDelete", ""); }

HRESULT RecordingUIPvtFactory::EndPaneDelete(FWxSceneDoc* document, ULONGLONG handle) {
  return Record(106, "EndPaneDelete", PointerText(document) + ", " + HandleText(handle));
}

HRESULT RecordingUIPvtFactory::RemoveTreePane(FWxSceneDoc* document, ULONGLONG handle, const std::wstring& internalName) {
  const HRESULT hr = Record(107, "RemoveTreePane", PointerText(document) + ", " + HandleText(handle) + ", " +
                                                       WideText(internalName));
  // Removes each tree pane with this handle, while a control pane sharing the number stays and
  // handle 0 removes nothing. Removal shifts the later panes in the vector, so pointers taken from
  // PaneOf before this call are no longer valid.
  if (SUCCEEDED(hr))
    std::erase_if(screen_, [&](const ScreenPane& pane) { return pane.tree && pane.handle == handle && handle; });
  return hr;
}

HRESULT RecordingUIPvtFactory::HighlightNode(FWxSceneDoc* document, ULONGLONG handle, const BRxAbsPath& path) {
  return Record(108, "HighlightNode", PointerText(document) + ", " + HandleText(handle) + ", " + PathText(path));
}

}  // namespace QzTest
