// Member-call recording of API objects. The API-call guard writes an entry and an exit record per
// guarded call while sInstrumentationEnabled is set; records go to the "instrumentation" log:
//   "enter <method> hr=0x00000000 obj=<XUnknown address>"
//   "exit <method> hr=0x<result> obj=<XUnknown address>"
#pragma once

#include <windows.h>

class XUnknown;

class QzInstrumentation {
 public:
  static bool sInstrumentationEnabled;

  static void MemberInvoke(XUnknown* object, const char* methodName, HRESULT result, bool entering);
};
