/*
 * Runs one add-in command as a change request and raises the add-in's events for it. Execute wraps
 * the processor in a request and hands it either to the document, with transaction, guard and
 * modified flags handled around it, or to the application; the request then comes back through the
 * static Fire functions. The settings and lists must be in place before Execute, because the
 * classification, the guard and the transaction are settled from them before the request runs.
 * Processors share two process-wide things: the list of live processors and the API-call block,
 * which the post-process hook makes and which goes when a wrapped run closes or the last processor
 * dies.
 */
#include "qzchangeprocessor.h"

#include <atlcomcli.h>

#include <qzaccess.h>
#include <qzevents.h>
#include <qzprivateinterfaces.h>
#include <qzutil.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "apiobject.h"
#include "apiroutines.h"
#include "duxdelaydimcleanup.h"
#include "fwx.h"
#include "fwxscenedoc.h"
#include "ifxdocument.h"
#include "smartptr.h"
#include "qzapplicationbase.h"
#include "qzchangedefinition.h"
#include "qzchangerequest.h"
#include <qztext.h>
#include "rsedatabase.h"
#include "rsetxn.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "ufrxrep.h"
#include "xliveobjects.h"

namespace {

// The answer whenever nothing more exact can be had: no processor, no Application, command type
// 128 or a failed mapping.
constexpr ULONG kDefaultClassification = 0x82000;

using LiveProcessors = QzLiveObjects<CQzChangeProcessor>;

// The API-call block: while it exists, Execute refuses to run. It reads permitted, writes not; it
// outlives the application path's scope it may be made in (the post-process hook runs inside that
// scope), which the access scope's out-of-order ending allows.
std::unique_ptr<QzAccess::QzInvokeSetting>& ApiCallBlock() {
  // What is static is the pointer, built on first use; the setting behind it comes and goes, and a
  // null pointer means that Execute may run.
  static std::unique_ptr<QzAccess::QzInvokeSetting> block;
  return block;
}

void DeleteApiCallBlock() { ApiCallBlock().reset(); }

VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// T follows the out argument, so the property getters share one null check: E_INVALIDARG and
// nothing written.
template <class T>
HRESULT GetFlag(bool flag, T* out) {
  if (!out) return E_INVALIDARG;
  *out = ToVariantBool(flag);
  return S_OK;
}

// The elements of a one-dimensional BSTR array, in order, each given to take; a null element
// stops the walk with E_INVALIDARG (what take did before stays). Arrays of another shape or
// element type give E_INVALIDARG before take is called.
template <class Take>
HRESULT WalkNames(SAFEARRAY** names, Take&& take) {
  if (!names || !*names) return E_INVALIDARG;
  SAFEARRAY* array = *names;
  if (SafeArrayGetDim(array) != 1) return E_INVALIDARG;
  VARTYPE type = VT_EMPTY;
  // SafeArrayGetElement copies as many bytes as the array's own element size, so the type must be
  // known to be BSTR before a BSTR variable is offered as the target.
  if (FAILED(SafeArrayGetVartype(array, &type)) || type != VT_BSTR) return E_INVALIDARG;
  // An empty array has an upper bound one below its lower one, such as 0 and -1; the loop then
  // never runs and the answer is S_OK.
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
    return E_INVALIDARG;
  return ApiBody("ChangeProcessor names", [&]() -> HRESULT {
    for (LONG i = lower; i <= upper; ++i) {
      BSTR element = nullptr;
      LONG index = i;
      // SafeArrayGetElement hands out a fresh copy of the string, which is why each element is
      // freed here once its text is in the wstring.
      QZ_RETURN_IF_FAILED(SafeArrayGetElement(array, &index, &element));
      if (!element) return E_INVALIDARG;
      std::wstring name(element);
      SysFreeString(element);
      take(std::move(name));
    }
    return S_OK;
  });
}

// The Application's private face; null without an Application.
CQzApplicationBase* ApplicationBase(ATL::CComPtr<IDispatch>& holder) {
  // The returned pointer carries no reference of its own: the one in holder keeps the Application
  // alive, so holder must outlive every use of the result.
  if (FAILED(QzUtil::GetApplication(&holder)) || !holder) return nullptr;
  ATL::CComPtr<_IQzApplicationSupport> support;
  if (FAILED(holder->QueryInterface(IID__IQzApplicationSupport, reinterpret_cast<void**>(&support))) || !support)
    return nullptr;
  // The cast has no run-time check; it relies on CQzApplicationBase being the class that
  // implements _IQzApplicationSupport.
  return static_cast<CQzApplicationBase*>(support.p);
}

// The scene document of a document object; null when it has none.
HRESULT SceneDocOf(IUnknown* document, FWxSceneDoc** scene) {
  *scene = nullptr;
  ATL::CComPtr<_IQzTalmarisDocumentSupport> support;
  if (FAILED(document->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))) ||
      !support)
    return E_FAIL;
  // The document's own HRESULT is passed on, so callers that need a scene test both the result and
  // the pointer.
  return support->GetSceneDoc(scene);
}

