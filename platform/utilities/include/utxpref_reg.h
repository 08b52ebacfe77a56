// Registry writer of the utilities library (self-registration and preferences).
//
// Results are Win32 error codes (ERROR_SUCCESS on success). Fault points, for tests:
//   "UTxPref_Reg.CreateKey:<key path>", "UTxPref_Reg.Write:<key path>", "UTxPref_Reg.DeleteKey:<key path>"
// fail the operation on that one key with the armed code (the key path as given to CreateKey).
// Every successful change is logged to "UTxPref_Reg": "create <path>", "write <path> <value> = <data>"
// (value "@" for the default value), "delete <path>".
#pragma once

#include <windows.h>

class UTxPref_Reg {
 public:
  // Creates or opens root\keyPath for reading and writing. disposition may be null.
  static LONG CreateKey(HKEY root, LPCWSTR keyPath, HKEY* key, DWORD* disposition);
  // Writes data as the REG_SZ value valueName (null: the key's default value).
  static LONG Write(HKEY key, LPCWSTR valueName, LPCWSTR data);
  static LONG CloseKey(HKEY key);
  // Deletes root\keyPath, which must have no subkeys. A key that does not exist counts as deleted.
  static LONG DeleteKey(HKEY root, LPCWSTR keyPath);
};
