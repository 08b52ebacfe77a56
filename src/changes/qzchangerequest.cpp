/*
 * Carries an add-in's change through the framework, with one template serving both the transacted
 * and the no-transaction request. A live run starts with a processor given to the constructor; a
 * replay starts with an empty request, for which InitFromTranscript has the add-in supply a
 * processor and read the recorded inputs before _Execute fires the change. While transcripting,
 * _Execute collects the inputs that Script writes, so a run's inputs reach the record only if
 * Script comes after it. The processor's affected-document list decides how other documents are
 * classified and which databases are dirtied.
 */
#include "qzchangerequest.h"

#include <atlcomcli.h>

#include <QzTalmaris.h>
#include <qzaccess.h>
#include <qzprivateinterfaces.h>
#include <qzutil.h>

#include <new>
#include <optional>

#include "fwxscenedoc.h"
#include "fwxtranscriptmgr.h"
#include "qzchangedefinition.h"
#include "qzchangedefinitions.h"
#include "qzchangemanager.h"
#include "qzchangeprocessor.h"
#include "rsetxn.h"
#include "rsetxnmgr.h"
#include "rsetxnobserver.h"
#include "svxapp.h"
#include "svxutil.h"
#include "ufrxrep.h"
#include "utxmessage.h"

// Merges the last completed transaction into the identified one before it. That takes two
// identified ones, so the loop counts up to 2 and stops: one alone gives false, and so does a last
// transaction that is not identified.
bool QzMergeLastWithPreviousIdedTxn() {
  RSeTxn* last = RSeTxnMgr::GetTxn(RSeTxnMgr::kLastCompletedTxn);
  if (!last || !last->IsIdentified()) return false;
  const ULONG id = last->Id();
  ULONG identified = 0;
  const ULONG count = RSeTxnMgr::GetCompletedTxns(true);
  for (ULONG i = 0; i < count && identified < 2; ++i) {
    const RSeTxn* txn = RSeTxnMgr::GetCompletedTxn(i, true);
    if (txn && txn->IsIdentified() && txn->Kind() == RSeTxn::kKindIdentified) ++identified;
  }
  return identified >= 2 && RSeTxnMgr::CoalesceWithPreviousIdedTxn(id).IsSuccess();
}

namespace {

using namespace QzChangeRequestErrors;

// The line is a parameter so that __LINE__ is taken where the failure occurs and tells the many
// failure exits apart.
UTxResult Failed(int line) { return UTxResult(UTxError{kSource, kFailed, line}); }
UTxResult NoInputs(int line) { return UTxResult(UTxError{kSource, kNoInputs, line}, kInputsKey); }

// The API document of a scene document; null without one. Failure: the document has none.
bool DocumentOf(FWxSceneDoc* scene, ATL::CComPtr<Document>& document) {
  // No scene is a success with a null document, which lets an application request run without one.
  if (!scene) return true;
  IUnknown* controlling = scene->GetControllingUnknown();
  return controlling && SUCCEEDED(controlling->QueryInterface(IID_Document, reinterpret_cast<void**>(&document))) &&
         document;
}

// Made during a replay when the processor asks for coalescing: the transaction that ends next is
// merged with the previous identified one; the observer goes after that end or an abort.
class QzCoalesceWithPreviousIdedTxn : public RSeTxnObserver {
 public:
  void OnPostEnd(RSeTxn*) override {
    QzMergeLastWithPreviousIdedTxn();
    // The observer is created with new and no pointer to it is kept, so it deletes itself, and
    // nothing may use its members after this.
    delete this;
  }
  void OnPostAbort(RSeTxn*) override { delete this; }
};

// The two document switches, on for the life of the scope; each one that cannot be had is skipped.
class DocumentStateScope {
 public:
  explicit DocumentStateScope(Document* document) {
    if (!document) return;
    ATL::CComPtr<_IQzTalmarisDocumentSupport> support;
    if (FAILED(document->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))) ||
        !support)
      return;
    if (SUCCEEDED(support->GetDocumentStateSwitch(&m_first)) && m_first) m_first->SetState(true);
    ATL::CComPtr<_IQzDesignCommonWritePvtFactory> factory;
    if (SUCCEEDED(support->GetDesignCommonWritePvtFactory(&factory)) && factory &&
        SUCCEEDED(factory->GetPrivateInterface(IID__IQzDocumentSwitch, reinterpret_cast<void**>(&m_second))) &&
        m_second)
      m_second->SetState(true);
  }
  // Switches off in reverse order, and only what the constructor obtained.
  ~DocumentStateScope() {
    if (m_second) m_second->SetState(false);
    if (m_first) m_first->SetState(false);
  }
  DocumentStateScope(const DocumentStateScope&) = delete;
  DocumentStateScope& operator=(const DocumentStateScope&) = delete;

 private:
  ATL::CComPtr<_IQzDocumentSwitch> m_first;
  ATL::CComPtr<_IQzDocumentSwitch> m_second;
};

