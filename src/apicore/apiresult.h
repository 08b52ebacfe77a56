// Results at the API boundary: the flat-body macros and the one place where a C++ exception
// becomes an HRESULT. Nothing else in the library catches (...): the API-call guard, the sink call
// and unguarded method bodies (ApiBody) all end in ApiExceptionResult.
#pragma once

#include <windows.h>

#include <exception>

// Early returns only; no macro hides any other control flow.
#define QZ_RETURN_IF_FAILED(expr)              \
  do {                                         \
    const HRESULT qz_hr_ = (expr);             \
    if (FAILED(qz_hr_)) return qz_hr_;         \
  } while (0)
#define QZ_RETURN_IF_NULL(pointer, hr) \
  do {                                 \
    if (!(pointer)) return (hr);       \
  } while (0)
// The out-pointer convention of API methods: null gives E_INVALIDARG, else it is cleared.
#define QZ_CHECK_OUT(out)              \
  do {                                 \
    if (!(out)) return E_INVALIDARG;   \
    *(out) = {};                       \
  } while (0)

// Where an exception is being turned into a result; the rules differ by boundary.
enum class ApiBoundary {
  // The API-call guard: object-database exceptions E_FAIL; any other (std::bad_alloc included)
  // reported to QzUtil::UnhandledExceptionHandler with the method's name, E_UNEXPECTED.
  Guard,
  // A client's sink: every exception reported with the name, E_UNEXPECTED.
  Sink,
  // An unguarded method body: std::bad_alloc E_OUTOFMEMORY, everything else as the guard.
  Body,
};

// Converts the exception being handled; call it only inside a catch (...). Never throws.
HRESULT ApiExceptionResult(ApiBoundary boundary, const char* name) noexcept;

// Runs an unguarded method body; an exception leaving it becomes its result.
template <class F>
HRESULT ApiBody(const char* name, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return ApiExceptionResult(ApiBoundary::Body, name);
  }
}
