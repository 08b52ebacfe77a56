// What the generated fire proxies (<stem>_proxies.h from tools/idlc) stand on.
//
// CProxy<Name><T> derives from XConnectionPointImpl<T, &DIID_Name> (or &IID_Name) and has one
// Fire_<Event>(arguments..., onResult) per event. A dispinterface fire packs the arguments in
// reverse order and walks the point's snapshot through FireToAll, so every sink goes through
// InvokeSink; a vtable fire calls each sink's method directly through CallVtableSink. Both hand
// each sink's answer to onResult as soon as that sink returns: (HRESULT, VARIANT& result) for a
// dispinterface (an onResult taking (HRESULT) alone gives its sinks no result VARIANT), (HRESULT)
// for a vtable sink. In/out and out arguments point at the caller's own variables, so onResult
// sees each sink's answer there (and may reset it for the next sink). A vtable fire's onResult
// that returns bool is the walk's go-on answer: false stops it after that sink.
//
// A fire answers E_INVALIDARG, calling nothing, when a by-reference argument is null; else the
// HRESULT of the last sink called, E_FAIL when no sink was called.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstddef>
#include <type_traits>
#include <utility>

#include "apiresult.h"
#include "qzstate.h"
#include "xconnectionpoint.h"

// The onResult of a fire whose caller wants the last answer only.
struct QzIgnoreSinkResults {
  void operator()(HRESULT, VARIANT&) const {}
  void operator()(HRESULT) const {}
};

// The onResult of a fire whose sinks get no result VARIANT (a null pVarResult): each answer is
// the HRESULT alone.
struct QzNoSinkResult {
  void operator()(HRESULT) const {}
};

// The dispinterface fire: params hold the arguments already in reverse order. An onResult that
// takes the HRESULT alone gives the sinks no result VARIANT (a null pVarResult).
template <class F>
HRESULT QzFireDispatch(_XCPLocator& point, DISPID dispid, DISPPARAMS& params, F& onResult) {
  HRESULT last = E_FAIL;
  if constexpr (std::is_invocable_v<F&, HRESULT, VARIANT&>) {
    point.FireToAll(dispid, params, [&](HRESULT hr, VARIANT& result) {
      last = hr;
      onResult(hr, result);
    });
  } else {
    point.FireToAllWithoutResult(dispid, params, [&](HRESULT hr) {
      last = hr;
      onResult(hr);
    });
  }
  return last;
}

// The sink-call step of a vtable sink, as InvokeSink is for a dispatch sink: the caller's
// floating-point state kept, the connection's client active during the call, an exception from
// the sink reported as "_FireEventImp" and answered E_UNEXPECTED. No trace: the event trace
// names a dispatch member, which a vtable sink does not have.
// entry: the floating-point words as the fire found them.
template <class I, class Call>
HRESULT CallVtableSink(_XCPLocator& point, size_t index, I* sink, Call& call, const QzState::FPState& entry) noexcept {
  QzState::FPStateRestorer floatingPoint(entry);
  QzState::ActiveClient client(point.ClientAt(index));
  try {
    return call(sink);
  } catch (...) {
    return ApiExceptionResult(ApiBoundary::Sink, "_FireEventImp");
  }
}

// The vtable fire: call(I*) -> HRESULT for each sink of the snapshot still connected at its turn.
// An onResult that returns bool answers whether the walk goes on (false: no further sink).
template <class I, class Call, class F>
HRESULT QzFireVtable(_XCPLocator& point, Call&& call, F& onResult) {
  HRESULT last = E_FAIL;
  const QzState::FPState entry = QzState::FPState::Current();
  point.WalkConnections([&](size_t index, IUnknown* sink) -> bool {
    // The sink pointer came from QueryInterface for I.
    last = CallVtableSink(point, index, static_cast<I*>(sink), call, entry);
    if constexpr (std::is_same_v<std::invoke_result_t<F&, HRESULT>, bool>) {
      return onResult(last);
    } else {
      onResult(last);
      return true;
    }
  });
  return last;
}