// Delays the framework's updates for the change unless they are delayed already.
class DelayUpdateScope {
 public:
  DelayUpdateScope() : m_app(SVxApp::Get()) {
    // If updates are delayed already, m_switched stays false and the destructor leaves the switch
    // to whoever set it.
    if (!m_app || m_app->DelayUpdate()) return;
    m_app->SetDelayUpdate(true);
    m_switched = true;
  }
  ~DelayUpdateScope() {
    // The stored pointer is used only while it is still the current application, which may have
    // changed during the add-in's event.
    if (m_switched && SVxApp::Get() == m_app) m_app->SetDelayUpdate(false);
  }
  DelayUpdateScope(const DelayUpdateScope&) = delete;
  DelayUpdateScope& operator=(const DelayUpdateScope&) = delete;

 private:
  SVxApp* m_app;
  bool m_switched = false;
};

}  // namespace

// The processor may be null, as it is for requests made through the runtime class;
// InitFromTranscript supplies it later.
template <class B>
CQzChangeRequestBase<B>::CQzChangeRequestBase(RSeDBCommandClassificationStates classification,
                                              CQzChangeProcessor* processor, bool documentRequest)
    : B(classification), m_processor(processor), m_documentRequest(documentRequest) {
  if (m_processor) m_processor->ExternalAddRef();
}

template <class B>
CQzChangeRequestBase<B>::~CQzChangeRequestBase() {
  if (!m_processor) return;
  // Terminate fires before the release, because this may be the last outside reference, and losing
  // it detaches and destroys the processor.
  CQzChangeProcessor::FireProcessorTerminate(m_processor);
  m_processor->ExternalRelease();
}

template <class B>
std::wstring CQzChangeRequestBase<B>::GetRequestIdentityString() const {
  if (!m_processor || !m_processor->Definition()) return {};
  return m_processor->Definition()->DisplayName();
}

// Builds the whole record in a local string and writes it in the last step, so a failure on the
// way writes no partial line. The client id comes from the collection, so a definition that has
// left its collection cannot be scripted.
template <class B>
UTxResult CQzChangeRequestBase<B>::Script(FWxSceneDoc* document) {
  CQzChangeDefinition* definition = m_processor ? m_processor->Definition() : nullptr;
  CQzChangeDefinitions* collection = definition ? definition->Collection() : nullptr;
  if (!collection) return Failed(__LINE__);
  FWxTranscriptMgr* manager = SVxUtil::GetTranscriptMgr();
  std::wstring line;
  UTxResult result = m_documentRequest ? manager->BeginDocRequest(line, document) : manager->BeginAppRequest(line);
  if (result.IsFailure()) return result;
  result = m_documentRequest ? manager->PutDocRequestName(line, kQzApiChangeRecord)
                             : manager->PutAppRequestName(line, kQzApiNoTxnChangeRecord);
  if (result.IsFailure()) return result;
  result = manager->PutString(line, L"ClientId", collection->ClientId());
  if (result.IsFailure()) return result;
  result = manager->PutString(line, L"CommandInternalName", definition->InternalName());
  if (result.IsFailure()) return result;
  // Raw: the reader takes the inputs up to the record's last "];", whatever they hold.
  result = manager->PutRawString(line, kInputsKey, L"[" + m_inputs + L"]");
  if (result.IsFailure()) return result;
  result = m_documentRequest ? manager->EndDocRequest(line) : manager->EndAppRequest(line);
  if (result.IsFailure()) return result;
  return manager->WriteLine(line);
}

