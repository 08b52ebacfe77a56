// Permission and trace settings of API calls. Both permissions are granted unless a host (or a
// test) withdraws them; tracing is off until switched on.
//
// An object of QzInvokeSetting is an access scope: the permissions it is made with hold for its
// life and the previous ones come back when it goes. Scopes can end out of order (a block that
// outlives the call it was made in): one that ends below a later one hands what it saved to that
// one instead of restoring, and the last to end restores what held before the first began.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <ctime>

namespace QzAccess {

class QzInvokeSetting {
 public:
  QzInvokeSetting(bool readPermitted, bool writePermitted);
  ~QzInvokeSetting();
  QzInvokeSetting(const QzInvokeSetting&) = delete;
  QzInvokeSetting& operator=(const QzInvokeSetting&) = delete;

  // Inline: every guarded call and sink call reads them.
  static bool IsReadPermitted() { return s_readPermitted; }
  static bool IsWritePermitted() { return s_writePermitted; }
  static void SetReadPermitted(bool permitted) { s_readPermitted = permitted; }
  static void SetWritePermitted(bool permitted) { s_writePermitted = permitted; }

  static bool IsTraceOn() { return s_traceOn; }
  static void SetTraceOn(bool on) { s_traceOn = on; }

  // Event-call tracing. Numbers rise over the life of the process, from 1. Records go to the
  // "eventtrace" log, <interface> being the name the sink's type information gives ("?" without):
  //   "before <interface> dispid=<n> trace=<n> typeinfo=0x<result of GetTypeInfo>"
  //   "after <interface> dispid=<n> trace=<n> start=<ticks> end=<ticks> ms=<n> hr=0x<result>"
  // Ticks are CLOCKS_PER_SEC units.
  static LONG GetNextAvailableEventTraceMasterNum();
  static void WriteTraceBeforeEvent(ITypeInfo* info, DISPID dispid, LONG traceNumber, HRESULT typeInfoResult);
  static void WriteTraceAfterEvent(ITypeInfo* info, DISPID dispid, LONG traceNumber, clock_t start, clock_t end,
                                   HRESULT result);

 private:
  static bool s_readPermitted;
  static bool s_writePermitted;
  static bool s_traceOn;
  bool m_savedRead;
  bool m_savedWrite;
};

// While one made with true lives, the framework holds change messages back. Scopes nest; one made
// with false changes nothing.
class SuppressChangeMessages {
 public:
  explicit SuppressChangeMessages(bool suppress);
  ~SuppressChangeMessages();
  SuppressChangeMessages(const SuppressChangeMessages&) = delete;
  SuppressChangeMessages& operator=(const SuppressChangeMessages&) = delete;
  static bool IsSuppressed();

 private:
  bool m_suppress;
};

}  // namespace QzAccess
