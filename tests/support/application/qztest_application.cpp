/*
 * Gives tests an application object whose answers they set through its fields, and helpers that
 * write each call they receive to a shared record. TestApplication registers itself with QzUtil
 * while it lives, so code that looks up the application reaches it. Its nested Application face
 * holds no answers of its own and reads or writes the owner's fields. FillEverySlot puts recording
 * objects into the application's member slots, after which the record shows the order in which
 * they are initialised, shut down and released.
 */
#include "qztest_application.h"

#include <qztext.h>

#include <gtest/gtest.h>

#include <qzutil.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzdispatchenum.h"

namespace QzTest {

TestApplication::TestApplication() : XUnknown(nullptr), XObjectSupport(this) {
  QzUtil::SetApplication(static_cast<TalmarisServerObject*>(this));
}

// Unregisters first, so that a later lookup through QzUtil does not reach a destroyed object.
TestApplication::~TestApplication() { QzUtil::SetApplication(nullptr); }

// A failed creation is reported as a test failure and gives null, so callers can go on to check
// the pointer.
TalmarisServerObject* TestApplication::Create() {
  TalmarisServerObject* server = nullptr;
  EXPECT_EQ(S_OK, QzCreateApiObject<TestApplication>(&server));
  return server;
}

// IDispatch is answered through the server interface, so both queries give one pointer. The
// Application interface is answered by a member object, a face the real server does not have.
HRESULT TestApplication::InternalQueryInterface(REFIID riid, void** ppv) {
  TalmarisServerObject* dispatch = this;
  return QzFindFace(riid, ppv,
                    {{&IID_TalmarisServerObject, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID__IQzObjectSupport, static_cast<_IQzObjectSupport*>(this)},
                     {&IID__IQzApplicationSupport, ApplicationSupport()},
                     {&IID_Application, static_cast<Application*>(&m_applicationFace)}});
}

HRESULT TestApplication::ApplicationFace::GetTypeInfoCount(UINT* count) {
  if (!count) return E_INVALIDARG;
  *count = 0;
  return S_OK;
}

HRESULT TestApplication::ApplicationFace::get_SilentOperation(VARIANT_BOOL* result) {
  if (!result) return E_INVALIDARG;
  // A failure set by the test wins and leaves the caller's value untouched.
  if (FAILED(m_owner->silentOperationGetResult)) return m_owner->silentOperationGetResult;
  *result = m_owner->silentOperation;
  return S_OK;
}

// When no failure is set, the call goes on to the owner's own implementation, null result pointer
// included.
HRESULT TestApplication::ApplicationFace::get_ActiveEditObject(IDispatch** result) {
  if (FAILED(m_owner->activeEditObjectResult)) {
    if (result) *result = nullptr;
    return m_owner->activeEditObjectResult;
  }
  return m_owner->get_ActiveEditObject(result);
}

// No object set means S_FALSE with a null result, not an error. Otherwise the caller gets a
// reference of its own to release.
HRESULT TestApplication::ApplicationFace::get_ActiveApplicationObject(IDispatch** result) {
  if (!result) return E_INVALIDARG;
  *result = m_owner->activeApplicationObject;
  if (!*result) return S_FALSE;
  (*result)->AddRef();
  return S_OK;
}

HRESULT TestApplication::ApplicationFace::get_ApplicationItems(ObjectsEnumeratorByVariant** result) {
  if (!result) return E_INVALIDARG;
  *result = nullptr;
  // Checked after the result is nulled, so a caller never sees an old pointer beside a failure.
  if (FAILED(m_owner->applicationItemsResult)) return m_owner->applicationItemsResult;
  QzVariantEnumMap map;
  for (const auto& [name, object] : m_owner->applicationItems) map[ATL::CComBSTR(name.c_str())] = object;
  return CreateObjectsEnumeratorByVariant(map, IID_ObjectsEnumeratorByVariant, reinterpret_cast<void**>(result), true);
}

HRESULT TestApplication::ApplicationFace::_RecordUsage(BSTR record) {
  // The length comes from the BSTR, so embedded null characters are kept; a null record has length
  // 0 and is stored as an empty string.
  m_owner->usageRecords.emplace_back(record ? record : L"", SysStringLen(record));
  return S_OK;
}

// Keeps each value put, in order, and also makes it the value the next get returns.
HRESULT TestApplication::ApplicationFace::put_SilentOperation(VARIANT_BOOL silent) {
  m_owner->silentOperationPuts.push_back(silent);
  m_owner->silentOperation = silent;
  return S_OK;
}

ULONG TestApplication::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFF;
  return ApiTypeInfoId(IID_TalmarisServerObject, cache);
}

