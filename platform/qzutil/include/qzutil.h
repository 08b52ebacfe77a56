// Process-wide services of the family utility library used by every API object.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <exception>

struct NameValueMap;

class QzUtil {
 public:
  // The process's Application object, held without a reference: the Application clears it (null)
  // in its own destructor, so a counted hold would keep it alive for ever.
  static void SetApplication(IDispatch* application);
  // Null out pointer: E_INVALIDARG. No Application set: *out null and E_FAIL. Else one reference, S_OK.
  static HRESULT GetApplication(IDispatch** application);

  // A new empty NameValueMap (qznamevaluemap.h), one reference. Null out: E_INVALIDARG. Fault
  // point "QzUtil::GetNameValueMap" (the armed code, the out pointer null).
  static HRESULT GetNameValueMap(NameValueMap** map);

  // CoCreateInstance for the components the layer makes by class id, through the fault point
  // "QzUtil::CoCreateInstance" and logged to "QzUtil" ("CoCreateInstance <clsid> -> <hr>").
  static HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

  // Catch-all report for an exception that reached an API boundary uncaught (the guard's and the
  // sink call's last filter): writes "<method>: <what>" to the "exceptions" log and accepts it, so
  // the caller turns it into E_UNEXPECTED. Returns whether it accepted.
  static bool UnhandledExceptionHandler(const std::exception_ptr& exception, const char* methodName);

  // An index argument as collections take it: a number or a name.
  struct StringOrLong {
    bool isString = false;
    LONG number = 0;
    // Borrowed from the VARIANT, valid while it is; a null BSTR is the empty name.
    BSTR string = nullptr;
  };
  // By-reference values are followed first (script variables arrive as VT_BYREF). VT_BSTR is a
  // string, also when it reads "2". The integer types, VT_R4, VT_R8, VT_CY and VT_DECIMAL are
  // numbers, converted to LONG with VariantChangeType (out of range: DISP_E_OVERFLOW). Anything else
  // (EMPTY, NULL, ERROR, BOOL, DATE, objects, arrays) is DISP_E_TYPEMISMATCH; a null reference
  // E_INVALIDARG.
  static HRESULT GetStringOrLong(const VARIANT& value, StringOrLong& out);
  // The VARIANT a script variable holds: a VT_BYREF | VT_VARIANT is followed once (its target may
  // be a reference again); a null reference gives null. Anything else is the value itself.
  static const VARIANT* DereferenceVariant(const VARIANT& value);
  // A VARIANT's string: VT_BSTR, directly or by reference (followed as above), gives true and the
  // BSTR, borrowed from the VARIANT (null is the empty text); anything else false.
  static bool GetString(const VARIANT& value, BSTR& out);
  // A string or an object argument: VT_BSTR (a null BSTR is the empty text) or VT_DISPATCH /
  // VT_UNKNOWN, directly or by reference (followed as above). The string is borrowed from the
  // VARIANT; the object is borrowed too (no reference) and may be null. Anything else
  // DISP_E_TYPEMISMATCH; a null reference E_INVALIDARG.
  struct StringOrObject {
    bool isString = false;
    BSTR string = nullptr;
    IUnknown* object = nullptr;
  };
  static HRESULT GetStringOrObject(const VARIANT& value, StringOrObject& out);
  // A string, an object or a number: GetStringOrObject's strings and objects, GetStringOrLong's
  // numbers (converted to LONG), each directly or by reference. Anything else DISP_E_TYPEMISMATCH;
  // a null reference E_INVALIDARG.
  struct StringOrObjectOrLong {
    enum class Kind { String, Object, Number } kind = Kind::Number;
    BSTR string = nullptr;
    IUnknown* object = nullptr;
    LONG number = 0;
  };
  static HRESULT GetStringOrObjectOrLong(const VARIANT& value, StringOrObjectOrLong& out);

  // A BSTR that holds no NUL inside its length (a null BSTR is the empty text): what a text that
  // is stored, or used as a name or path, must be, since the NUL would cut it short.
  static bool IsWholeText(BSTR text);
};
