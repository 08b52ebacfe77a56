/*
 * Supplies the default behaviour of change requests, so that a derived request overrides only the
 * steps it needs. By default the steps succeed, the optional features are off, and the
 * classification given to the constructor is the one reported. Requests are reference counted
 * through Release, and a counter follows how many are alive. The no-transaction base adds its own
 * runtime class, and SVxNoTxnRequest takes its identity text from its name.
 */
#include "fwxchangerequest.h"

#include "qzcontrol.h"
#include "qztext.h"
#include "svxnotxnrequest.h"

namespace {
// Neither request base is made by name: only the requests derived from them are.
CRuntimeClass g_classFWxChangeRequest = {"FWxChangeRequest", sizeof(FWxChangeRequest), 0xFFFF, nullptr,
                                         &CObject::GetThisClass, nullptr};
// Links to its base through GetThisClass, so a type test can walk from FWxNoTxnRequest to
// FWxChangeRequest and on to CObject.
CRuntimeClass g_classFWxNoTxnRequest = {"FWxNoTxnRequest", sizeof(FWxNoTxnRequest), 0xFFFF, nullptr,
                                        &FWxChangeRequest::GetThisClass, nullptr};
}  // namespace

FWxChangeRequest::FWxChangeRequest(RSeDBCommandClassificationStates classification)
    : m_classification(classification) {
  // Balanced in the destructor, so it also covers requests made on the stack that never go through
  // Release.
  QzControl::CountUp("framework.requests");
}

FWxChangeRequest::~FWxChangeRequest() { QzControl::CountDown("framework.requests"); }

ULONG FWxChangeRequest::Release() {
  // The new count is kept in a local because m_refs no longer exists once the object has deleted
  // itself. A request on the stack must not be brought to zero here, since delete is only valid
  // for memory from new.
  const ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

CRuntimeClass* FWxChangeRequest::GetThisClass() { return &g_classFWxChangeRequest; }
// A derived request has to override this together with GetThisClass, or it will report itself as
// the base class.
CRuntimeClass* FWxChangeRequest::GetRuntimeClass() const { return GetThisClass(); }
void FWxChangeRequest::Serialize(CArchive&) {}
void FWxChangeRequest::AssertValid() const {}
void FWxChangeRequest::Dump(CDumpContext&) const {}
UTxStringResource FWxChangeRequest::GetRequestIdentity() const { return {}; }
std::wstring FWxChangeRequest::GetRequestIdentityString() const { return {}; }
UTxResult FWxChangeRequest::Script(FWxSceneDoc*) { return UTxResult::Success(); }
UTxResult FWxChangeRequest::InitFromTranscript(FWxSceneDoc*, const std::wstring&) { return UTxResult::Success(); }
// Accepts any input; a request with preconditions must check them in its own override.
UTxResult FWxChangeRequest::ValidateInputs(FWxSceneDoc*) { return UTxResult::Success(); }
bool FWxChangeRequest::IdentifyTxn() const { return true; }
bool FWxChangeRequest::CheckPointTxn() const { return false; }
bool FWxChangeRequest::CommitTxn(FWxSceneDoc*) { return true; }
void FWxChangeRequest::AbortTxn(FWxSceneDoc*) {}
void FWxChangeRequest::OnPreAbortTxn(FWxSceneDoc*) {}
// Leaves the list as it is, so a request that changes further documents must add them itself.
void FWxChangeRequest::GetOtherChangedDocuments(FWxSceneDoc*, std::vector<FWxSceneDoc*>&) const {}
bool FWxChangeRequest::UseWaitCursor() const { return false; }
bool FWxChangeRequest::AllowIgnore() const { return false; }
bool FWxChangeRequest::IsChild() const { return false; }
bool FWxChangeRequest::RespectInnerRequest(FWxChangeRequest*) const { return false; }
// Ignores both documents: another changed document gets the same classification as the request
// itself.
RSeDBCommandClassificationStates FWxChangeRequest::GetClassificationForOtherChangedDocument(FWxSceneDoc*,
                                                                                           FWxSceneDoc*) const {
  return m_classification;
}
RSeDBCommandClassificationStates FWxChangeRequest::ChooseClassification() const { return m_classification; }
void FWxChangeRequest::CacheInputStrings() {}
bool FWxChangeRequest::UseAlternateDatabaseForDirtying() const { return false; }
std::vector<RSeDatabase*> FWxChangeRequest::GetAlternateDatabaseForDirtying(FWxSceneDoc*) const { return {}; }
bool FWxChangeRequest::ModifiesSelectedObjects() const { return false; }
void FWxChangeRequest::AddVYLCustomData() {}
bool FWxChangeRequest::BlockRegisterEditingRep() const { return false; }
bool FWxChangeRequest::BlockRegisterOtherDocumentEditingRep() const { return false; }
bool FWxChangeRequest::SupportMemberExecute() const { return false; }
bool FWxChangeRequest::SupportPreMemberExecute() const { return false; }
bool FWxChangeRequest::SupportPostMemberExecute() const { return false; }
bool FWxChangeRequest::SupportRevAllFactoryRows() const { return false; }
FWxSceneDoc* FWxChangeRequest::TargetDocument() const { return nullptr; }
// The phases succeed by default, so a request that overrides _Execute alone is not held up by the
// steps before and after it.
UTxResult FWxChangeRequest::_PreExecute(FWxSceneDoc*) { return UTxResult::Success(); }
UTxResult FWxChangeRequest::_Execute(FWxSceneDoc*) { return UTxResult::Success(); }
UTxResult FWxChangeRequest::_PostExecute(FWxSceneDoc*) { return UTxResult::Success(); }
UTxResult FWxChangeRequest::_PreMemberExecute(FWxSceneDoc*) { return UTxResult::Success(); }
UTxResult FWxChangeRequest::_PostMemberExecute(FWxSceneDoc*) { return UTxResult::Success(); }
// A request that leaves the document's content alone should override this, since the default
// answer is to mark it dirty.
bool FWxChangeRequest::ShouldDirtyDocument(FWxSceneDoc*) const { return true; }

// The value is only passed down and stored: SVxNoTxnRequest gives 2, so ChooseClassification
// answers 2 unless it is overridden.
FWxNoTxnRequest::FWxNoTxnRequest(RSeDBCommandClassificationStates classification)
    : FWxChangeRequest(classification) {}
CRuntimeClass* FWxNoTxnRequest::GetThisClass() { return &g_classFWxNoTxnRequest; }
CRuntimeClass* FWxNoTxnRequest::GetRuntimeClass() const { return GetThisClass(); }
UTxResult FWxNoTxnRequest::ValidateInputs(FWxSceneDoc*) { return UTxResult::Success(); }

// Name is taken to be UTF-8, so a name with characters beyond ASCII has to be encoded that way.
std::wstring SVxNoTxnRequest::GetRequestIdentityString() const { return QzText::FromUtf8(Name()); }

FWxPostProcessFlags& FWxPostProcessFlags::Current() {
  // One object for the whole process: a flag set for one request stays set for the next until
  // someone resets it.
  static FWxPostProcessFlags flags;
  return flags;
}