// The scene document owning a database, through its owner object; null for none.
FWxSceneDoc* SceneDocOfDatabase(RSeDatabase* database) {
  IUnknown* owner = database ? database->GetOwner() : nullptr;
  FWxSceneDoc* scene = nullptr;
  if (!owner || FAILED(SceneDocOf(owner, &scene))) return nullptr;
  return scene;
}

// Null when the name leads to no representation. ExecuteInDocument takes that as a sign to look
// the name up again after the request has run.
RSeDatabase* DatabaseByName(const std::wstring& name) {
  UFRxRep* rep = UFRxRep::GetRepForAPIByName(name);
  return rep ? rep->Database(0) : nullptr;
}

}  // namespace

// The definition is stored without a reference; _DoRef takes one when somebody besides the
// definition's list holds the processor. Joining the live list is what makes the processor visible
// to FromUnknown and to the post-process hook.
CQzChangeProcessor::CQzChangeProcessor(CQzChangeDefinition* definition, LONG commandType)
    : XUnknown(nullptr), XObjectSupport(this), m_definition(definition), m_commandType(commandType) {
  AttachConnectionPoints();
  LiveProcessors::Add(this);
  QzEvents::RegisterEventImpl(this, true, false, true);
}

CQzChangeProcessor::~CQzChangeProcessor() {
  // Removal comes first so that the emptiness test no longer counts this processor; the last one
  // to go takes the API-call block with it.
  LiveProcessors::Remove(this);
  if (LiveProcessors::All().empty()) DeleteApiCallBlock();
  QzEvents::RegisterEventImpl(this, false, false, true);
}

CQzChangeProcessor* CQzChangeProcessor::FromUnknown(IUnknown* object) { return LiveProcessors::FromUnknown(object); }

size_t CQzChangeProcessor::LiveCount() { return LiveProcessors::All().size(); }
bool CQzChangeProcessor::IsApiCallBlocked() { return ApiCallBlock() != nullptr; }

// Each local converts this to the base whose address belongs to the interface id. IDispatch and
// ChangeProcessorObject share one face.
HRESULT CQzChangeProcessor::InternalQueryInterface(REFIID riid, void** ppv) {
  ChangeProcessorObject* dispatch = this;
  IConnectionPointContainer* container = this;
  IProvideClassInfo* classInfo = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_IDispatch, dispatch},
                     {&IID_ChangeProcessorObject, dispatch},
                     {&IID_IConnectionPointContainer, container},
                     {&IID_IProvideClassInfo, classInfo},
                     {&IID__IQzObjectSupport, support}});
}

ULONG CQzChangeProcessor::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(CLSID_ChangeProcessor, cache);
}

