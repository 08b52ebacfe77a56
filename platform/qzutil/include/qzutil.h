// Process-wide services of the family utility library used by every API object.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <exception>

class QzUtil {
 public:
  // The process's Application object, held with one reference. Null clears it.
  static void SetApplication(IDispatch* application);
  // Null out pointer: E_INVALIDARG. No Application set: *out null and E_FAIL. Else one reference, S_OK.
  static HRESULT GetApplication(IDispatch** application);

  // Catch-all report for an exception that reached an API boundary uncaught (the guard's and the
  // sink call's last filter): writes "<method>: <what>" to the "exceptions" log and accepts it, so
  // the caller turns it into E_UNEXPECTED. Returns whether it accepted.
  static bool UnhandledExceptionHandler(const std::exception_ptr& exception, const char* methodName);
};
