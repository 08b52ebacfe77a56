/*
 * Answers general and graphics preference calls from the framework pointer each object was given,
 * from static framework functions, or from the store's display area, which is looked up anew on
 * each call. In the general object only TemplateDir and FileFlagE go through m_file, so the
 * multi-user members work when it is null. In the graphics object m_block is just a gate: the
 * answers come from fixed stubs or from DisplayArea.
 */
#include "qzpreferences.h"

#include <string>

#include <fwxpreferences.h>
#include <grxpreferences.h>
#include <rseexception.h>
#include <smxdisplaypreferences.h>
#include <utxproject.h>
#include <utxutil.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzoptionpattern.h"

namespace {

// The database's multi-user modes and MultiUserModeEnum.
constexpr QzOptions::EnumPair kModes[] = {
    {kMultiUserMode1, 1}, {kMultiUserMode2, 2}, {kMultiUserMode3, 4}, {kMultiUserMode4, 8}, {kMultiUserMode5, 16}};

constexpr uint32_t kActiveDisplayStyle = 0x20000;

// The store's display area: none while the store itself is absent.
SMxDisplayPreferences* DisplayArea() {
  // The store is tested first, so the display preferences are not asked for without one. Both
  // callers turn the null into E_FAIL.
  return QzOptions::Store() ? SMxDisplayPreferences::GetDisplayPreferences() : nullptr;
}

}  // namespace

// General preferences.

HRESULT CQzGeneralPreferences::InternalQueryInterface(REFIID riid, void** ppv) {
  GeneralPreferences* dispatch = this;
  // IDispatch is answered with the GeneralPreferences pointer, as that interface derives from it.
  // There is no object support entry, because the class has no such base.
  return QzFindFace(riid, ppv, {{&IID_GeneralPreferences, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzGeneralPreferences::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_GeneralPreferences, cache);
}

HRESULT CQzGeneralPreferences::get_MultiUser(VARIANT_BOOL* value) {
  QZ_CHECK_OUT(value);
  return QzOptions::AnswerBool(UTxUtil::GetMultiUser(), value);
}

HRESULT CQzGeneralPreferences::put_MultiUser(VARIANT_BOOL value) {
  UTxUtil::SetMultiUser(QzOptions::Truth(value));
  return S_OK;
}

HRESULT CQzGeneralPreferences::get_TemplateDir(BSTR* value) {
  QZ_CHECK_OUT(value);
  QZ_RETURN_IF_NULL(m_file, E_FAIL);
  return ApiBody("GeneralPreferences.TemplateDir", [&]() { return QzOptions::AnswerString(m_file->GetTemplateDir(), value); });
}

HRESULT CQzGeneralPreferences::put_TemplateDir(BSTR value) {
  // A null text is refused here rather than taken as empty; to set an empty folder the caller has
  // to pass an allocated BSTR of length 0.
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_file, E_FAIL);
  return ApiBody("GeneralPreferences.TemplateDir", [&]() -> HRESULT {
    m_file->SetTemplateDir(std::wstring(value, SysStringLen(value)));
    return S_OK;
  });
}

HRESULT CQzGeneralPreferences::get_FileFlagE(VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_file, E_FAIL);
  return QzOptions::AnswerBool(m_file->fileFlagE, value);
}

HRESULT CQzGeneralPreferences::put_FileFlagE(VARIANT_BOOL value) {
  QZ_RETURN_IF_NULL(m_file, E_FAIL);
  m_file->fileFlagE = QzOptions::Truth(value);
  return S_OK;
}

HRESULT CQzGeneralPreferences::get_MultiUserMode(MultiUserModeEnum* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  // The table is matched by whole value and not bit by bit: a capability of 4 answers
  // kMultiUserMode3, while 3 matches no row even though 1 and 2 are both listed.
  return QzOptions::ToPublic(kModes, UTx::GetMultiUserCapability(), value);
}

HRESULT CQzGeneralPreferences::put_MultiUserMode(MultiUserModeEnum value) {
  ULONG mode = 0;
  // The conversion comes before the database call, so a value outside the table never reaches it.
  // For example, kMultiUserMode5 is passed on as 16.
  QZ_RETURN_IF_FAILED(QzOptions::ToFramework(kModes, value, &mode));
  return RSe::SetMultiUserMode(mode) ? S_OK : E_FAIL;
}

HRESULT CQzGeneralPreferences::get_PDMControlledMultiUser(VARIANT_BOOL* value) {
  return QzOptions::AnswerBool(UTx::GetPDMControlledMultiUser(), value);
}

// The truth value goes in uninverted: putting true asks the database to disable its own multi-user
// handling.
HRESULT CQzGeneralPreferences::put_PDMControlledMultiUser(VARIANT_BOOL value) {
  // The database's answer is not used: a refusal is S_OK too.
  RSe::DisableRSeMultiUser(QzOptions::Truth(value));
  return S_OK;
}

// These three give fixed answers and depend on neither m_file nor the database.
HRESULT CQzGeneralPreferences::InactivePreferenceAction() { return QzSucceed(); }
HRESULT CQzGeneralPreferences::get_InactivePreferenceValue(LONG* value) { return QzOptions::StubOne(value); }
HRESULT CQzGeneralPreferences::UnsupportedPreferenceAction() { return QzNotImplemented(); }

// Graphics preferences.

HRESULT CQzGraphicsPreferences::InternalQueryInterface(REFIID riid, void** ppv) {
  GraphicsPreferences* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_GraphicsPreferences, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzGraphicsPreferences::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_GraphicsPreferences, cache);
}

HRESULT CQzGraphicsPreferences::get_ConstantValueA(LONG* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  // The gate comes before the stub, so a null block gives E_FAIL and not a zero that would look
  // like a real answer.
  QZ_RETURN_IF_NULL(m_block, E_FAIL);
  return QzOptions::StubZero(value);
}
// The value is dropped; the result tells only whether the object has its block.
HRESULT CQzGraphicsPreferences::put_ConstantValueA(LONG) { return m_block ? S_OK : E_FAIL; }
HRESULT CQzGraphicsPreferences::get_ConstantValueB(LONG* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_block, E_FAIL);
  return QzOptions::StubZero(value);
}
HRESULT CQzGraphicsPreferences::put_ConstantValueB(LONG) { return m_block ? S_OK : E_FAIL; }
HRESULT CQzGraphicsPreferences::get_ConstantFlag(VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_block, E_FAIL);
  return QzOptions::StubFalse(value);
}
HRESULT CQzGraphicsPreferences::put_ConstantFlag(VARIANT_BOOL) { return m_block ? S_OK : E_FAIL; }

HRESULT CQzGraphicsPreferences::get_ActiveDisplayStyleOn(VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_block, E_FAIL);
  // A second condition, independent of m_block: the style lives in the store's display area, so
  // the call can still fail with E_FAIL when the block is present.
  SMxDisplayPreferences* display = DisplayArea();
  QZ_RETURN_IF_NULL(display, E_FAIL);
  return QzOptions::AnswerBool(display->IsActiveDisplayStyleOn(kActiveDisplayStyle), value);
}

HRESULT CQzGraphicsPreferences::put_ActiveDisplayStyleOn(VARIANT_BOOL value) {
  QZ_RETURN_IF_NULL(m_block, E_FAIL);
  SMxDisplayPreferences* display = DisplayArea();
  QZ_RETURN_IF_NULL(display, E_FAIL);
  // Uses the same style constant as the get, so a put is read back from the style it changed.
  display->SetActiveDisplayStyle(kActiveDisplayStyle, QzOptions::Truth(value));
  return S_OK;
}
