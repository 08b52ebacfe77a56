// The two request routines: a document request inside a transaction of its document's database,
// an application request outside any transaction.
#include "fwxrequestroutines.h"

#include <oleauto.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fwxapiopenscopes.h"
#include "fwxappevent.h"
#include "fwxchangerequest.h"
#include "fwxdocchangecontext.h"
#include "fwxdocevent.h"
#include "fwxfileaccesseventsmgr.h"
#include "fwxscenedoc.h"
#include "ufrxrep.h"
#include "qzcontrol.h"
#include "qzutil.h"
#include "qzevents.h"
#include "qzfilerefutil.h"
#include "qzpandelipvtfactory.h"
#include "qztext.h"
#include "rsedatabase.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "svxdocutil.h"
#include "svxnotxnrequest.h"
#include "utxmessage.h"

namespace {

// Requests running now, outermost first. Main thread only.
std::vector<FWxChangeRequest*>& Running() {
  // Built on first use and shared by RunScope, RequestDepth and GetExecutingRequest, so the
  // running requests are kept in one place.
  static std::vector<FWxChangeRequest*> running;
  return running;
}

// The callers pass their own __LINE__, so the error names the place that failed and not this
// helper.
UTxResult Error(uint32_t code, int line, std::wstring parameter = {}) {
  return UTxResult(UTxError{L"FWxChangeRequest", code, line}, std::move(parameter));
}

// A request with an empty identity string is logged under its runtime class name, so no log entry
// goes without a name.
std::string NameOf(const FWxChangeRequest& request) {
  std::wstring name = request.GetRequestIdentityString();
  return name.empty() ? std::string(request.GetRuntimeClass()->m_lpszClassName) : QzText::ToUtf8(name);
}

// One run of a request: admission (nesting), the active request, the request's own reference and
// the post-process notification, closed on every way out.
class RunScope {
 public:
  // Only the innermost running request is asked: with A running B, a new C is put to B, not to A.
  // A refused request gets no reference and no entry in the list, and the destructor then does
  // nothing.
  explicit RunScope(FWxChangeRequest& request) : m_request(request) {
    std::vector<FWxChangeRequest*>& running = Running();
    if (!running.empty() && !running.back()->RespectInnerRequest(&request)) {
      QzControl::Log("framework", "request refused " + NameOf(request));
      return;
    }
    // A top-level request starts: the messages the last one left for deletion go now.
    if (running.empty()) UTxMessage::DeleteMarkedPending();
    // Tells the destructor that there is an entry, a reference and an active request to undo.
    m_admitted = true;
    // Keeps the request alive until the destructor has sent its notifications, whatever its other
    // holders release during the run.
    request.AddRef();
    running.push_back(&request);
    // The registered private factory makes the request active; without one the routines do.
    if (_IQzPandeliPvtFactory* factory = QzFileRefUtil::PandeliPvtFactory())
      factory->OnPreProcessChangeRequest(&request);
    else
      QzEvents::SetActiveChangeRequest(&request);
  }
  ~RunScope() {
    if (!m_admitted) return;
    // Scopes close in the reverse order of opening, so the last entry is this request. It goes
    // before the notifications, so code they call sees a RequestDepth without it, 0 after the
    // outermost.
    Running().pop_back();
    // What the event registry's flush after the outermost request needs to know.
    QzEvents::SetRequestOutcome(&m_request, m_request.Committed());
    // Looked up again: the factory may have changed while the request ran.
    if (_IQzPandeliPvtFactory* factory = QzFileRefUtil::PandeliPvtFactory()) {
      const FWxPostProcessFlags& flags = FWxPostProcessFlags::Current();
      factory->OnPostProcessChangeRequest(&m_request, flags.first, flags.second, flags.third);
    } else {
      QzEvents::OnPostProcessChangeRequest(&m_request);
      // Cleared only while it is still this request, so one made active by somebody else stays.
      if (QzEvents::GetActiveChangeRequest() == &m_request) QzEvents::SetActiveChangeRequest(nullptr);
    }
    // Comes last because it may drop the final reference, and the steps above still use m_request.
    m_request.Release();
  }
  // A copy would pop the list and release the request a second time.
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  bool Admitted() const { return m_admitted; }

