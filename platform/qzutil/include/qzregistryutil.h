// Registry entries as the Application's hidden test-support members reach them: a client's key path
// and hive are passed on as given (one hive value each for the current user, the local machine and
// the classes root; anything else E_INVALIDARG). On Linux this is the persisted registry of
// platform/win, on Windows the real one. Names and text go through unchanged; a BSTR with an
// embedded NUL, or a text array with an empty element, is refused with E_INVALIDARG because the
// registry could not give it back as it was. Registry failures come back as HRESULT_FROM_WIN32.
//
// Value types: BSTR REG_SZ; 16- and 32-bit integers and VT_BOOL (1 or 0) REG_DWORD, read back as
// VT_I4; 64-bit integers REG_QWORD (VT_I8); byte arrays REG_BINARY (VT_ARRAY | VT_UI1); text
// arrays REG_MULTI_SZ (VT_ARRAY | VT_BSTR); a value by reference is taken as what it refers to;
// any other type DISP_E_TYPEMISMATCH.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

class QzRegistryUtil {
 public:
  // Whether the key holds a value of that name (a missing key: false, S_OK).
  static HRESULT IsRegistryEntryName(BSTR keyPath, BSTR valueName, _RegistryHiveTypeEnum hive, VARIANT_BOOL* exists);
  // The value; *value is cleared first.
  static HRESULT GetRegistryEntryValue(BSTR keyPath, BSTR valueName, _RegistryHiveTypeEnum hive, VARIANT* value);
  // createKey true makes a missing key; false answers HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for it.
  static HRESULT SetRegistryEntryNameValue(BSTR keyPath, BSTR valueName, VARIANT value, _RegistryHiveTypeEnum hive,
                                           VARIANT_BOOL createKey);
  static HRESULT DeleteRegistryEntryName(BSTR keyPath, BSTR valueName, _RegistryHiveTypeEnum hive);
};
