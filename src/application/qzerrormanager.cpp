/*
 * Gives automation clients access to the pending UTxMessage list: they can add errors and
 * warnings, read them as XML or as the last text, and delete them. The list belongs to UTxMessage
 * and the methods read it afresh on each call, so this object stores no messages. A separator at
 * the top level of the list marks an active message section; text and XML skip separators, while
 * Clear refuses to run as long as one is there. Lifetime is tied to the Application through
 * _DoRef, which takes and gives back a reference on it.
 */
#include "qzerrormanager.h"

#include <qzfilerefutil.h>
#include <qzprivateinterfaces.h>

#include <string>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "fbxxmlelement.h"
#include "qzapplicationbase.h"
#include "qzmessagesection.h"
#include "utxresult.h"
#include "xkeepalive.h"

// Fails the build where pointers are 4 bytes, since the casts in DelegateToUserInterface would
// then cut the values.
static_assert(sizeof(LONGLONG) == sizeof(LONG_PTR), "the delegation's pointer-sized values travel as LONGLONG");

namespace {

const UTxError kAddedError{L"QzErrorManager", 0xE0000000u, 79};
const UTxWarning kAddedWarning{L"QzErrorManager", 0xA0000000u, 81};

// Copies up to the first null character. Empty text still gives a non-null BSTR, so null means
// that memory ran out.
HRESULT CopyOut(const std::wstring& text, BSTR* out) {
  *out = SysAllocString(text.c_str());
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// Goes down the last branch: takes the last entry that is no separator, then repeats in its
// children until a message has no child list. For A, B with children C and D, then a separator, it
// skips the separator, enters B and returns D. A child list without a real message gives null, not
// the parent.
const UTxMessage* CQzErrorManager::FindLastMessage(const UTxMessage::List& list) {
  const UTxMessage::List* current = &list;
  for (;;) {
    const UTxMessage* last = nullptr;
    for (auto it = current->rbegin(); it != current->rend(); ++it) {
      if (!(*it)->IsSeparator()) {
        last = *it;
        break;
      }
    }
    if (!last) return nullptr;
    const UTxMessage::List* children = last->GetChildren();
    if (!children) return last;
    current = children;
  }
}

void CQzErrorManager::BuildMessagesXml(const UTxMessage::List& list, FBxXmlElement& parent) {
  for (const UTxMessage* message : list) {
    if (message->IsSeparator()) continue;
    const UTxResult& result = message->GetResult();
    const wchar_t* name = result.IsError() ? L"Error" : result.IsWarning() ? L"Warning" : nullptr;
    // A message that is neither error nor warning is left out together with its children, because
    // the recursion below is not reached.
    if (!name) continue;
    FBxXmlElement element(name);
    element.SetAttribute(L"Message", message->GetString(true));
    // Children are added before the element is moved into its parent. An error with a warning
    // below it becomes a Warning element inside an Error element.
    if (const UTxMessage::List* children = message->GetChildren()) BuildMessagesXml(*children, element);
    parent.AppendChild(std::move(element));
  }
}

HRESULT CQzErrorManager::InternalQueryInterface(REFIID riid, void** ppv) {
  ErrorManager* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_ErrorManager, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzErrorManager::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ErrorManager, cache);
}

void CQzErrorManager::_DoRef(bool adding) {
  // Once the Application has been let go, the pointer is null and later reference changes stop
  // here.
  if (!m_application || !QzIsOwnerRefChange(*this, adding)) return;
  QzDoRefInProgress<CQzErrorManager> running(this);
  // The calls below can change reference counts and lead back into this method; the nested call
  // ends here.
  if (!running.Entered()) return;
  if (adding) {
    m_application->AddRef();
    return;
  }
  // The Application's release of its member comes back here with the pointer already cleared.
  CQzApplicationBase* application = m_application;
  m_application = nullptr;
  // This may drop the Application's reference to this object, so from here on only the local
  // pointer is used. The reference taken when adding is given back last, which keeps the
  // Application alive during the call.
  application->ReleaseErrorManager(this);
  application->Release();
}

HRESULT CQzErrorManager::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kErrorManagerObject;
  return S_OK;
}