// Ties the definition's life to outside holders, judging by the count before the change. When
// adding, 1 means that only the list holds the processor, so the first outsider (1 to 2) brings a
// reference on the definition. When releasing, 2 means the list and the last outsider, so the
// processor leaves the list. Counts above these change nothing.
void CQzChangeProcessor::_DoRef(bool adding) {
  CQzChangeDefinition* definition = m_definition;
  if (!definition) return;
  const ULONG count = PrivateRefCount();
  if (adding && count == 1) {
    definition->ExternalAddRef();
  } else if (!adding && count == 2) {
    // The cleared link keeps the list's nested Release quiet; this Release then ends the processor.
    m_definition = nullptr;
    // The definition has to live through RemoveProcessor, so its reference is given back only
    // afterwards, through the local copy, as the member is null by now.
    definition->RemoveProcessor(this);
    definition->ExternalRelease();
  }
}

// Classification.

ULONG CQzChangeProcessor::GetProcessorDocumentClassification(const CQzChangeProcessor* processor, LONG position) {
  if (!processor) return kDefaultClassification;
  // A position inside the list takes its own type, any other the processor's. With document types
  // {4, 2}, position 1 gives 2, while -1 and 2 both give m_commandType.
  const std::vector<LONG>& types = processor->m_documentCommandTypes;
  const LONG commandType = position >= 0 && static_cast<size_t>(position) < types.size()
                               ? types[static_cast<size_t>(position)]
                               : processor->m_commandType;
  ATL::CComPtr<IDispatch> holder;
  CQzApplicationBase* application = ApplicationBase(holder);
  // Tested before the fixed answers below, so without an Application even command type 4 gives the
  // default.
  if (!application) return kDefaultClassification;
  if (commandType == 4) return 4;
  if (commandType == 128) return kDefaultClassification;
  ULONG classification = kDefaultClassification;
  if (FAILED(application->MapCmdTypeToCmdClass(commandType, &classification))) return kDefaultClassification;
  return classification;
}

// Events.

HRESULT CQzChangeProcessor::FireProcessorExecute(CQzChangeProcessor* processor, Document* document,
                                                 NameValueMap* context, VARIANT_BOOL* succeeded) {
  // Switches off the listed notifications for the current transaction, fires OnExecute and
  // switches them on again, whatever the event returned.
  if (!processor) return E_INVALIDARG;
  // Names changed during the event count for later runs only.
  const std::vector<std::wstring> names = processor->m_suppressedNames;
  const RSeTxn* current = RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn);
  // Read once, so that both calls name the same transaction even if another is current after the
  // event. Without a current transaction the id is 0.
  const ULONG id = current ? current->Id() : 0;
  if (!names.empty()) SuppressChangeNotificationsByEventName(id, true, names);
  ATL::CComPtr<IUnknown> alive(processor->ControllingUnknown());
  const HRESULT hr = processor->Fire_OnExecute(document, context, succeeded);
  if (!names.empty()) SuppressChangeNotificationsByEventName(id, false, names);
  return hr;
}

HRESULT CQzChangeProcessor::FireProcessorReadInputs(CQzChangeProcessor* processor, Document* document, BSTR inputs,
                                                    NameValueMap* context) {
  if (!processor) return E_INVALIDARG;
  ATL::CComPtr<IUnknown> alive(processor->ControllingUnknown());
  return processor->Fire_OnReadInputs(document, inputs, context);
}

HRESULT CQzChangeProcessor::FireProcessorWriteInputs(CQzChangeProcessor* processor, Document* document,
                                                     NameValueMap* context, BSTR* inputs) {
  if (!processor) return E_INVALIDARG;
  ATL::CComPtr<IUnknown> alive(processor->ControllingUnknown());
  return processor->Fire_OnWriteInputs(document, context, inputs);
}

HRESULT CQzChangeProcessor::FireProcessorTerminate(CQzChangeProcessor* processor) {
  if (!processor) return E_INVALIDARG;
  ATL::CComPtr<IUnknown> alive(processor->ControllingUnknown());
  return processor->Fire_OnTerminate();
}

