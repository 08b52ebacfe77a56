// Permission and trace settings of API calls. Both permissions are granted unless a host (or a
// test) withdraws them; tracing is off until switched on.
#pragma once

namespace QzAccess {

class QzInvokeSetting {
 public:
  static bool IsReadPermitted();
  static bool IsWritePermitted();
  static void SetReadPermitted(bool permitted);
  static void SetWritePermitted(bool permitted);

  static bool IsTraceOn();
  static void SetTraceOn(bool on);
};

}  // namespace QzAccess
