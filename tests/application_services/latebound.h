// Late-bound calls by name, as a script makes them: GetIDsOfNames, then Invoke.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <atlcomcli.h>

#include <initializer_list>
#include <vector>

namespace QzTest {

// Arguments in their natural order; the result (when asked for) in *result.
inline HRESULT CallByName(IDispatch* object, const wchar_t* name, WORD flags, std::initializer_list<CComVariant> args,
                          VARIANT* result = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.size());
  size_t i = args.size();
  for (const CComVariant& a : args) reversed[--i] = a;  // shallow: the CComVariants keep ownership
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  return object->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

inline HRESULT GetByName(IDispatch* object, const wchar_t* name, VARIANT* result) {
  return CallByName(object, name, DISPATCH_PROPERTYGET, {}, result);
}

}  // namespace QzTest
