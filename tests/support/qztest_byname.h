// Late-bound calls as a script engine makes them: a member by name (GetIDsOfNames, then Invoke)
// or by DISPID, the arguments given first to last and passed in reverse order, a put with the
// named DISPID_PROPERTYPUT argument and no result.
#pragma once

#include <atlcomcli.h>
#include <oaidl.h>
#include <windows.h>

#include <vector>

namespace QzTest {

inline HRESULT ById(IDispatch* object, DISPID id, WORD flags, std::vector<ATL::CComVariant> args,
                    ATL::CComVariant* result = nullptr) {
  std::vector<VARIANT> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it);
  DISPID named = DISPID_PROPERTYPUT;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), put ? &named : nullptr,
                       static_cast<UINT>(reversed.size()), put ? 1u : 0u};
  VARIANT out;
  VariantInit(&out);
  const HRESULT hr =
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, put ? nullptr : &out, nullptr, nullptr);
  if (result) {
    result->Clear();
    result->Attach(&out);
  } else {
    VariantClear(&out);
  }
  return hr;
}

inline HRESULT ByName(IDispatch* object, const wchar_t* name, WORD flags, std::vector<ATL::CComVariant> args,
                      ATL::CComVariant* result = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  return ById(object, id, flags, std::move(args), result);
}

}  // namespace QzTest
