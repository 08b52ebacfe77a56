/*
 * Lets automation clients read and change the graphics driver settings. The getters for driver
 * type, optimization and feature level ask GRxDriverSettings on the spot and translate its numbers
 * through the pair tables. Their setters compare with the current value first and then submit a
 * hardware options request; the feature level is also set and saved directly. The
 * zero-optimization and Hydra switches use no request: they write GRxDriverSettings and save to
 * the registry.
 */
#include "qzhardwareoptions.h"

#include <oleauto.h>
#include <wingdi.h>

#include <fwxhardwareoptions.h>
#include <grxdriversettings.h>
#include <smxbridgeutility.h>
#include <utxutil.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzapplicationbase.h"
#include "qzoptionpattern.h"

namespace {

using QzOptions::EnumPair;

// Each pair holds the public value first and the framework's number second. ToPublic and
// ToFramework read the same table in opposite directions, so a new driver kind needs just one
// entry.
constexpr EnumPair kDriverTypes[] = {{kDirectX11HardwareDriver, GRxDriverSettings::kDriverTypeDirectX11},
                                     {kDirectX12HardwareDriver, GRxDriverSettings::kDriverTypeDirectX12}};
constexpr EnumPair kOptimizationLevels[] = {
    {kOptimizationLevel3, 3}, {kOptimizationLevel2, 2}, {kOptimizationLevel1, 1}, {kOptimizationLevel0, 0}};
// kFeatureLevelRetired has no pair here; put_FeatureLevel refuses it by name.
constexpr EnumPair kFeatureLevels[] = {{kFeatureLevel3, 3}, {kFeatureLevel2, 2}, {kFeatureLevel1, 1}};

// What a feature-level put sends beside the level.
struct FeatureLevelRow {
  // value is the public enum that a put is matched against; the other fields are copied into the
  // request.
  LONG value;
  int level;
  int optimization;
  int further1;
  int further2;
};
// For example, kFeatureLevel2 sends level 2 with optimization 3 and the further settings 2 and 0.
constexpr FeatureLevelRow kFeatureLevelRows[] = {
    {kFeatureLevel3, 3, 3, 2, 2}, {kFeatureLevel2, 2, 3, 2, 0}, {kFeatureLevel1, 1, 1, 2, 0}};

using HardwareRequest = QzOptions::Request<FWxHardwareOptionsRequest>;

}  // namespace

namespace QzOptions {

std::wstring DriverInformationText() {
  GRxDrawTarget* target = GRxDriverSettings::GetMostRecentDrawTarget();
  GRxDrawTargetDriverSettings* settings = target ? target->GetDriverSettings() : nullptr;
  // Without a draw target or its settings the text is this one message, not the lines built below.
  if (!settings) return UTxUtil::LoadUTxMessage(UTxMessages::kNoDriverInformation);
  const std::wstring line1 = UTxUtil::LoadUTxMessageN(UTxMessages::kDriverDescription, {settings->Description()});
  std::wstring version, date, line2;
  // When there are no version texts, line2 stays empty but its line break is still written, so the
  // colour depth remains on the third line.
  if (settings->VersionTexts(version, date)) line2 = UTxUtil::LoadUTxMessageN(UTxMessages::kDriverVersion, {version, date});
  settings->Probe();
  // The depth picks the message: 8 bits gives the low-depth text, while 16 and 32 give the normal
  // one.
  const int bits = GetDeviceCaps(target->GetDC(), BITSPIXEL);
  const std::wstring line3 = UTxUtil::LoadUTxMessageN(
      bits < 16 ? UTxMessages::kDriverLowColorDepth : UTxMessages::kDriverColorDepth, {std::to_wstring(bits)});
  return line1 + L"\r\n" + line2 + L"\r\n" + line3 + L"\r\n\r\n" + target->GetInformation(1);
}

}  // namespace QzOptions

CQzHardwareOptions::CQzHardwareOptions(CQzApplicationBase* application)
    : XUnknown(nullptr), XObjectSupport(this), m_application(application) {}

