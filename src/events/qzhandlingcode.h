// How the sinks' handling codes (513 handled, 514 not handled, 515 cancel) become the caller's, as
// the onResult of a generated fire proxy: each is called right after every sink, with the
// by-reference code pointing at the variable the policy hands to the proxy.
//
//   Combined  each sink gets a fresh 514; the caller's code is 515 when any sink answered 515,
//             else 513 when any answered 513, else 514. It is written after every sink, so a
//             failure leaving the walk leaves the combination reached.
//   Shared    every sink gets the caller's code itself, preset to 514; an answer of 515 sets the
//             point's cancelled flag and puts 514 back for the next sink; at the end 515 when any
//             sink cancelled, else what the last sink left. With the stop, a sink leaving 513
//             ends the walk (the modeling families' rule).
//   Passed    the caller's code goes to every sink as it is; no bookkeeping.
//
// A policy alone gives the sinks no result VARIANT; QzSinkResult wraps one for the fires that
// return the last sink's result.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <QzTalmaris.h>

class QzCombinedCode {
 public:
  explicit QzCombinedCode(HandlingCodeEnum* caller) : m_caller(caller) { *m_caller = kEventNotHandled; }
  // What the proxy passes to each sink.
  HandlingCodeEnum* SinkCode() { return &m_sink; }
  void operator()(HRESULT) { Record(); }

 private:
  void Record() {
    if (m_sink == kEventCanceled) m_cancelled = true;
    if (m_sink == kEventHandled) m_handled = true;
    *m_caller = m_cancelled ? kEventCanceled : m_handled ? kEventHandled : kEventNotHandled;
    m_sink = kEventNotHandled;
  }
  HandlingCodeEnum* m_caller;
  HandlingCodeEnum m_sink = kEventNotHandled;
  bool m_handled = false;
  bool m_cancelled = false;
};

class QzSharedCode {
 public:
  // cancelled: the connection point's flag, cleared here and read by handlers after the fire.
  QzSharedCode(HandlingCodeEnum* caller, bool& cancelled, bool stopAtHandled = false)
      : m_caller(caller), m_cancelled(cancelled), m_stop(stopAtHandled) {
    m_cancelled = false;
    *m_caller = kEventNotHandled;
  }
  ~QzSharedCode() {
    if (m_cancelled) *m_caller = kEventCanceled;
  }
  QzSharedCode(const QzSharedCode&) = delete;
  QzSharedCode& operator=(const QzSharedCode&) = delete;
  HandlingCodeEnum* SinkCode() { return m_caller; }
  // Whether the walk goes on.
  bool operator()(HRESULT) {
    Record();
    return !(m_stop && *m_caller == kEventHandled);
  }

 private:
  void Record() {
    if (*m_caller != kEventCanceled) return;
    m_cancelled = true;
    *m_caller = kEventNotHandled;
  }
  HandlingCodeEnum* m_caller;
  bool& m_cancelled;
  bool m_stop;
};

// Keeps a copy of each sink's result (the proxy clears it before the next sink) and passes the
// answer on to the code policy.
template <class Code>
class QzSinkResult {
 public:
  explicit QzSinkResult(Code& code) : m_code(code) { VariantInit(&m_last); }
  ~QzSinkResult() { VariantClear(&m_last); }
  QzSinkResult(const QzSinkResult&) = delete;
  QzSinkResult& operator=(const QzSinkResult&) = delete;

  void operator()(HRESULT hr, VARIANT& result) {
    VariantClear(&m_last);
    if (VariantCopy(&m_last, &result) != S_OK) VariantInit(&m_last);
    m_code(hr);
  }
  // The last sink's result as a 32-bit integer: 0 when empty or not a number.
  LONG Value() const {
    VARIANT number;
    VariantInit(&number);
    if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&m_last), 0, VT_I4))) return 0;
    return number.lVal;
  }

 private:
  Code& m_code;
  VARIANT m_last;
};

// The Passed rule: nothing to record.
struct QzPassedCode {
  void operator()(HRESULT) {}
};