// Looks for a running processor whose own transaction is no longer the global one. With a recorded
// id of 12 and a global id of 15 the block is made; with 12 and 12 nothing happens. One match is
// enough, and a block that already exists is kept.
void CQzChangeProcessor::PostProcessChangeRequestHook(bool first) {
  if (first) return;
  SVxApp* app = SVxApp::Get();
  if (LiveProcessors::All().empty() || !app) return;
  const ULONG global = app->GetGlobalTransactionId();
  for (const CQzChangeProcessor* processor : LiveProcessors::All()) {
    if (processor->m_executing && processor->m_wrapInTransaction && processor->m_recordedTxnId != global) {
      if (!ApiCallBlock()) ApiCallBlock() = std::make_unique<QzAccess::QzInvokeSetting>(true, false);
      return;
    }
  }
}

// Properties.

HRESULT CQzChangeProcessor::get_Application(IDispatch** application) {
  QZ_CHECK_OUT(application);
  return QzUtil::GetApplication(application);
}

HRESULT CQzChangeProcessor::get_Parent(ChangeDefinitionObject** definition) {
  QZ_CHECK_OUT(definition);
  // A processor that has detached from its definition has no parent to answer.
  if (!m_definition) return E_FAIL;
  return m_definition->ExternalQueryInterface(IID_ChangeDefinitionObject, reinterpret_cast<void**>(definition));
}

HRESULT CQzChangeProcessor::get_Type(LONG* type) {
  QZ_CHECK_OUT(type);
  *type = kObjectType;
  return S_OK;
}

HRESULT CQzChangeProcessor::get_ShowChangeMessages(VARIANT_BOOL* show) { return GetFlag(m_showChangeMessages, show); }
HRESULT CQzChangeProcessor::put_ShowChangeMessages(VARIANT_BOOL show) {
  if (m_executing) return E_FAIL;
  m_showChangeMessages = show != VARIANT_FALSE;
  return S_OK;
}

HRESULT CQzChangeProcessor::get_WrapInTransaction(VARIANT_BOOL* wrap) { return GetFlag(m_wrapInTransaction, wrap); }
HRESULT CQzChangeProcessor::put_WrapInTransaction(VARIANT_BOOL wrap) {
  // Refused during a run because closeApiTransaction reads this flag again after the request:
  // switched off in between, it would leave the API transaction open.
  if (m_executing) return E_FAIL;
  m_wrapInTransaction = wrap != VARIANT_FALSE;
  return S_OK;
}

// True only while a wrapped run is under way and the global transaction is no longer the recorded
// one, the same test as the post-process hook makes. Outside a run it is false.
HRESULT CQzChangeProcessor::get_TransactionChanged(VARIANT_BOOL* changed) {
  QZ_CHECK_OUT(changed);
  SVxApp* app = SVxApp::Get();
  if (!app) return E_FAIL;
  *changed = ToVariantBool(m_executing && m_wrapInTransaction && app->GetGlobalTransactionId() != m_recordedTxnId);
  return S_OK;
}

HRESULT CQzChangeProcessor::get_Transacted(VARIANT_BOOL* transacted) { return GetFlag(m_transacted, transacted); }
HRESULT CQzChangeProcessor::put_Transacted(VARIANT_BOOL transacted) {
  if (m_executing) return E_FAIL;
  m_transacted = transacted != VARIANT_FALSE;
  return S_OK;
}

HRESULT CQzChangeProcessor::get_CoalesceWithPrevious(VARIANT_BOOL* coalesce) { return GetFlag(m_coalesce, coalesce); }
HRESULT CQzChangeProcessor::put_CoalesceWithPrevious(VARIANT_BOOL coalesce) {
  // Accepted during a run too: the flag is read after the request has returned and, in a replay,
  // after OnExecute, so the add-in can still decide inside its event.
  m_coalesce = coalesce != VARIANT_FALSE;
  return S_OK;
}