HRESULT CQzHardwareOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  // The two bases can sit at different addresses, so this is converted to each face before its
  // address is taken. IDispatch is answered with the HardwareOptions face.
  HardwareOptions* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_HardwareOptions, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzHardwareOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_HardwareOptions, cache);
}

HRESULT CQzHardwareOptions::get_Application(IDispatch** Result) { return QzOptions::ParentForm2(m_application, Result); }

HRESULT CQzHardwareOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kHardwareOptionsObject;
  return S_OK;
}

HRESULT CQzHardwareOptions::get_HardwareDriverType(HardwareDriverTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  // A type of neither kind leaves the out value alone.
  (void)QzOptions::ToPublic(kDriverTypes, static_cast<ULONG>(GRxDriverSettings::GetHardwareDriverType()), Result);
  return S_OK;
}

HRESULT CQzHardwareOptions::put_HardwareDriverType(HardwareDriverTypeEnum Value) {
  // The getter never writes 0: a current value of neither kind equals nothing.
  HardwareDriverTypeEnum current = static_cast<HardwareDriverTypeEnum>(0);
  QZ_RETURN_IF_FAILED(get_HardwareDriverType(&current));
  if (current != 0 && current == Value) return S_OK;
  // Support is tested only for a real switch to DirectX 12; if it is already the current type, the
  // call has returned above.
  if (Value == kDirectX12HardwareDriver && !SMxBridgeUtility::CheckSupportDX12()) return E_FAIL;
  HardwareRequest request;
  QZ_RETURN_IF_FAILED(request.Create());
  ULONG type = 0;
  // A value missing from the table fails here, before Submit, so no request goes out for it.
  QZ_RETURN_IF_FAILED(QzOptions::ToFramework(kDriverTypes, Value, &type));
  request.Fields().driverType = static_cast<int32_t>(type);
  return request.Submit();
}

HRESULT CQzHardwareOptions::get_InactiveHardwareFlag1(VARIANT_BOOL* Result) { return QzOptions::StubFalse(Result); }
// The argument is ignored, here and in the second flag's put, so a written value is not kept.
HRESULT CQzHardwareOptions::put_InactiveHardwareFlag1(VARIANT_BOOL) { return QzSucceed(); }
HRESULT CQzHardwareOptions::get_InactiveHardwareFlag2(VARIANT_BOOL* Result) { return QzOptions::StubFalse(Result); }
HRESULT CQzHardwareOptions::put_InactiveHardwareFlag2(VARIANT_BOOL) { return QzSucceed(); }

HRESULT CQzHardwareOptions::get_UserOptimizationLevel(UserOptimizationLevelEnum* Result) {
  return QzOptions::ToPublic(kOptimizationLevels, static_cast<ULONG>(GRxDriverSettings::GetUserOptimizationLevel()),
                             Result);
}

HRESULT CQzHardwareOptions::put_UserOptimizationLevel(UserOptimizationLevelEnum Value) {
  UserOptimizationLevelEnum current = static_cast<UserOptimizationLevelEnum>(0);
  QZ_RETURN_IF_FAILED(get_UserOptimizationLevel(&current));
  if (current == Value) return S_OK;
  // The test comes after the comparison, so putting the level that is already set succeeds without
  // it.
  QZ_RETURN_IF_FAILED(QzOptions::OwnerTest(m_application));
  HardwareRequest request;
  QZ_RETURN_IF_FAILED(request.Create());
  ULONG level = 0;
  QZ_RETURN_IF_FAILED(QzOptions::ToFramework(kOptimizationLevels, Value, &level));
  request.Fields().optimizationLevel = static_cast<int32_t>(level);
  // The request names the driver now in use beside the new level, so a change of level asks for no
  // other driver.
  request.Fields().driverType = GRxDriverSettings::GetHardwareDriverType();
  return request.Submit();
}

HRESULT CQzHardwareOptions::get_DriverInformation(BSTR* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ApiBody("HardwareOptions.DriverInformation",
                 [&]() { return QzOptions::AnswerString(QzOptions::DriverInformationText(), Result); });
}