 private:
  FWxChangeRequest& m_request;
  bool m_admitted = false;
};

// An application must exist, have transcripting switched on, and not be under a suspension at this
// moment.
bool Transcripting() {
  SVxApp* app = SVxApp::Get();
  return app && app->TranscriptingOn() && !FWxSuspendTranscripting::IsSuspended();
}

// _PreExecute, _Execute, _PostExecute and, when transcripting, Script: the first failure ends it.
UTxResult RunSteps(FWxChangeRequest& request, FWxSceneDoc* document) {
  // Inputs are validated before any step runs. Both routines come through here, and the
  // application routine may pass a null document, as the replay of an application record does.
  UTxResult result = request.ValidateInputs(document);
  if (result.IsSuccess()) result = request._PreExecute(document);
  if (result.IsSuccess()) result = request._Execute(document);
  if (result.IsSuccess()) result = request._PostExecute(document);
  // Script comes last, so a request whose steps failed leaves no record. In a document request it
  // still runs inside the transaction, so a failure to script aborts the change.
  if (result.IsSuccess() && Transcripting()) result = request.Script(document);
  return result;
}

// A null database, or a classification that does not count as dirty, makes this a no-op.
void Dirty(RSeDatabase* database, RSeDBCommandClassificationStates classification) {
  if (database && RSe::IsConsideredDirty(classification)) database->DirtyFor(classification);
}

// The other documents a committed request changed, each under the classification it names.
void DirtyOthers(FWxChangeRequest& request, FWxSceneDoc& document) {
  // The document's own database is skipped in both passes, because RunDocumentRequest settles its
  // modified flag itself.
  if (request.UseAlternateDatabaseForDirtying())
    for (RSeDatabase* database : request.GetAlternateDatabaseForDirtying(&document))
      if (database && database != document.GetRSeDb())
        Dirty(database, request.GetClassificationForOtherChangedDocument(&document, SVxDocUtil::DocumentOf(database)));
  std::vector<FWxSceneDoc*> others;
  request.GetOtherChangedDocuments(&document, others);
  for (FWxSceneDoc* other : others)
    if (other && other != &document)
      Dirty(other->GetRSeDb(), request.GetClassificationForOtherChangedDocument(&document, other));
}

}  // namespace

// Raises the before events from the outermost inwards, runs the steps in a transaction, then
// commits or aborts and closes the events from the inside out. Every before event that was raised
// gets its after on each way out, so a new early return has to close exactly those already open.
UTxResult FWxRequestRoutines::RunDocumentRequest(FWxSceneDoc& document, FWxChangeRequest& request, ULONG* status) {
  // Set to 1 up front, so the early returns need not touch it; only the commit path at the end
  // sets 0.
  if (status) *status = 1;
  // A request object run a second time must not carry its earlier outcome into the one RunScope
  // reports.
  request.SetCommitted(false);
  RSeDatabase* database = document.GetRSeDb();
  // A closing document whose database is gone has nothing left to change.
  if (!database) return Error(FWxRequestErrors::kNoDocument, __LINE__, request.GetRequestIdentityString());
  // Declared before the change context, so it is destroyed after it: the context refers to the
  // request, which this scope's reference keeps alive.
  RunScope scope(request);
  if (!scope.Admitted()) return Error(FWxRequestErrors::kRefusedWhileRunning, __LINE__, request.GetRequestIdentityString());
  // Read before anything can change it; an abort puts this value back and a commit combines it
  // with the new state.
  const bool wasModified = document.IsModified();
  FWxDocChangeContext changeContext(request, &document);
  // The document change's application events, with the change context current: an observer may
  // veto the change before it runs; the after tells how it ended. Inside them the document's own
  // change event, whose cancelled before keeps the request from running too; the change context's
  // queued events fire after the document's after.
  auto raise = [&](bool before, bool failed) { return FWxAppEvent::Raise(0x608, &document, before, failed); };
  // A part's or an assembly's change is also a modeling change (0x622), inside the document's.
  const int kind = document.GetDocumentType();
  const bool modeling = kind == 1 || kind == 2;
  // For other document kinds nothing is raised and the answer is false, which the caller reads as
  // no veto.
  auto raiseModeling = [&](bool before, bool failed) {
    return modeling && FWxAppEvent::Raise(0x622, &document, before, failed);
  };
  const FWxDocEvent change(&document, 3, nullptr, nullptr, request.Classification());
  // Closes the events in the reverse order of their befores. It is for the paths on which all
  // three befores were raised; the two vetoes above that point close their own.
  auto ended = [&](bool aborted) {
    change.RaiseAfter();
    changeContext.FireEvents(aborted);
    raiseModeling(false, aborted);
    raise(false, aborted);
  };
  // Only the 0x608 event has been opened here, so only its after is raised. The context's queued
  // events are not fired; its destructor deletes them.
  if (raise(true, false)) {
    raise(false, true);
    QzControl::Log("framework", "request vetoed " + NameOf(request));
    return Error(FWxRequestErrors::kVetoed, __LINE__, request.GetRequestIdentityString());
  }
  if (raiseModeling(true, false)) {
    raiseModeling(false, true);
    raise(false, true);
    QzControl::Log("framework", "request vetoed " + NameOf(request));
    return Error(FWxRequestErrors::kVetoed, __LINE__, request.GetRequestIdentityString());
  }
  // All three befores are out by now, so the common closing applies although no transaction was
  // started.
  if (change.RaiseBefore()) {
    ended(true);
    QzControl::Log("framework", "request cancelled " + NameOf(request));
    return Error(FWxRequestErrors::kVetoed, __LINE__, request.GetRequestIdentityString());
  }

  RSeTxnMgr::EId id = 0;
  UTxResult result =
      RSeTxnMgr::StartTxn(request.IdentifyTxn() ? database : nullptr, request.GetRequestIdentityString(), &id);
  // No transaction was opened, so there is nothing to abort; only the events need closing.
  if (result.IsFailure()) {
    ended(true);
    return result;
  }
  // A failed checkpoint skips the steps and falls into the abort below, because the transaction is
  // already open.
  if (request.CheckPointTxn()) {
    RSeTxnMgr::EId checkPoint = 0;
    result = RSeTxnMgr::CheckPointTxn(&checkPoint);
  }
  if (result.IsSuccess()) result = RunSteps(request, &document);

  bool committed = false;
  // The request is asked only after its steps succeeded. If it declines, the success turns into
  // kCommitDeclined, so the caller does not take an aborted change for a done one.
  if (result.IsSuccess() && request.CommitTxn(&document)) {
    // A failed EndTxn leaves committed false and goes through the same abort as a failed step.
    result = RSeTxnMgr::EndTxn(id);
    committed = result.IsSuccess();
  } else if (result.IsSuccess()) {
    result = Error(FWxRequestErrors::kCommitDeclined, __LINE__, L"CommitTxn");
  }
  // The order matters to the request: OnPreAbortTxn runs before the transactions are aborted,
  // AbortTxn after. The modified flag is restored last, so a document that was unmodified before
  // the request is unmodified again.
  if (!committed) {
    request.OnPreAbortTxn(&document);
    RSeTxnMgr::AbortTxns(id);
    request.AbortTxn(&document);
    database->SetModified(wasModified);
    QzControl::Log("framework", "request aborted " + NameOf(request));
    ended(true);
    return result;
  }

  const RSeDBCommandClassificationStates classification = request.ChooseClassification();
  const bool dirties = RSe::IsConsideredDirty(classification) && request.ShouldDirtyDocument(&document);
  // A commit can set the flag but not clear it: a request that does not dirty leaves a modified
  // document modified, and an unmodified one unmodified. OnFileDirty below is reported only on the
  // step from unmodified to modified.
  database->SetModified(dirties || wasModified);
  // With the change context still current, so the report carries the request's reasons.
  if (dirties && !wasModified) GetFileAccessEventsMgr()->OnFileDirty(&document);
  DirtyOthers(request, document);
  QzControl::Log("framework", "request committed " + NameOf(request));
  // Set before the after events, and before RunScope's destructor passes Committed() on as the
  // outcome.
  request.SetCommitted(true);
  if (status) *status = 0;
  ended(false);
  return UTxResult::Success();
}