HRESULT CQzErrorManager::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzErrorManager::get_Parent(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzErrorManager::AddMessage(BSTR text, VARIANT_BOOL isError, VARIANT) {
  // SysStringLen gives 0 for a null BSTR, so this refuses both null and empty text.
  if (SysStringLen(text) == 0) return E_INVALIDARG;
  return ApiBody("AddMessage", [&]() -> HRESULT {
    const std::wstring message(text, SysStringLen(text));
    UTxResult result;
    {
      // The suspension covers only the making of the result; the block ends it before Construct
      // creates the message.
      UTxResultSuspendUserMessages quiet;
      result = isError ? UTxResult(kAddedError) : UTxResult(kAddedWarning);
    }
    UTxMessage::Construct(message, result);
    return S_OK;
  });
}

HRESULT CQzErrorManager::get_MessagesXml(BSTR* xml) {
  QZ_CHECK_OUT(xml);
  return ApiBody("get_MessagesXml", [&]() -> HRESULT {
    FBxXmlElement root(L"ErrorsAndWarnings");
    BuildMessagesXml(UTxMessage::GetPending(), root);
    return CopyOut(root.xml(), xml);
  });
}

HRESULT CQzErrorManager::Clear() {
  VARIANT_BOOL active = VARIANT_FALSE;
  QZ_RETURN_IF_FAILED(get_IsMessageSectionActive(&active));
  // Separators stand in the same list, so deleting it during a section would remove that section's
  // marker too.
  if (active) return E_FAIL;
  UTxMessage::DeletePending();
  return S_OK;
}

// Looks at top-level entries only: an error below a warning counts for get_HasWarnings but not for
// get_HasErrors. Going backwards doesn't change the answer, only how soon it is found.
HRESULT CQzErrorManager::HasTopLevel(VARIANT_BOOL* result, bool (*test)(const UTxMessage&)) {
  QZ_RETURN_IF_NULL(result, E_INVALIDARG);
  *result = VARIANT_FALSE;
  const UTxMessage::List& pending = UTxMessage::GetPending();
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    if (test(**it)) {
      *result = VARIANT_TRUE;
      break;
    }
  }
  return S_OK;
}

HRESULT CQzErrorManager::get_HasErrors(VARIANT_BOOL* result) {
  return HasTopLevel(result, [](const UTxMessage& m) { return !m.IsSeparator() && m.GetResult().IsError(); });
}

HRESULT CQzErrorManager::get_HasWarnings(VARIANT_BOOL* result) {
  return HasTopLevel(result, [](const UTxMessage& m) { return !m.IsSeparator() && m.GetResult().IsWarning(); });
}

HRESULT CQzErrorManager::get_IsMessageSectionActive(VARIANT_BOOL* result) {
  return HasTopLevel(result, [](const UTxMessage& m) { return m.IsSeparator(); });
}

HRESULT CQzErrorManager::get_LastMessage(BSTR* text) {
  QZ_CHECK_OUT(text);
  return ApiBody("get_LastMessage", [&]() -> HRESULT {
    const UTxMessage* last = FindLastMessage(UTxMessage::GetPending());
    // Having no message is a success, so a client must be ready for S_OK without text.
    if (!last) return S_OK;
    return CopyOut(last->GetString(true), text);
  });
}

HRESULT CQzErrorManager::DelegateToUserInterface(LONGLONG first, SHORT second, SHORT third, LONGLONG fourth) {
  _IQzPandeliUIPvtFactory* factory = QzFileRefUtil::PandeliUIPvtFactory();
  // Without a user-interface factory there is nobody to delegate to, and E_NOTIMPL tells the
  // client so.
  if (!factory) return E_NOTIMPL;
  return factory->DelegateToUserInterface(static_cast<LONG_PTR>(first), second, third, static_cast<LONG_PTR>(fourth));
}

HRESULT CQzErrorManager::StartMessageSection(MessageSection** section) {
  QZ_CHECK_OUT(section);
  return ApiBody("StartMessageSection",
                 [&]() -> HRESULT { return QzCreateApiObject<CQzMessageSection>(section, this); });
}
