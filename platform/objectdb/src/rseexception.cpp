/*
 * Recognises an RSeException by rethrowing the captured exception; null gives false.
 */
#include "rseexception.h"

bool RSe::HandleException(const std::exception_ptr& exception) {
  if (!exception) return false;
  try {
    std::rethrow_exception(exception);
  } catch (const RSeException&) {
    return true;
  } catch (...) {
    return false;
  }
}