// Rebuilds the request from its record: names and inputs are read, the definition is looked up,
// its event makes the add-in supply a processor, and that processor receives the inputs.
template <class B>
UTxResult CQzChangeRequestBase<B>::InitFromTranscript(FWxSceneDoc* scene, const std::wstring& record) {
  std::wstring clientId, internalName;
  UTxResult result = FWxTranscriptMgr::GetString(record, L"ClientId", clientId);
  if (result.IsFailure()) return result;
  result = FWxTranscriptMgr::GetString(record, L"CommandInternalName", internalName);
  if (result.IsFailure()) return result;

  const std::wstring key = std::wstring(L";") + kInputsKey + L"=[";
  // The search takes the first key and the last "];", so inputs may hold either text. Inputs a];b
  // stand in the record as [a];b]; and come back as a];b.
  const size_t start = record.find(key);
  if (start == std::wstring::npos) return NoInputs(__LINE__);
  const size_t from = start + key.size();
  const size_t end = record.rfind(L"];");
  // The second test catches a record whose last "];" lies before the inputs. Empty inputs give end
  // equal to from, which is valid.
  if (end == std::wstring::npos || end < from) return NoInputs(__LINE__);
  const std::wstring inputs = record.substr(from, end - from);

  ATL::CComPtr<Document> document;
  if (!DocumentOf(scene, document)) return Failed(__LINE__);
  ATL::CComPtr<NameValueMap> context;
  if (FAILED(QzUtil::GetNameValueMap(&context)) || !context) return Failed(__LINE__);

  CQzChangeDefinition* found = nullptr;
  if (FAILED(CQzChangeManager::FindApplicationDefinition(clientId, internalName, &found)) || !found)
    return Failed(__LINE__);
  ATL::CComPtr<IUnknown> heldDefinition;
  // The lookup returned a reference for the caller; Attach takes it over without adding another.
  heldDefinition.Attach(found->ControllingUnknown());
  CQzChangeDefinition* definition = found;

  // The reference the add-in stores through the out argument is the request's.
  ATL::CComPtr<IDispatch> answer;
  if (FAILED(definition->FireDefinitionEvent(context, &answer.p))) return Failed(__LINE__);
  // Null for an empty answer or an object that is not a live processor of this library, so the
  // replay fails here.
  CQzChangeProcessor* processor = CQzChangeProcessor::FromUnknown(answer);
  if (!processor) return Failed(__LINE__);
  // Taken before the answer is released: otherwise the count could fall to the list's reference
  // alone, and the processor would detach and be destroyed.
  processor->ExternalAddRef();
  if (m_processor) m_processor->ExternalRelease();
  m_processor = processor;
  answer.Release();
  // The kind of record decides, whatever the add-in chose.
  m_processor->put_Transacted(m_documentRequest ? VARIANT_TRUE : VARIANT_FALSE);

  ATL::CComBSTR text(static_cast<int>(inputs.size()), inputs.data());
  // Empty inputs may give a null BSTR, which COM reads as an empty string; only for other inputs
  // does null mean a failed allocation.
  if (!text && !inputs.empty()) return Failed(__LINE__);
  if (FAILED(CQzChangeProcessor::FireProcessorReadInputs(m_processor, document, text, context)))
    return Failed(__LINE__);
  return UTxResult();
}

// Asks for the inputs if a transcript is being written, then fires OnExecute with the document
// switches on, updates delayed and change messages suppressed.
template <class B>
UTxResult CQzChangeRequestBase<B>::_Execute(FWxSceneDoc* scene) {
  ATL::CComPtr<Document> document;
  if (!DocumentOf(scene, document)) return Failed(__LINE__);
  ATL::CComPtr<NameValueMap> context;
  if (FAILED(QzUtil::GetNameValueMap(&context)) || !context) return Failed(__LINE__);
  SVxApp* app = SVxApp::Get();
  if (!m_processor || !app) return Failed(__LINE__);
  // The add-in may let go of the processor during the events.
  ATL::CComPtr<IUnknown> alive(m_processor->ControllingUnknown());

  if (app->TranscriptingOn()) {
    ATL::CComBSTR inputs;
    if (FAILED(CQzChangeProcessor::FireProcessorWriteInputs(m_processor, document, context, &inputs)))
      return Failed(__LINE__);
    // Assigned by length, so embedded null characters survive. An empty answer leaves m_inputs
    // unchanged.
    if (inputs.Length() > 0) m_inputs.assign(inputs.m_str, inputs.Length());
  }

  UTxAccumulateMessages accumulate;
  // Starts as true, so a handler that never touches the argument counts as successful.
  VARIANT_BOOL succeeded = VARIANT_TRUE;
  HRESULT fired = S_OK;
  bool coalesceFailed = false;
  {
    DocumentStateScope documentState(document);
    DelayUpdateScope delayUpdate;
    QzAccess::SuppressChangeMessages messages(true);
    fired = CQzChangeProcessor::FireProcessorExecute(m_processor, document, context, &succeeded);
    // In a replay the processor's Execute, which does the merging in a live document run, is not
    // what runs the request. The observer is therefore made here, before the transaction ends, and
    // merges at that end.
    if (app->IsReplayingTranscript()) {
      VARIANT_BOOL coalesce = VARIANT_FALSE;
      if (FAILED(m_processor->get_CoalesceWithPrevious(&coalesce))) {
        coalesceFailed = true;
      } else if (coalesce != VARIANT_FALSE) {
        new QzCoalesceWithPreviousIdedTxn();
      }
    }
    if (!coalesceFailed) UTxMessage::MarkPendingForDelete();
  }
  UTxResultSuspendUserMessages suspend;
  // An event error, a refusal through the succeeded argument and an unreadable coalesce setting
  // all end in the same failure.
  if (coalesceFailed || FAILED(fired) || succeeded == VARIANT_FALSE) return Failed(__LINE__);
  return UTxResult();
}