// Contexts form a stack in the events manager, the newest at the back, where GetDocChangeCtxt
// starts its search.
FWxDocChangeContext::FWxDocChangeContext(const FWxChangeRequest& request, FWxSceneDoc* document)
    : m_request(request), m_document(document) {
  GetFileAccessEventsMgr()->m_contexts.push_back(this);
}

// Removes itself by value, wherever it stands in the stack. Events still queued, as after a veto,
// are deleted without being fired.
FWxDocChangeContext::~FWxDocChangeContext() {
  auto& contexts = GetFileAccessEventsMgr()->m_contexts;
  contexts.erase(std::remove(contexts.begin(), contexts.end(), this), contexts.end());
  for (FWxDeferredEvent* event : std::exchange(m_events, {})) delete event;
}

// Takes ownership of the event. It is either queued or, when an equal one is waiting, merged into
// that one and deleted, so the caller must not use the pointer afterwards. The merged event keeps
// the place of the first.
void FWxDocChangeContext::AddEvent(FWxDeferredEvent* event) {
  if (!event) return;
  for (FWxDeferredEvent* queued : m_events) {
    if (queued->IsSameEvent(*event)) {
      queued->MergeContext(*event);
      delete event;
      return;
    }
  }
  m_events.push_back(event);
}

void FWxDocChangeContext::FireEvents(bool aborted) {
  // Taken out one at a time: a fire may queue more, which this run fires too.
  while (!m_events.empty()) {
    // Removed from the queue before it fires, so an equal event added during the fire is queued
    // anew and not merged into one that is about to be deleted.
    FWxDeferredEvent* event = m_events.front();
    m_events.erase(m_events.begin());
    event->Fire(*this, aborted);
    delete event;
  }
}

FWxDocChangeContext* FWxFileAccessEventsMgr::GetDocChangeCtxt(FWxSceneDoc* document, int) const {
  if (!document) return nullptr;
  // Newest first: when changes of the same document are nested, the innermost context answers.
  for (auto it = m_contexts.rbegin(); it != m_contexts.rend(); ++it)
    if ((*it)->Document() == document) return *it;
  return nullptr;
}