HRESULT CQzChangeProcessor::get_CommandType(LONG* commandType) {
  QZ_CHECK_OUT(commandType);
  *commandType = m_commandType;
  return S_OK;
}
HRESULT CQzChangeProcessor::put_CommandType(LONG commandType) {
  // Accepted during a run. The request's own classification is computed before the events, but
  // changed documents missing from a non-empty affected list are classified from this member at
  // the time of asking.
  m_commandType = commandType;
  return S_OK;
}

HRESULT CQzChangeProcessor::get_DelayDimensionCleanup(VARIANT_BOOL* delay) {
  return GetFlag(m_delayDimensionCleanup, delay);
}
HRESULT CQzChangeProcessor::put_DelayDimensionCleanup(VARIANT_BOOL delay) {
  m_delayDimensionCleanup = delay != VARIANT_FALSE;
  return S_OK;
}

// Only stored here; ExecuteInDocument passes both to ProcessChangeRequest, and the application
// path does not read them.
HRESULT CQzChangeProcessor::SetRequestFlags(VARIANT_BOOL flagA, VARIANT_BOOL flagB) {
  m_requestFlagA = flagA != VARIANT_FALSE;
  m_requestFlagB = flagB != VARIANT_FALSE;
  return S_OK;
}

// The status of the last request that reached a document. Runs that stop earlier and runs through
// the application leave it as it was; before the first one it is 2.
HRESULT CQzChangeProcessor::get_LastRequestStatus(LONG* status) {
  QZ_CHECK_OUT(status);
  *status = static_cast<LONG>(m_lastRequestStatus);
  return S_OK;
}

// Lists.

HRESULT CQzChangeProcessor::SetAffectedDocuments(SAFEARRAY** names, VARIANT commandTypes) {
  // WalkNames makes these checks too, but here they come before the lists are cleared, so an array
  // of the wrong shape leaves the old lists whole. A failure further down leaves the new lists as
  // far as they were filled.
  if (!names || !*names || SafeArrayGetDim(*names) != 1) return E_INVALIDARG;
  VARTYPE nameType = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(*names, &nameType)) || nameType != VT_BSTR) return E_INVALIDARG;
  m_affectedDocuments.clear();
  m_documentCommandTypes.clear();
  QZ_RETURN_IF_FAILED(WalkNames(names, [&](std::wstring name) { m_affectedDocuments.push_back(std::move(name)); }));

  const VARTYPE vt = commandTypes.vt;
  // No types given, a missing optional argument (VT_ERROR) included, is a success with an empty
  // type list. ExecuteInDocument then handles no listed document itself, though the names still
  // count when the request is asked about other documents.
  if (vt == VT_EMPTY || vt == VT_NULL || vt == VT_ERROR || !(vt & VT_ARRAY)) return S_OK;
  // By reference the variant holds a pointer to the array pointer, either of which may be null;
  // that counts as no types given.
  SAFEARRAY* array = (vt & VT_BYREF) ? (commandTypes.pparray ? *commandTypes.pparray : nullptr) : commandTypes.parray;
  if (!array) return S_OK;
  const VARTYPE elementType = vt & VT_TYPEMASK;
  VARTYPE ownType = VT_EMPTY;
  QZ_RETURN_IF_FAILED(SafeArrayGetVartype(array, &ownType));
  // The variant's tag decides which variable receives the elements, while the array's own type
  // decides how many bytes are copied, so the two must agree.
  if (ownType != elementType) return E_INVALIDARG;
  // Arrays of other element types are ignored, as if no types were given.
  if (elementType != VT_I2 && elementType != VT_I4 && elementType != VT_USERDEFINED) return S_OK;

  const UINT dims = SafeArrayGetDim(array);
  if (dims == 0) return E_INVALIDARG;
  LONG lower = 0, upper = -1;
  QZ_RETURN_IF_FAILED(SafeArrayGetLBound(array, 1, &lower));
  QZ_RETURN_IF_FAILED(SafeArrayGetUBound(array, 1, &upper));
  if (elementType == VT_USERDEFINED) {
    if (dims != 1) return E_INVALIDARG;
    // Bounds 0 to 2 make 3, and the empty 0 to -1 makes 0.
    const size_t count = upper >= lower ? static_cast<size_t>(upper - lower) + 1 : 0;
    const size_t names = m_affectedDocuments.size();
    // By reference there must be one type for each name, by value there may be fewer. Three names
    // with two types pass by value and fail by reference. Arrays of VT_I2 and VT_I4 are not held
    // to this.
    if ((vt & VT_BYREF) ? count != names : count > names) return E_INVALIDARG;
  }
  // Other dimensions stay at their lower bounds: only the first one is read.
  std::vector<LONG> index(dims);
  for (UINT d = 0; d < dims; ++d) QZ_RETURN_IF_FAILED(SafeArrayGetLBound(array, d + 1, &index[d]));
  for (LONG i = lower; i <= upper; ++i) {
    index[0] = i;
    LONG value = 0;
    if (elementType == VT_I2) {
      // A two-byte element needs a two-byte target; it is widened afterwards.
      SHORT shortValue = 0;
      QZ_RETURN_IF_FAILED(SafeArrayGetElement(array, index.data(), &shortValue));
      value = shortValue;
    } else {
      QZ_RETURN_IF_FAILED(SafeArrayGetElement(array, index.data(), &value));
    }
    // Zero is refused as a command type; the types before it stay in the list.
    if (value == 0) return E_INVALIDARG;
    m_documentCommandTypes.push_back(value);
  }
  return S_OK;
}