HRESULT CQzHardwareOptions::get_FeatureLevel(FeatureLevelEnum* Result) {
  return QzOptions::ToPublic(kFeatureLevels, static_cast<ULONG>(GRxDriverSettings::GetFeatureLevel()), Result);
}

HRESULT CQzHardwareOptions::put_FeatureLevel(FeatureLevelEnum Value) {
  FeatureLevelEnum current = static_cast<FeatureLevelEnum>(0);
  QZ_RETURN_IF_FAILED(get_FeatureLevel(&current));
  if (current == Value) return S_OK;
  HardwareRequest request;
  QZ_RETURN_IF_FAILED(request.Create());
  // The retired level is a known value and gives E_FAIL; a value without a row gives E_INVALIDARG
  // below. Both are refused before any setting is written.
  if (Value == kFeatureLevelRetired) return E_FAIL;
  const FeatureLevelRow* row = nullptr;
  for (const FeatureLevelRow& r : kFeatureLevelRows)
    if (r.value == Value) row = &r;
  QZ_RETURN_IF_NULL(row, E_INVALIDARG);
  FWxHardwareOptionsRequest& fields = request.Fields();
  fields.featureLevel = row->level;
  fields.optimizationLevel = row->optimization;
  fields.furtherSetting1 = row->further1;
  fields.furtherSetting2 = row->further2;
  // The level is set and saved before the request goes out, so a failure of Submit does not take
  // it back.
  GRxDriverSettings::SetFeatureLevel(row->level);
  GRxDriverSettings::SaveUserSettingsToRegistry();
  return request.Submit();
}

HRESULT CQzHardwareOptions::get_UserOptimizationLevelIsZero(VARIANT_BOOL* Result) {
  return QzOptions::AnswerBool(GRxDriverSettings::GetUserOptimizationLevel() == 0, Result);
}

HRESULT CQzHardwareOptions::put_UserOptimizationLevelIsZero(VARIANT_BOOL Value) {
  VARIANT_BOOL current = VARIANT_FALSE;
  QZ_RETURN_IF_FAILED(get_UserOptimizationLevelIsZero(&current));
  const bool zero = QzOptions::Truth(Value);
  // The comparison is between zero and not zero. At level 2, putting false changes nothing and the
  // level stays 2; putting true makes it 0. From 0, putting false goes to 3, not to an earlier
  // level.
  if (QzOptions::Truth(current) == zero) return S_OK;
  const int type = GRxDriverSettings::GetHardwareDriverType();
  GRxDriverSettings::LogDriverChange(L"XLayer changes the graphics driver", type);
  // The current type is written back unchanged and also recorded as the user's choice, so the save
  // below covers both along with the new level.
  GRxDriverSettings::SetHardwareDriverType(type);
  GRxDriverSettings::SetUserSpecifiedDriverType(type);
  GRxDriverSettings::SetUserOptimizationLevel(zero ? 0 : 3);
  GRxDriverSettings::SaveUserSettingsToRegistry();
  return S_OK;
}

HRESULT CQzHardwareOptions::get_EnableHydra(VARIANT_BOOL* Result) {
  return QzOptions::AnswerBool(GRxDriverSettings::GetEnableHydra() != 0, Result);
}

HRESULT CQzHardwareOptions::put_EnableHydra(VARIANT_BOOL Value) {
  VARIANT_BOOL current = VARIANT_FALSE;
  QZ_RETURN_IF_FAILED(get_EnableHydra(&current));
  // This compares raw values and not truth. VARIANT_TRUE is -1, so a client that passes 1 while
  // Hydra is on gets past this line, and the same setting is written and saved again.
  if (current == Value) return S_OK;
  // Support matters only for turning Hydra on; turning it off works on any machine.
  if (Value != VARIANT_FALSE && !SMxBridgeUtility::IsHydraSupported()) return E_INVALIDARG;
  GRxDriverSettings::SetEnableHydra(Value != VARIANT_FALSE ? 1 : 0);
  GRxDriverSettings::SaveUserSettingsToRegistry();
  return S_OK;
}
