// Ids of the product type library that the object base needs before typelib/QzTalmaris.idl
// declares them. Each is declared here only; when the IDL declares the interface, the constant
// becomes the generated one (the IDL takes over the same uuid, so no published id changes).
#pragma once

#include <windows.h>

#include <QzTalmaris.h>

// The product's Document interface, which GetParentDocument hands out.
inline constexpr IID kQzDocumentIid = IID_Document;

// TypeInfoId of every class: the index of the class's primary interface in the product type
// library, computed once into the class's cache (0xFFFFFFFF until then). An interface the library
// does not hold (the standard enumeration interfaces, say) answers 0.
ULONG ApiTypeInfoId(REFIID primary, ULONG& cache);