HRESULT CQzChangeProcessor::SuppressNotifications(SAFEARRAY** names, VARIANT_BOOL add) {
  const bool adding = add != VARIANT_FALSE;
  return WalkNames(names, [&](std::wstring name) {
    // Names are compared and kept in upper case, so two spellings that differ only in case make
    // one entry. Adding a name twice or removing an unknown one changes nothing.
    name = QzText::UpperCase(name);
    auto it = std::find(m_suppressedNames.begin(), m_suppressedNames.end(), name);
    if (adding && it == m_suppressedNames.end()) m_suppressedNames.push_back(std::move(name));
    if (!adding && it != m_suppressedNames.end()) m_suppressedNames.erase(it);
  });
}

// Execute.

HRESULT CQzChangeProcessor::Execute(Document* document) {
  if (ApiCallBlock()) return E_FAIL;
  // ExecuteInDocument relies on this test when it records the transaction id without checking the
  // application again.
  if (!SVxApp::Get()) return E_FAIL;
  // The add-in may let go of the processor during its own event.
  ATL::CComPtr<IUnknown> alive(ControllingUnknown());
  return ApiBody("ChangeProcessor::Execute", [&]() -> HRESULT {
    return m_transacted ? ExecuteInDocument(document) : ExecuteInApplication(document);
  });
}

