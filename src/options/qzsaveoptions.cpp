/*
 * Publishes the save preferences: gets read the store's file preferences, and working puts send an
 * FWxDefaultSaveOptionsRequest with one field set. Before sending, these puts test the store and
 * the owner, and all but SaveNumber skip the request when the store already holds the value. The
 * order of the tests differs between properties and decides which result a caller gets when
 * several conditions apply. SaveNumber can be put only while saveNumberEnabled is 1, so enabling
 * has to come first.
 */
#include "qzsaveoptions.h"

#include <cmath>

#include "apiids.h"
#include "qzapplicationbase.h"
#include "qzoptionpattern.h"

namespace {

// SaveChoice: the framework's 0, 1, 2 and the public values.
constexpr QzOptions::EnumPair kChoices[] = {{0x1A501, 0}, {0x1A502, 1}, {0x1A503, 2}};

}  // namespace

CQzSaveOptions::CQzSaveOptions(CQzApplicationBase* application) : XUnknown(nullptr), XObjectSupport(this), m_application(application) {}

HRESULT CQzSaveOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  SaveOptions* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv, {{&IID_SaveOptions, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzSaveOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_SaveOptions, cache);
}

HRESULT CQzSaveOptions::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kSaveOptionsObject;
  return S_OK;
}

HRESULT CQzSaveOptions::get_Application(IDispatch** application) { return QzGetApplication(application); }

// The parameters of these four are unnamed: a get leaves the caller's variable unwritten, and a
// put ignores its value.
HRESULT CQzSaveOptions::get_InactiveSaveSetting1(VARIANT_BOOL*) { return QzOptions::StubSFalse(); }
HRESULT CQzSaveOptions::put_InactiveSaveSetting1(VARIANT_BOOL) { return QzOptions::StubSFalse(); }
HRESULT CQzSaveOptions::get_InactiveSaveSetting2(VARIANT_BOOL*) { return QzOptions::StubSFalse(); }
HRESULT CQzSaveOptions::put_InactiveSaveSetting2(VARIANT_BOOL) { return QzOptions::StubSFalse(); }

HRESULT CQzSaveOptions::GetFlag(StoreFlag flag, VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  FWxFilePreferences* file = QzOptions::FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  return QzOptions::AnswerBool(file->*flag, value);
}

// The flag is named twice, as a member of the store's type and as a member of the request's type.
// Both pointers must mean the same flag, or the equality test would look at one setting and the
// request would change another.
HRESULT CQzSaveOptions::PutFlag(StoreFlag flag, RequestFlag field, VARIANT_BOOL value) {
  return ApiBody("SaveOptions.SaveFlag", [&]() -> HRESULT {
    const bool on = QzOptions::Truth(value);
    // Equality test (against the store, so an absent store is E_FAIL), then Owner test.
    FWxFilePreferences* file = QzOptions::FilePreferences();
    QZ_RETURN_IF_NULL(file, E_FAIL);
    // An unchanged value returns here before the owner is looked at, so it succeeds whatever the
    // owner test would say.
    if (QzOptions::Equal(file->*flag, on)) return S_OK;
    QZ_RETURN_IF_FAILED(QzOptions::OwnerTest(m_application));
    return QzOptions::Send<FWxDefaultSaveOptionsRequest>([&](FWxDefaultSaveOptionsRequest& r) { r.*field = on; });
  });
}

#define QZ_SAVE_FLAG_BODIES(n)                                                                  \
  HRESULT CQzSaveOptions::get_SaveFlag##n(VARIANT_BOOL* value) {                                \
    return GetFlag(&FWxFilePreferences::saveFlag##n, value);                                    \
  }                                                                                             \
  HRESULT CQzSaveOptions::put_SaveFlag##n(VARIANT_BOOL value) {                                 \
    return PutFlag(&FWxFilePreferences::saveFlag##n, &FWxDefaultSaveOptionsRequest::saveFlag##n, value); \
  }
// Expands to one get and put pair for each number in the list. A number added there needs a
// saveFlag member of that number in both framework types, or the file does not compile.
QZ_SAVE_OPTIONS_FLAGS(QZ_SAVE_FLAG_BODIES)
#undef QZ_SAVE_FLAG_BODIES

