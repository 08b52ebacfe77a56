/*
 * Answers questions about state table keywords by running the caller's text through the
 * RDxPartDeselUtil tests. Each method that takes a keyword stores FALSE before looking at the
 * text, so its later exits leave a defined answer. The work on strings is done in a lambda passed
 * to ApiBody with the method's name. IsPrimaryKeyword and GetPrimaryKeyword only forward, so a
 * change to IsPrimary or get_PrimaryKeyword reaches both names.
 */
#include "qzlanguagetools.h"

#include <string>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "rdxpartdeselutil.h"

HRESULT CQzLanguageTools::InternalQueryInterface(REFIID riid, void** ppv) {
  LanguageTools* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_LanguageTools, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzLanguageTools::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_LanguageTools, cache);
}

HRESULT CQzLanguageTools::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzLanguageTools::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kLanguageToolsObject;
  return S_OK;
}

HRESULT CQzLanguageTools::get_Parent(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzLanguageTools::KeywordToBoolean(BSTR keyword, VARIANT_BOOL* result) {
  QZ_RETURN_IF_NULL(result, E_INVALIDARG);
  *result = VARIANT_FALSE;
  // SysStringLen gives 0 for a null BSTR too, so null and empty text leave here together.
  if (SysStringLen(keyword) == 0) return E_INVALIDARG;
  return ApiBody("KeywordToBoolean", [&]() -> HRESULT {
    const std::wstring word(keyword, SysStringLen(keyword));
    using Test = bool (*)(const std::wstring&);
    // The first match wins, so a word that tests in both lists accept gives TRUE.
    for (Test on : {RDxPartDeselUtil::IsUnSuppress, RDxPartDeselUtil::IsInclude, RDxPartDeselUtil::IsAdaptive,
                    RDxPartDeselUtil::IsGrounded, RDxPartDeselUtil::IsFlexible, RDxPartDeselUtil::IsRight}) {
      if (on(word)) {
        *result = VARIANT_TRUE;
        return S_OK;
      }
    }
    for (Test off : {RDxPartDeselUtil::IsSuppress, RDxPartDeselUtil::IsExclude, RDxPartDeselUtil::IsNonAdaptive,
                     RDxPartDeselUtil::IsUngrounded, RDxPartDeselUtil::IsLeft}) {
      // The FALSE stored at the start is the answer; only S_OK tells an off-word from an unknown
      // word.
      if (off(word)) return S_OK;
    }
    return E_INVALIDARG;
  });
}

HRESULT CQzLanguageTools::IsPrimaryKeyword(BSTR keyword, VARIANT_BOOL* result) { return IsPrimary(keyword, result); }

HRESULT CQzLanguageTools::IsPrimary(BSTR keyword, VARIANT_BOOL* result) {
  QZ_RETURN_IF_NULL(result, E_INVALIDARG);
  *result = VARIANT_FALSE;
  // Unlike KeywordToBoolean, having no text is a valid question here.
  if (SysStringLen(keyword) == 0) return S_OK;
  return ApiBody("IsPrimary", [&]() -> HRESULT {
    if (RDxPartDeselUtil::IsPrimary(std::wstring(keyword, SysStringLen(keyword)), false)) *result = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CQzLanguageTools::GetPrimaryKeyword(BSTR* keyword) { return get_PrimaryKeyword(keyword); }

HRESULT CQzLanguageTools::get_PrimaryKeyword(BSTR* keyword) {
  QZ_CHECK_OUT(keyword);
  return ApiBody("get_PrimaryKeyword", [&]() -> HRESULT {
    const std::wstring primary = RDxPartDeselUtil::GetPrimaryStr();
    if (primary.empty()) return E_FAIL;
    *keyword = SysAllocString(primary.c_str());
    // The source text is not null, so a null result means that memory ran out.
    return *keyword ? S_OK : E_OUTOFMEMORY;
  });
}