// Opens the API transaction if asked, sets the guard and hands the request to the document.
// Afterwards the order matters: guard off, modified flags put right, databases dirtied,
// transaction closed and, last, coalescing. Failures before the transaction is open return
// directly; later ones go through closeApiTransaction.
HRESULT CQzChangeProcessor::ExecuteInDocument(Document* document) {
  if (!document) return E_INVALIDARG;
  ATL::CComPtr<_IQzTalmarisDocumentSupport> support;
  if (FAILED(document->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))) ||
      !support)
    return E_FAIL;
  const ULONG classification = GetProcessorDocumentClassification(this, -1);
  // The request takes its own reference on the processor and fires OnTerminate when it is
  // destroyed.
  SmartPtr<FWxChangeRequest> request = SmartPtr<FWxChangeRequest>::Adopt(new (std::nothrow) CQzChangeRequest(classification, this));
  if (!request) return E_OUTOFMEMORY;

  // Step 4: the API transaction.
  ATL::CComPtr<Transaction> transaction;
  if (m_wrapInTransaction) {
    ATL::CComPtr<IDispatch> holder;
    CQzApplicationBase* application = ApplicationBase(holder);
    if (!application) return E_FAIL;
    ATL::CComPtr<TransactionManager> manager;
    QZ_RETURN_IF_FAILED(application->get_TransactionManager(&manager));
    if (!manager) return E_FAIL;
    // The transaction is named after the definition, so a detached processor cannot run wrapped.
    if (!m_definition) return E_FAIL;
    ATL::CComBSTR name(m_definition->DisplayName().c_str());
    // A null BSTR for a name that is not empty means that the copy could not be allocated.
    if (!name && !m_definition->DisplayName().empty()) return E_OUTOFMEMORY;
    QZ_RETURN_IF_FAILED(manager->StartGlobalTransaction(document, name, &transaction));
    // Taken straight after the start, this is the id of the processor's own transaction, against
    // which the hook and get_TransactionChanged compare.
    m_recordedTxnId = SVxApp::Get()->GetGlobalTransactionId();
  }
  // What step 19 does, also for the early exits of steps 5 to 9, so that no global transaction is
  // left open behind a failed run.
  auto closeApiTransaction = [&](HRESULT result) {
    if (!m_wrapInTransaction) return;
    if (transaction) {
      // A failed run is aborted only while a global transaction is still open.
      if (SUCCEEDED(result)) {
        transaction->End();
      } else if (SVxApp::Get() && SVxApp::Get()->GetGlobalTransactionId() != kNoTransaction) {
        transaction->Abort();
      }
    }
    m_recordedTxnId = kNoTransaction;
    DeleteApiCallBlock();
  };

  // Step 5.
  FWxSceneDoc* scene = nullptr;
  {
    ATL::CComPtr<_IQzTalmarisDocumentSupport> again;
    HRESULT hr = document->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&again));
    if (SUCCEEDED(hr) && again) hr = again->GetSceneDoc(&scene);
    // Success without a scene counts as failure, since the steps below use the pointer unchecked.
    if (SUCCEEDED(hr) && !scene) hr = E_FAIL;
    if (FAILED(hr)) {
      closeApiTransaction(hr);
      return hr;
    }
  }
  // Steps 6 and 7.
  const bool modifiedAfter = scene->IsModified() || RSe::IsConsideredDirty(classification);
  const bool guardsMain = m_commandType == 2 || m_commandType == 4 || m_commandType == 128;
  // Optional, so that the guard can be ended in step 16, before the flags are written, and not at
  // the end of the function. For other command types it starts without the main database and still
  // takes the listed ones.
  std::optional<RSeDatabase::Teflon> guard;
  guard.emplace(guardsMain ? scene->GetRSeDb() : nullptr, classification);

  // Step 8.
  const size_t listed = std::min(m_affectedDocuments.size(), m_documentCommandTypes.size());
  // An entry left null marks a document whose database was not found before the run; step 15 tries
  // it again.
  std::vector<RSeDatabase*> databases(listed, nullptr);
  std::vector<FWxSceneDoc*> restoreClean;
  for (size_t i = 0; i < listed; ++i) {
    const ULONG docClass = GetProcessorDocumentClassification(this, static_cast<LONG>(i));
    RSeDatabase* database = DatabaseByName(m_affectedDocuments[i]);
    if (!database) continue;
    guard->AddDatabase(database, docClass, false);
    databases[i] = database;
    // Only documents that are clean now are noted for clearing; one with earlier unsaved changes
    // must keep its flag.
    if (!RSe::IsConsideredDirty(docClass)) {
      FWxSceneDoc* other = SceneDocOfDatabase(database);
      if (other && !other->IsModified()) restoreClean.push_back(other);
    }
  }

  // Step 9.
  IFxDocument* fxDocument = FWx::InterfaceSet(scene, UTxGuidForIFxDocument);
  if (!fxDocument) {
    // The guard goes before the transaction is closed, as on the normal path.
    guard.reset();
    closeApiTransaction(E_FAIL);
    return E_FAIL;
  }

  // Steps 10 to 14.
  m_executing = true;
  ULONG status = 0;
  HRESULT result;
  {
    // The inner braces end the delayed cleanup and the message suppression as soon as the request
    // returns, before step 15 adds further databases.
    std::optional<DUxDelayDimCleanup> delayCleanup;
    if (fxDocument->GetDocumentKind() == 4 && m_delayDimensionCleanup) delayCleanup.emplace();
    QzAccess::SuppressChangeMessages messages(!m_showChangeMessages);
    result = support->ProcessChangeRequest(request, true, m_requestFlagA, false, m_requestFlagB, &status);
  }
  // Kept for a failed request as well, so the add-in can ask for it afterwards.
  m_lastRequestStatus = status;

  // Step 15.
  for (size_t i = 0; i < listed; ++i) {
    // Left are the documents that could not be found before the request. There is no earlier state
    // to compare with, so a modified one whose classification does not count as dirtying is noted
    // for clearing.
    if (databases[i]) continue;
    RSeDatabase* database = DatabaseByName(m_affectedDocuments[i]);
    if (!database) continue;
    const ULONG docClass = GetProcessorDocumentClassification(this, static_cast<LONG>(i));
    guard->AddDatabase(database, docClass, true);
    if (!RSe::IsConsideredDirty(docClass)) {
      FWxSceneDoc* other = SceneDocOfDatabase(database);
      if (other && other->IsModified()) restoreClean.push_back(other);
    }
  }
  // Step 16.
  m_executing = false;
  guard.reset();

  // Steps 17 and 18.
  scene->SetModifiedFlag(modifiedAfter);
  for (auto it = restoreClean.rbegin(); it != restoreClean.rend(); ++it)
    if ((*it)->IsModified()) (*it)->SetModifiedFlag(false);
  // Covers only the databases found before the run; the entries of those found in step 15 are
  // still null here.
  for (size_t i = 0; i < listed; ++i) {
    if (!databases[i]) continue;
    const ULONG docClass = GetProcessorDocumentClassification(this, static_cast<LONG>(i));
    if (databases[i]->HasChangesFor(docClass, true) && RSe::IsConsideredDirty(docClass)) databases[i]->DirtyFor(docClass);
  }

  // Step 19.
  closeApiTransaction(result);

  // Steps 20 to 23.
  if (FAILED(result) || !m_coalesce) return result;
  // The merge needs this run's transaction completed, hence its place after the close. If it
  // cannot be done the answer is E_FAIL, although the change itself stays in place.
  return QzMergeLastWithPreviousIdedTxn() ? result : E_FAIL;
}

// A null document is allowed and leaves the scene null. The wrap and request-flag settings are not
// read here, and m_executing stays false, so the setters that refuse during a document run accept
// values inside these events.
HRESULT CQzChangeProcessor::ExecuteInApplication(Document* document) {
  const ULONG classification = GetProcessorDocumentClassification(this, -1);
  SmartPtr<FWxNoTxnRequest> request = SmartPtr<FWxNoTxnRequest>::Adopt(new (std::nothrow) CQzNoTxnRequest(classification, this));
  if (!request) return E_OUTOFMEMORY;
  FWxSceneDoc* scene = nullptr;
  if (document) QZ_RETURN_IF_FAILED(SceneDocOf(document, &scene));
  QzAccess::QzInvokeSetting scope(true, false);
  // The framework's detailed result is reduced to success or E_FAIL.
  return SVxApp::ProcessNoTxnRequest(*request, scene).IsSuccess() ? S_OK : E_FAIL;
}
