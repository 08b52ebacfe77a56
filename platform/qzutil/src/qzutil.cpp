/*
 * Holds the process's application object, wraps object creation with logging and simulated
 * failures, reports exceptions, and sorts out VARIANT arguments that may be a string, an object or
 * a number. The VARIANT readers first go through DereferenceVariant, which strips one level of
 * reference, and then switch on the type. What they hand out is borrowed: no string is copied and
 * no reference is added, so the results are good only while the caller's VARIANT, and whatever it
 * refers to, stays unchanged.
 */
#include "qzutil.h"

#include <oleauto.h>

#include <objbase.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

#include "qzcontrol.h"
#ifndef _WIN32
#endif

namespace {
// Held without a reference of its own: whoever sets it keeps the object alive until it is replaced
// or cleared with null.
IDispatch* g_application = nullptr;

std::string GuidText(const GUID& guid) {
  // 32 hex digits, 4 dashes and 2 braces make 38 characters, plus the terminator.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(guid.Data1),
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}
}  // namespace

void QzUtil::SetApplication(IDispatch* application) {
  g_application = application;
  QzControl::Log("lifecycle", application ? "QzUtil::SetApplication(set)" : "QzUtil::SetApplication(null)");
}

HRESULT QzUtil::GetApplication(IDispatch** application) {
  if (!application) return E_INVALIDARG;
  *application = g_application;
  if (!g_application) return E_FAIL;
  // This reference belongs to the caller, who must release it.
  g_application->AddRef();
  return S_OK;
}

HRESULT QzUtil::CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  // Starts as a failure, so a simulated fault that leaves the code alone still returns E_FAIL.
  int32_t code = E_FAIL;
  HRESULT hr;
  if (QzControl::ShouldFail("QzUtil::CoCreateInstance", &code)) {
    hr = code;
  } else {
    hr = ::CoCreateInstance(clsid, outer, context, riid, ppv);
  }
  char result[11];
  std::snprintf(result, sizeof result, "0x%08X", static_cast<unsigned>(hr));
  QzControl::Log("QzUtil", "CoCreateInstance " + GuidText(clsid) + " -> " + result);
  return hr;
}

bool QzUtil::UnhandledExceptionHandler(const std::exception_ptr& exception, const char* methodName) {
  std::string report = methodName ? methodName : "?";
  report += ": ";
  try {
    // An exception_ptr cannot be inspected directly; rethrowing it lets the handlers below pick
    // out its type and message.
    if (exception) std::rethrow_exception(exception);
    report += "no exception";
  } catch (const std::exception& e) {
    report += e.what();
  } catch (...) {
    report += "unknown exception";
  }
  QzControl::Log("exceptions", report);
  return true;
}

HRESULT QzUtil::GetStringOrLong(const VARIANT& value, StringOrLong& out) {
  out = StringOrLong{};
  const VARIANT* v = DereferenceVariant(value);
  if (!v) return E_INVALIDARG;
  // A reference to a reference is not something a client passes.
  if (v->vt == (VT_BYREF | VT_VARIANT)) return DISP_E_TYPEMISMATCH;
  const VARTYPE base = v->vt & ~VT_BYREF;
  const bool byRef = (v->vt & VT_BYREF) != 0;
  // Must come before the reads through the reference below, which do not test the pointer again.
  if (byRef && !v->byref) return E_INVALIDARG;
  if (v->vt & VT_ARRAY) return DISP_E_TYPEMISMATCH;
  switch (base) {
    case VT_BSTR:
      out.isString = true;
      out.string = byRef ? *v->pbstrVal : v->bstrVal;
      return S_OK;
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
    // Only these numeric types go on to the conversion. VT_BOOL, VT_DATE and VT_EMPTY are refused
    // by the default case, although VariantChangeType could convert them.
    case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_CY: case VT_DECIMAL:
      break;
    default:
      return DISP_E_TYPEMISMATCH;
  }
  VARIANT number;
  VariantInit(&number);
  // The SDK declares the source non-const; it is only read.
  HRESULT hr = VariantChangeType(&number, const_cast<VARIANT*>(v), 0, VT_I4);
  // A value that does not fit a LONG fails here instead of wrapping: a VT_UI4 of 3000000000 gives
  // DISP_E_OVERFLOW. Fractions are rounded, so 2.7 becomes 3.
  if (FAILED(hr)) return hr;
  out.number = number.lVal;
  return S_OK;
}

const VARIANT* QzUtil::DereferenceVariant(const VARIANT& value) {
  // The result is null when the reference itself is null, so callers check it before use.
  return value.vt == (VT_BYREF | VT_VARIANT) ? value.pvarVal : &value;
}

bool QzUtil::GetString(const VARIANT& value, BSTR& out) {
  out = nullptr;
  const VARIANT* v = DereferenceVariant(value);
  if (!v) return false;
  if (v->vt == VT_BSTR) {
    out = v->bstrVal;
    // True tells that the type is a string, not that there is text: out may still be null, the
    // usual form of an empty BSTR.
    return true;
  }
  if (v->vt == (VT_BYREF | VT_BSTR) && v->pbstrVal) {
    out = *v->pbstrVal;
    return true;
  }
  return false;
}

HRESULT QzUtil::GetStringOrObject(const VARIANT& value, StringOrObject& out) {
  out = StringOrObject{};
  const VARIANT* v = DereferenceVariant(value);
  if (!v) return E_INVALIDARG;
  const bool byRef = (v->vt & VT_BYREF) != 0;
  if (byRef && !v->byref) return E_INVALIDARG;
  switch (v->vt) {
    case VT_BSTR: out.isString = true; out.string = v->bstrVal; return S_OK;
    case VT_BYREF | VT_BSTR: out.isString = true; out.string = *v->pbstrVal; return S_OK;
    // VT_DISPATCH can be read through punkVal because IDispatch derives from IUnknown and the
    // union members share storage. A null object also succeeds.
    case VT_DISPATCH: case VT_UNKNOWN: out.object = v->punkVal; return S_OK;
    case VT_BYREF | VT_DISPATCH: case VT_BYREF | VT_UNKNOWN: out.object = *v->ppunkVal; return S_OK;
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT QzUtil::GetStringOrObjectOrLong(const VARIANT& value, StringOrObjectOrLong& out) {
  out = StringOrObjectOrLong{};
  StringOrObject either;
  HRESULT hr = GetStringOrObject(value, either);
  if (SUCCEEDED(hr)) {
    out.kind = either.isString ? StringOrObjectOrLong::Kind::String : StringOrObjectOrLong::Kind::Object;
    out.string = either.string;
    out.object = either.object;
    return S_OK;
  }
  // Only a type mismatch moves on to the number; a null reference fails at once with E_INVALIDARG.
  if (hr != DISP_E_TYPEMISMATCH) return hr;
  StringOrLong number;
  hr = GetStringOrLong(value, number);
  if (FAILED(hr)) return hr;
  // The kind is not set on this path and keeps the value it got when out was reset above.
  out.number = number.number;
  return S_OK;
}

// wcslen stops at the first null character while SysStringLen gives the stored length, so "ab", a
// null and "c" compare as 2 against 4 and give false.
bool QzUtil::IsWholeText(BSTR text) { return !text || std::wcslen(text) == SysStringLen(text); }