// Remembers whether an application was given at the start, so that Release can later tell a
// pointer that was cleared from one that was never there.
RecordingMember::RecordingMember(std::string name, Record& record, CQzApplicationBase* application)
    : m_name(std::move(name)), m_record(record), m_application(application), m_keepsApplication(application) {}

HRESULT RecordingMember::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown) return E_NOINTERFACE;
  *ppv = static_cast<IUnknown*>(this);
  AddRef();
  return S_OK;
}

ULONG RecordingMember::Release() {
  // A Release too many becomes a test failure and returns 0, instead of wrapping the unsigned
  // count.
  if (m_refs == 0) {
    ADD_FAILURE() << m_name << ": Release without a reference";
    return 0;
  }
  std::string entry = m_name + " Release";
  if (m_keepsApplication) entry += m_application ? " (application set)" : " (application cleared)";
  m_record.push_back(entry);
  // Runs before the count drops, so the member is still alive while the callback looks at the
  // application.
  if (m_onRelease) m_onRelease();
  // The new count is copied because the member may not be read after it deletes itself.
  ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

HRESULT RecordingDesignCommonPvtFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID__IQzApplicationDesignCommonPvtFactory) return E_NOINTERFACE;
  *ppv = static_cast<_IQzApplicationDesignCommonPvtFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG RecordingDesignCommonPvtFactory::Release() {
  // Written at each Release, not only the last, so an extra reference taken and returned shows in
  // the record too.
  m_record.push_back("design-common private factory Release");
  ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

HRESULT RecordingDesignCommonPvtFactory::Initialize(LONG mode, IDispatch*) {
  m_record.push_back("design-common private factory Initialize(" + std::to_string(mode) + ")");
  return S_OK;
}

HRESULT RecordingDesignCommonPvtFactory::Shutdown() {
  m_record.push_back("design-common private factory Shutdown");
  return S_OK;
}

HRESULT RecordingDesignCommonPvtFactory::CreateThreadTableItem(SHORT value1, SHORT value2, BSTR value3, BSTR value4,
                                                                VARIANT value5, REFIID iid, void** out) {
  ATL::CComVariant fifth;
  // The fifth value is recorded as text whatever its type, or as a question mark if it cannot be
  // converted.
  const std::string text = SUCCEEDED(fifth.ChangeType(VT_BSTR, &value5)) && fifth.bstrVal
                               ? QzText::ToUtf8(fifth.bstrVal)
                               : std::string("?");
  m_record.push_back("design-common private factory CreateThreadTableItem(" + std::to_string(value1) + ", " +
                     std::to_string(value2) + ", " + QzText::ToUtf8(value3 ? value3 : L"") + ", " +
                     QzText::ToUtf8(value4 ? value4 : L"") + ", " + text + ")");
  if (out) *out = nullptr;
  // The call is already recorded by now, even when it fails. A set failure comes first, then a
  // missing item gives E_FAIL; with no out pointer the set result is returned as it is.
  if (FAILED(threadItemResult) || !out) return threadItemResult;
  if (!threadItem) return E_FAIL;
  return threadItem->QueryInterface(iid, out);
}

// Puts the observer's end in the same record as the releases, so a test can check its place among
// them.
RecordingTxnObserver::~RecordingTxnObserver() { m_record.push_back("transaction observer deleted"); }

// Walks the application's own member table, so a new row is filled without a change here unless it
// needs a special type. Flag rows hold no object and are skipped.
void FillEverySlot(TestApplication& application, Record& record) {
  for (const QzAppMemberRow& row : kQzAppMembers) {
    switch (row.made) {
      case QzAppMade::Flag:
        break;
      case QzAppMade::Observer:
        EXPECT_EQ(S_OK, application.FillTxnObserver(new RecordingTxnObserver(record)));
        break;
      case QzAppMade::DesignCommon:
        EXPECT_EQ(S_OK, application.FillDesignCommonPvtFactory(new RecordingDesignCommonPvtFactory(record)));
        break;
      default: {
        // Only members whose row says the link is cleared get the application pointer and pass
        // their link along; their Release entries then say whether it was still set.
        const bool link = row.link == QzAppLink::Cleared;
        auto* member = new RecordingMember(row.name, record, link ? &application : nullptr);
        EXPECT_EQ(S_OK, application.FillMember(row.member, member, link ? member->Link() : nullptr, member))
            << row.name;
      }
    }
  }
}

}  // namespace QzTest
