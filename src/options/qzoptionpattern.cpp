/*
 * Produces the out values that need an allocation or an interface query: BSTR copies and the
 * owner's IDispatch.
 */
#include "qzoptionpattern.h"

#include <oleauto.h>

namespace QzOptions {

// Passing the length keeps embedded null characters; the caller owns the BSTR and must free it.
HRESULT AnswerString(const std::wstring& value, BSTR* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ParentForm1(IUnknown* owner, IDispatch** out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  QZ_RETURN_IF_NULL(owner, E_FAIL);
  *out = nullptr;
  return owner->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
}

HRESULT ParentForm2(IUnknown* owner, IDispatch** out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = nullptr;
  return ParentForm1(owner, out);
}

}  // namespace QzOptions
