/*
 * Formats a notice of a method's entry or exit as one log entry with the name, result and object
 * address; a null name becomes "?".
 */
#include "qzinstrumentation.h"

#include <cstdio>
#include <string>

#include "qzcontrol.h"

bool QzInstrumentation::sInstrumentationEnabled = false;

void QzInstrumentation::MemberInvoke(XUnknown* object, const char* methodName, HRESULT result, bool entering) {
  char record[64];
  std::snprintf(record, sizeof record, " hr=0x%08X obj=%p", static_cast<unsigned>(result), static_cast<void*>(object));
  std::string entry = entering ? "enter " : "exit ";
  entry += methodName ? methodName : "?";
  entry += record;
  QzControl::Log("instrumentation", entry);
}