FWxDocChangeContext* FWxFileAccessEventsMgr::GetDocChangeCtxt(const UFRxDocument* document, int) const {
  if (!document) return nullptr;
  for (auto it = m_contexts.rbegin(); it != m_contexts.rend(); ++it) {
    // A context without a document, or whose document has no representation, is passed over.
    FWxSceneDoc* scene = (*it)->Document();
    UFRxRep* rep = scene ? scene->GetUFRxRep() : nullptr;
    if (rep && rep->Document() == document) return *it;
  }
  return nullptr;
}

// A classification of 0 means there are no reasons to give: the answer is false and the argument
// keeps its value.
bool FWxDocChangeContext::GetReasonsForChange(RSeDBCommandClassificationStates& reasons) const {
  const RSeDBCommandClassificationStates classification = m_request.Classification();
  if (!classification) return false;
  reasons = classification;
  return true;
}

// Builds a name-value map with the entries RequestName and Classification. On success the caller
// owns one reference to the result; on failure the pointer is null.
HRESULT FWxDocChangeContext::GetChangeDescriptor(IDispatch** descriptor) const {
  if (!descriptor) return E_INVALIDARG;
  *descriptor = nullptr;
  NameValueMap* map = nullptr;
  HRESULT hr = QzUtil::GetNameValueMap(&map);
  if (FAILED(hr)) return hr;
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  name.bstrVal = SysAllocString(m_request.GetRequestDisplayName().c_str());
  VARIANT classification;
  VariantInit(&classification);
  classification.vt = VT_UI4;
  classification.ulVal = m_request.Classification();
  BSTR nameKey = SysAllocString(L"RequestName"), classKey = SysAllocString(L"Classification");
  // The display name and both keys are allocated first and checked together, so one cleanup below
  // serves every outcome.
  if (!name.bstrVal || !nameKey || !classKey) hr = E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) hr = map->Add(nameKey, name);
  if (SUCCEEDED(hr)) hr = map->Add(classKey, classification);
  // SysFreeString and VariantClear accept a null string, so this also runs after a failed
  // allocation.
  SysFreeString(nameKey);
  SysFreeString(classKey);
  VariantClear(&name);
  if (SUCCEEDED(hr)) hr = map->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(descriptor));
  // Drops the reference from GetNameValueMap; after a successful QueryInterface the caller's own
  // reference keeps the map alive.
  map->Release();
  return hr;
}

std::wstring FWxDocChangeContext::GetRequestDisplayName() const { return m_request.GetRequestDisplayName(); }

std::wstring FWxDocChangeContext::GetRequestInternalName(std::vector<std::wstring>& names) const {
  return m_request.GetRequestInternalName(names);
}

// The four flags go into the log entry as digits, so true, false, true, false reads 1010. The
// detailed result is reduced to S_OK or E_FAIL; the commit state goes out through status.
HRESULT FWxSceneDoc::ProcessChangeRequest(FWxChangeRequest& request, bool first, bool second, bool third,
                                          bool fourth, ULONG* status) {
  QzControl::Log("framework", "ProcessChangeRequest " + NameOf(request) + " " + (first ? "1" : "0") +
                                  (second ? "1" : "0") + (third ? "1" : "0") + (fourth ? "1" : "0"));
  return FWxRequestRoutines::RunDocumentRequest(*this, request, status).IsSuccess() ? S_OK : E_FAIL;
}

// Shares admission and steps with the document routine but opens no transaction and raises no
// change events, so a failed step has no rollback here.
UTxResult SVxApp::ProcessNoTxnRequest(FWxNoTxnRequest& request, FWxSceneDoc* document) {
  QzControl::Log("framework", "ProcessNoTxnRequest " + NameOf(request));
  int32_t code = static_cast<int32_t>(E_FAIL);
  // A forced failure that brings the code 0 is turned into E_FAIL, so it still counts as a
  // failure.
  if (QzControl::ShouldFail("SVxApp::ProcessNoTxnRequest", &code))
    return UTxResult(code ? code : static_cast<int32_t>(E_FAIL));
  request.SetCommitted(false);
  RunScope scope(request);
  if (!scope.Admitted()) return Error(FWxRequestErrors::kRefusedWhileRunning, __LINE__, request.GetRequestIdentityString());
  UTxResult result = RunSteps(request, document);
  // Set while the scope is open, because its destructor reads Committed().
  request.SetCommitted(result.IsSuccess());
  return result;
}

size_t SVxApp::RequestDepth() { return Running().size(); }

// The innermost running request, or null when none runs.
FWxChangeRequest* SVxApp::GetExecutingRequest() { return Running().empty() ? nullptr : Running().back(); }