HRESULT CQzSaveOptions::get_SaveNumber(double* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  FWxFilePreferences* file = QzOptions::FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  *value = static_cast<double>(file->saveNumber);
  return S_OK;
}

HRESULT CQzSaveOptions::put_SaveNumber(double value) {
  // The range is tested on the double before the fraction is cut off: 0.9 and 9999.5 are refused,
  // while 1.7 passes and is sent as 1. The limits also keep the later cast to uint32_t within
  // range.
  return ApiBody("SaveOptions.SaveNumber", [&]() -> HRESULT {
    // Validate: both ends allowed; NaN is outside the range too (it has no integer to store).
    if (std::isnan(value) || value < 1.0 || value > 9999.0) return E_INVALIDARG;
    // Store test; Owner test together with the enabling test.
    FWxFilePreferences* file = QzOptions::FilePreferences();
    QZ_RETURN_IF_NULL(file, E_FAIL);
    // Just the value 1 counts as enabled, the same rule get_SaveNumberEnabled uses.
    if (file->saveNumberEnabled != 1) return E_FAIL;
    QZ_RETURN_IF_FAILED(QzOptions::OwnerTest(m_application));
    // No equality test: an unchanged number is sent as well.
    const uint32_t number = static_cast<uint32_t>(std::trunc(value));
    return QzOptions::Send<FWxDefaultSaveOptionsRequest>(
        [&](FWxDefaultSaveOptionsRequest& r) { r.saveNumber = number; });
  });
}

HRESULT CQzSaveOptions::get_SaveNumberEnabled(VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  FWxFilePreferences* file = QzOptions::FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  return QzOptions::AnswerBool(file->saveNumberEnabled == 1, value);
}

HRESULT CQzSaveOptions::put_SaveNumberEnabled(VARIANT_BOOL value) {
  return ApiBody("SaveOptions.SaveNumberEnabled", [&]() -> HRESULT {
    // The owner comes first here, unlike in PutFlag, so even an unchanged value fails when the
    // owner test does.
    QZ_RETURN_IF_FAILED(QzOptions::OwnerTest(m_application));
    FWxFilePreferences* file = QzOptions::FilePreferences();
    QZ_RETURN_IF_NULL(file, E_FAIL);
    const bool on = QzOptions::Truth(value);
    // Both sides are compared as truth values. A stored 2 counts as off, so putting false returns
    // here and leaves the 2 in place.
    if (QzOptions::Equal(file->saveNumberEnabled == 1, on)) return S_OK;
    return QzOptions::Send<FWxDefaultSaveOptionsRequest>(
        [&](FWxDefaultSaveOptionsRequest& r) { r.saveNumberEnabled = static_cast<uint8_t>(on ? 1 : 0); });
  });
}

HRESULT CQzSaveOptions::get_SaveChoice(LONG* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  FWxFilePreferences* file = QzOptions::FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  // Any value other than 0 and 2 reads as the middle choice.
  if (FAILED(QzOptions::ToPublic(kChoices, file->saveChoice, value))) *value = 0x1A502;
  return S_OK;
}

HRESULT CQzSaveOptions::put_SaveChoice(LONG value) {
  return ApiBody("SaveOptions.SaveChoice", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(QzOptions::OwnerTest(m_application));
    FWxFilePreferences* file = QzOptions::FilePreferences();
    QZ_RETURN_IF_NULL(file, E_FAIL);
    ULONG choice = 0;
    // The value is converted before the comparison because the store holds 0 to 2 and not the
    // public numbers: 0x1A503 becomes 2. A value outside the table ends the call here with nothing
    // sent.
    QZ_RETURN_IF_FAILED(QzOptions::ToFramework(kChoices, value, &choice));
    // This compares the raw stored number, not what the get reports. A stored 7 reads as 0x1A502,
    // yet putting 0x1A502 gives 1, which differs from 7, so the request is still sent.
    if (file->saveChoice == choice) return S_OK;
    return QzOptions::Send<FWxDefaultSaveOptionsRequest>(
        [&](FWxDefaultSaveOptionsRequest& r) { r.saveChoice = static_cast<uint32_t>(choice); });
  });
}
