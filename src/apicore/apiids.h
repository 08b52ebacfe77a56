// Ids of the product type library that the object base needs before typelib/QzTalmaris.idl
// declares them. Each is declared here only; when the IDL declares the interface, the constant
// becomes the generated one (the IDL takes over the same uuid, so no published id changes).
#pragma once

#include <windows.h>

// The product's Document interface, which GetParentDocument hands out.
// {FD3C7C10-EE24-40A3-B5B0-202C7B081270}
inline constexpr IID kQzDocumentIid = {0xFD3C7C10, 0xEE24, 0x40A3, {0xB5, 0xB0, 0x20, 0x2C, 0x7B, 0x08, 0x12, 0x70}};

// TypeInfoId of every class: the index of the class's primary interface in the product type
// library, computed once into the class's cache (0xFFFFFFFF until then). An interface the library
// does not hold (the standard enumeration interfaces, say) answers 0.
ULONG ApiTypeInfoId(REFIID primary, ULONG& cache);
