#include "qzutil.h"

#include <string>

#include "qzcontrol.h"

namespace {
IDispatch* g_application = nullptr;
}  // namespace

void QzUtil::SetApplication(IDispatch* application) {
  if (application) application->AddRef();
  IDispatch* previous = g_application;
  g_application = application;
  // Released last: the old Application's destructor may ask for the Application again.
  if (previous) previous->Release();
}

HRESULT QzUtil::GetApplication(IDispatch** application) {
  if (!application) return E_INVALIDARG;
  *application = g_application;
  if (!g_application) return E_FAIL;
  g_application->AddRef();
  return S_OK;
}

bool QzUtil::UnhandledExceptionHandler(const std::exception_ptr& exception, const char* methodName) {
  std::string report = methodName ? methodName : "?";
  report += ": ";
  try {
    if (exception) std::rethrow_exception(exception);
    report += "no exception";
  } catch (const std::exception& e) {
    report += e.what();
  } catch (...) {
    report += "unknown exception";
  }
  QzControl::Log("exceptions", report);
  return true;
}
