// Item's index rule, shared by the collections that take a name or a position: a VT_BSTR (also by
// reference, not an array or vector) is a name, exact and case-sensitive, up to its first NUL; an
// empty one E_INVALIDARG. Anything else converts to VT_I4, a 1-based position: outside 1..count
// E_INVALIDARG. A failed conversion is returned as it is.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cstddef>
#include <cwchar>
#include <string>

#include "apiresult.h"

struct QzItemKey {
  bool byName = false;
  std::wstring name;
  // 0-based, below the count, when !byName.
  size_t position = 0;
};

inline HRESULT QzItemIndex(const VARIANT& index, size_t count, QzItemKey* key) {
  *key = QzItemKey();
  VARIANT converted;
  VariantInit(&converted);
  VARIANTARG* source = const_cast<VARIANT*>(&index);
  if ((index.vt & VT_TYPEMASK) == VT_BSTR && !(index.vt & (VT_ARRAY | VT_VECTOR))) {
    QZ_RETURN_IF_FAILED(VariantChangeType(&converted, source, 0, VT_BSTR));
    const BSTR text = converted.bstrVal;
    key->name = text ? std::wstring(text, std::wcslen(text)) : std::wstring();
    VariantClear(&converted);
    if (key->name.empty()) return E_INVALIDARG;
    key->byName = true;
    return S_OK;
  }
  QZ_RETURN_IF_FAILED(VariantChangeType(&converted, source, 0, VT_I4));
  const LONG position = converted.lVal;
  if (position < 1 || static_cast<size_t>(position) > count) return E_INVALIDARG;
  key->position = static_cast<size_t>(position) - 1;
  return S_OK;
}
