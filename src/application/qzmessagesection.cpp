/*
 * Ties a group of pending messages to the lifetime of a COM object: construction opens the group,
 * and destruction ends it if no call has done so. m_parent doubles as the open flag, which Close,
 * Abort and the severity queries test and EndSection clears; an ended section cannot be opened
 * again.
 */
#include "qzmessagesection.h"

#include <memory>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzerrormanager.h"

CQzMessageSection::CQzMessageSection(CQzErrorManager* errorManager)
    : XUnknown(nullptr), m_errorManager(errorManager) {
  // The order matters: the parent's separator goes on the list before anything is held back.
  auto parent = std::make_unique<UTxResultMessageParent>();
  auto accumulator = std::make_unique<UTxAccumulateMessages>();
  // The raw members take over only when both objects exist. If making the second throws, the
  // destructor does not run, and the unique_ptr deletes the first.
  m_parent = parent.release();
  m_accumulator = accumulator.release();
  // Taken after everything that can throw, since only the destructor gives this reference back.
  if (m_errorManager) m_errorManager->ExternalAddRef();
}

CQzMessageSection::~CQzMessageSection() {
  EndSection();
  if (m_errorManager) m_errorManager->ExternalRelease();
}

// Can run again after an end: the pointers are null by then and deleting null does nothing, so
// Close followed by the destructor deletes each object once.
void CQzMessageSection::EndSection() {
  delete m_parent;
  m_parent = nullptr;
  delete m_accumulator;
  m_accumulator = nullptr;
}

HRESULT CQzMessageSection::InternalQueryInterface(REFIID riid, void** ppv) {
  MessageSection* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_MessageSection, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzMessageSection::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_MessageSection, cache);
}

HRESULT CQzMessageSection::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kMessageSectionObject;
  return S_OK;
}

HRESULT CQzMessageSection::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzMessageSection::get_Parent(ErrorManager** errorManager) {
  QZ_CHECK_OUT(errorManager);
  QZ_RETURN_IF_NULL(m_errorManager, E_FAIL);
  return m_errorManager->ExternalQueryInterface(IID_ErrorManager, reinterpret_cast<void**>(errorManager));
}

HRESULT CQzMessageSection::Close(BSTR text, VARIANT_BOOL isError, VARIANT context) {
  if (!m_errorManager || !m_parent) return E_FAIL;
  // An empty text, for example, comes back as E_INVALIDARG with the section still open, so the
  // caller can call Close again.
  QZ_RETURN_IF_FAILED(m_errorManager->AddMessage(text, isError, context));
  // Nothing else posts on the main thread between the two calls: the current message is the summary.
  const UTxMessage* summary = UTxMessage::GetCurrentMessage();
  if (!summary) return E_FAIL;
  // Must come before EndSection, which deletes the parent that does the adopting.
  m_parent->AdoptMessages(summary->GetResult());
  EndSection();
  return S_OK;
}

HRESULT CQzMessageSection::Abort() {
  if (!m_parent) return E_FAIL;
  m_parent->AbortMessages();
  EndSection();
  return S_OK;
}

HRESULT CQzMessageSection::HasPending(VARIANT_BOOL* result, uint32_t severity) {
  QZ_RETURN_IF_NULL(result, E_INVALIDARG);
  *result = VARIANT_FALSE;
  // An ended section still stores FALSE, so callers must check the HRESULT before trusting the
  // answer.
  if (!m_parent) return E_FAIL;
  if (m_parent->HasPending(severity, false)) *result = VARIANT_TRUE;
  return S_OK;
}

HRESULT CQzMessageSection::get_HasErrors(VARIANT_BOOL* result) { return HasPending(result, UTxResult::kErrorSeverity); }

HRESULT CQzMessageSection::get_HasWarnings(VARIANT_BOOL* result) {
  return HasPending(result, UTxResult::kWarningSeverity);
}

HRESULT CQzMessageSection::End() {
  EndSection();
  return S_OK;
}
