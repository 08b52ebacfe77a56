// Helpers shared by the OLE Automation sources of platform/win (not a public header).
#pragma once

#include <oleauto.h>

namespace QzOle {

// A copy of b with the same byte length; a null BSTR stays null. *ok is false when allocation failed.
BSTR CopyBstr(BSTR b, bool* ok);

// A VARTYPE that may sit in a VARIANT (with VT_BYREF / VT_ARRAY where allowed).
bool IsValidVariantType(VARTYPE vt);
// A VARTYPE that SafeArrayCreate accepts as element type.
bool IsValidArrayElementType(VARTYPE vt);
// Bytes a VT_BYREF pointer to this scalar type refers to; 0 for non-scalars.
size_t ScalarSize(VARTYPE base);

// *out (not initialised) receives a copy of *in (a valid type): BSTRs and arrays deep, interfaces
// AddRef'd, VT_BYREF values as the same reference.
HRESULT CopyValue(VARIANT* out, const VARIANT* in);
// *out (not initialised) receives a copy of the value the VT_BYREF variant *in refers to.
HRESULT CopyReferenced(VARIANT* out, const VARIANT* in);

}  // namespace QzOle
