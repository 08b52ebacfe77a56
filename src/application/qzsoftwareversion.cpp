/*
 * Presents one version record as read-only COM properties. The record and the flag are copied into
 * const members at construction, so answers taken from them stay the same for the object's life.
 * Numeric properties go through Number and text properties through Text, which builds the BSTR and
 * applies each property's rule for empty text. The edition, product name and label do not use the
 * record: they are asked for again at each call.
 */
#include "qzsoftwareversion.h"

#include <string>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "utxutil.h"

namespace {

// The cast keeps the 32 bits, so a value above 0x7FFFFFFF reaches the caller as a negative LONG:
// 0xFFFFFFFF becomes -1.
HRESULT Number(LONG* out, uint32_t value) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = static_cast<LONG>(value);
  return S_OK;
}

// empty: what an empty text gives (E_FAIL, or S_OK with an empty BSTR).
HRESULT Text(const char* name, BSTR* out, HRESULT empty, std::wstring (*make)(const UTxVersionInfo&),
             const UTxVersionInfo& version) {
  QZ_CHECK_OUT(out);
  // make is a plain function pointer, so the lambdas passed in cannot capture anything; they get
  // the record as their argument instead.
  return ApiBody(name, [&]() -> HRESULT {
    const std::wstring text = make(version);
    // With empty set to S_OK an empty text goes on to SysAllocString, which returns a zero-length
    // BSTR rather than null. With E_FAIL the call ends here.
    if (text.empty() && FAILED(empty)) return empty;
    *out = SysAllocString(text.c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
  });
}

}  // namespace

CQzSoftwareVersion::CQzSoftwareVersion(const UTxVersionInfo* version, bool creatorFlagAvailable, bool creatorFlag)
    : XUnknown(nullptr),
      XObjectSupport(this),
      m_version(version ? *version : UTxVersionInfo(true)),
      m_creatorFlagAvailable(creatorFlagAvailable),
      m_creatorFlag(creatorFlag) {}

bool CQzSoftwareVersion::PublicEditionCode(int edition, ProductEditionEnum* code) {
  static constexpr struct {
    int edition;
    ProductEditionEnum code;
  } kTable[] = {
      {1, kTalmarisEdition},          {2, kTalmarisProfessionalEdition}, {3, kTalmarisRoutingEdition},
      {4, kTalmarisSimulationEdition}, {6, kTalmarisOEMEdition},          {7, kTalmarisServerEdition},
      {8, kTalmarisLTEdition},         {9, kTalmarisEducationEdition},    {10, kTalmarisProfessionalEdition},
      {11, kTalmarisViewEdition},
  };
  // Edition 10 stops at its own row and gives the professional code. Edition 5 matches no row, so
  // the loop runs out and *code is left unwritten; callers may read it only after true.
  for (const auto& row : kTable) {
    if (row.edition == edition) {
      *code = row.code;
      return true;
    }
  }
  return false;
}

HRESULT CQzSoftwareVersion::InternalQueryInterface(REFIID riid, void** ppv) {
  SoftwareVersion* dispatch = this;
  // The object support face belongs to another base class than the dispatch face, so the cast is
  // needed to get that base's own pointer.
  return QzFindFace(riid, ppv,
                    {{&IID_SoftwareVersion, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID__IQzObjectSupport, static_cast<_IQzObjectSupport*>(this)}});
}

ULONG CQzSoftwareVersion::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_SoftwareVersion, cache);
}

HRESULT CQzSoftwareVersion::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kSoftwareVersionObject;
  return S_OK;
}

HRESULT CQzSoftwareVersion::get_MajorVersion(LONG* value) { return Number(value, m_version.MajorRelease()); }
HRESULT CQzSoftwareVersion::get_MinorVersion(LONG* value) { return Number(value, m_version.MinorRelease()); }
HRESULT CQzSoftwareVersion::get_ServicePack(LONG* value) { return Number(value, m_version.ServicePack()); }
HRESULT CQzSoftwareVersion::get_BetaIntent(LONG* value) {
  return Number(value, m_version.IsBeta() ? m_version.Intent() : 0);
}

// VARIANT_TRUE is -1, not 1, so the bool is mapped explicitly instead of being cast.
HRESULT CQzSoftwareVersion::get_IsNotProduction(VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  *value = m_version.IsProduction() ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT CQzSoftwareVersion::get_BuildIdentifier(LONG* value) {
  return Number(value, m_version.BackwardCompatibleUniqueBuildIdentifier());
}
HRESULT CQzSoftwareVersion::get_Moo(LONG* value) { return Number(value, m_version.Moo()); }
HRESULT CQzSoftwareVersion::get_DebugOnlyNumber(LONG* value) { return Number(value, m_version.DebugOnlyNumber()); }
HRESULT CQzSoftwareVersion::get_RebuildNumber(LONG* value) { return Number(value, m_version.RebuildNumber()); }

HRESULT CQzSoftwareVersion::get_DisplayVersion(BSTR* value) {
  return Text("get_DisplayVersion", value, E_FAIL, [](const UTxVersionInfo& v) {
    return UTxUtil::GetProductVersionDisplayName(v);
  }, m_version);
}

HRESULT CQzSoftwareVersion::get_ConstantTrue(VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  *value = VARIANT_TRUE;
  return S_OK;
}

HRESULT CQzSoftwareVersion::get_ProductEdition(ProductEditionEnum* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  *value = static_cast<ProductEditionEnum>(0);
  int edition = 1;
  // A failed query leaves the 0 stored above in the out value.
  if (UTxUtil::GetProductEdition(edition).IsFailure()) return E_FAIL;
  ProductEditionEnum code;
  // code has no initial value and is read only when the lookup succeeds. Edition 5 therefore skips
  // the assignment and the caller gets S_OK with 0.
  if (PublicEditionCode(edition, &code)) *value = code;
  return S_OK;
}

HRESULT CQzSoftwareVersion::get_ReleaseVersion(BSTR* value) {
  return Text("get_ReleaseVersion", value, S_OK, [](const UTxVersionInfo& v) {
    return UTxUtil::GetProductReleaseVersion(v.MajorRelease(), v.MinorRelease());
  }, m_version);
}

HRESULT CQzSoftwareVersion::get_CreatorFlag(VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  *value = VARIANT_FALSE;
  // The out value is FALSE here as well, so only the HRESULT separates "no flag given" from a flag
  // that is false.
  if (!m_creatorFlagAvailable) return E_FAIL;
  *value = m_creatorFlag ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQzSoftwareVersion::get_ProductName(BSTR* value) {
  // The record parameter is unnamed and unused; it is there only to fit the signature that Text
  // expects.
  return Text("get_ProductName", value, E_FAIL, [](const UTxVersionInfo&) { return UTxUtil::GetProductName(); },
              m_version);
}

HRESULT CQzSoftwareVersion::get_VersionLabel(BSTR* value) {
  return Text("get_VersionLabel", value, S_OK, [](const UTxVersionInfo&) {
    return UTxVersionInfo::Software(false).VersionInfoLabel();
  }, m_version);
}
