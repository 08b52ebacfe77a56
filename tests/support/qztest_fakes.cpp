/*
 * Answers late-bound calls for a fake with a single readable member. Invoke logs its own copy of
 * the call before judging it, then checks in a fixed order, so the first failing check decides the
 * code returned.
 */
#include "qztest_fakes.h"

namespace QzTest {

HRESULT FakeDispatch::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT FakeDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  return DISP_E_BADINDEX;  // it has no type information at any index
}

HRESULT FakeDispatch::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
  if (cNames == 0) return S_OK;
  if (!rgszNames || !rgDispId) return E_INVALIDARG;
  for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT FakeDispatch::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                             VARIANT* pVarResult, EXCEPINFO*, UINT*) {
  InvokeCall call;
  call.dispid = dispIdMember;
  call.riid = riid;
  call.lcid = lcid;
  call.flags = wFlags;
  call.resultRequested = pVarResult != nullptr;
  // A null array is accepted when its count is 0; any other null would be dereferenced by the
  // copying loops.
  const bool wellFormed = pDispParams && (!pDispParams->cArgs || pDispParams->rgvarg) &&
                          (!pDispParams->cNamedArgs || pDispParams->rgdispidNamedArgs);
  if (wellFormed) {
    for (UINT i = 0; i < pDispParams->cArgs; ++i) call.args.emplace_back(pDispParams->rgvarg[i]);
    for (UINT i = 0; i < pDispParams->cNamedArgs; ++i) call.named.push_back(pDispParams->rgdispidNamedArgs[i]);
  }
  calls_.push_back(std::move(call));

  if (FAILED(invokeFailure_)) return invokeFailure_;
  // Has to precede the checks below, which read pDispParams and would crash on null.
  if (!wellFormed) return E_INVALIDARG;
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // Flags are tested as bits: 3 (method and get together) passes, 4 (a put alone) does not.
  if (dispIdMember != DISPID_VALUE || !(wFlags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)))
    return DISP_E_MEMBERNOTFOUND;
  if (pDispParams->cNamedArgs) return DISP_E_NONAMEDARGS;
  if (pDispParams->cArgs) return DISP_E_BADPARAMCOUNT;
  // VariantCopy clears the destination first, so callers must pass an initialized VARIANT.
  if (pVarResult) return VariantCopy(pVarResult, &value_);
  return S_OK;
}

}  // namespace QzTest