// Finds the other document's path in the affected list and classifies by that position; the first
// match wins. If the path equals the second name, position 1 is used. A path missing from a
// non-empty list gets the classification of the whole change, and an empty list gives the
// request's own.
template <class B>
RSeDBCommandClassificationStates CQzChangeRequestBase<B>::GetClassificationForOtherChangedDocument(
    FWxSceneDoc*, FWxSceneDoc* other) const {
  const RSeDBCommandClassificationStates own = this->Classification();
  if (!m_processor || !other) return own;
  const std::vector<std::wstring>& listed = m_processor->AffectedDocuments();
  if (listed.empty()) return own;
  const std::wstring path = other->GetPathName();
  // The runtime's comparison in the "C" locale: ASCII letters fold, no others.
  for (size_t i = 0; i < listed.size(); ++i)
    if (_wcsicmp(listed[i].c_str(), path.c_str()) == 0)
      return CQzChangeProcessor::GetProcessorDocumentClassification(m_processor, static_cast<LONG>(i));
  return CQzChangeProcessor::GetProcessorDocumentClassification(m_processor, -1);
}

// One listed name is enough, even if no database is found for it later.
template <class B>
bool CQzChangeRequestBase<B>::UseAlternateDatabaseForDirtying() const {
  return m_processor && !m_processor->AffectedDocuments().empty();
}

// Names without a database are skipped, so positions in the result need not match those in the
// list.
template <class B>
std::vector<RSeDatabase*> CQzChangeRequestBase<B>::GetAlternateDatabaseForDirtying(FWxSceneDoc*) const {
  std::vector<RSeDatabase*> databases;
  if (!m_processor) return databases;
  for (const std::wstring& name : m_processor->AffectedDocuments()) {
    UFRxRep* rep = UFRxRep::GetRepForAPIByName(name);
    RSeDatabase* database = rep ? rep->Database(0) : nullptr;
    if (database) databases.push_back(database);
  }
  return databases;
}

// The member bodies are defined in this source file, so both request kinds are instantiated here
// for other files to link against.
template class CQzChangeRequestBase<FWxChangeRequest>;
template class CQzChangeRequestBase<FWxNoTxnRequest>;

// Run-time classes and registration.

namespace {

// Made without a processor; until InitFromTranscript has supplied one, _Execute and Script answer
// with a failure.
CObject* CreateChangeRequest() { return new (std::nothrow) CQzChangeRequest(1, nullptr); }
CObject* CreateNoTxnRequest() { return new (std::nothrow) CQzNoTxnRequest(2, nullptr); }

CRuntimeClass g_changeRequestClass = {"CQzChangeRequest", sizeof(CQzChangeRequest), 0xFFFF, &CreateChangeRequest,
                                      &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_noTxnRequestClass = {"CQzNoTxnRequest", sizeof(CQzNoTxnRequest), 0xFFFF, &CreateNoTxnRequest,
                                     &FWxNoTxnRequest::GetThisClass, nullptr};

// Both classes join the transcript manager while the library initialises; the answers are not used.
const bool g_registered = [] {
  FWxTranscriptMgr* manager = SVxUtil::GetTranscriptMgr();
  // These are the record names that Script writes, so each record leads back to the class that
  // wrote it.
  manager->RegisterRequest(&g_changeRequestClass, kQzApiChangeRecord);
  manager->RegisterRequest(&g_noTxnRequestClass, kQzApiNoTxnChangeRecord);
  return true;
}();

}  // namespace

CRuntimeClass* CQzChangeRequest::GetRuntimeClass() const { return &g_changeRequestClass; }
CRuntimeClass* CQzChangeRequest::GetThisClass() { return &g_changeRequestClass; }
CRuntimeClass* CQzNoTxnRequest::GetRuntimeClass() const { return &g_noTxnRequestClass; }
CRuntimeClass* CQzNoTxnRequest::GetThisClass() { return &g_noTxnRequestClass; }
