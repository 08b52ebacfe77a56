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

}  // namespace QzOle
