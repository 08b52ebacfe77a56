#include "apiresult.h"

#include <new>

#include "qzutil.h"
#include "rseexception.h"

HRESULT ApiExceptionResult(ApiBoundary boundary, const char* name) noexcept {
  const std::exception_ptr exception = std::current_exception();
  try {
    if (boundary == ApiBoundary::Body) {
      try {
        std::rethrow_exception(exception);
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      } catch (...) {
      }
    }
    if (boundary != ApiBoundary::Sink && RSe::HandleException(exception)) return E_FAIL;
    QzUtil::UnhandledExceptionHandler(exception, name);
  } catch (...) {
    // The report itself failed (out of memory): the result is the same, nothing may escape.
  }
  // A handler that declines still may not let the exception cross the boundary.
  return E_UNEXPECTED;
}
