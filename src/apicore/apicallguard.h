// ApiCallGuard: the entry and exit wrapper of guarded API methods.
//
//   return ApiCallGuard::Run(this, "put_Workspace", GuardKind::Changes, [&] { return PutWorkspaceImpl(path); });
//
// In order: the read test (and, for methods that change things, the write test) refuses with
// E_FAIL before anything else happens; the entry record (while instrumentation is on); this
// library's module state; the floating-point control word with every exception masked (left so);
// the in-API-call flag. The implementation runs; whatever way it ends, module state and flag are
// restored and the exit record is written (with E_FAIL when an exception left it). An exception
// becomes E_FAIL for the object database's own, else E_UNEXPECTED after the report naming the method.
//
// Processor faults (access violations, integer division by zero) are structured exceptions on
// Windows and signals on Linux. Neither reaches a C++ handler portably, and state after one cannot
// be trusted, so the guard catches C++ exceptions only.
#pragma once

#include <windows.h>

#include "apiresult.h"
#include "qzaccess.h"

class XUnknown;
class _AFX_THREAD_STATE;
class AFX_MODULE_STATE;

// Fixed per guarded method.
enum class GuardKind : bool {
  Reads,    // the read-permission test only
  Changes,  // changes model data or settings: also the write-permission test
};

class ApiCallGuard {
 public:
  // object: the XUnknown reported to the instrumentation (may be null); name: the method's name,
  // for the records and the exception report. impl returns the HRESULT of the call.
  template <class F>
  static HRESULT Run(XUnknown* object, const char* name, GuardKind kind, F&& impl);

  static bool Permitted(GuardKind kind) {
    return QzAccess::QzInvokeSetting::IsReadPermitted() &&
           (kind == GuardKind::Reads || QzAccess::QzInvokeSetting::IsWritePermitted());
  }

  // The control word every guarded call leaves: all six exceptions masked (denormal included),
  // rounding to nearest, denormals kept (no flush to zero); status flags untouched.
  static void MaskFloatingPointExceptions() noexcept;

 private:
  // Entry steps after the permission test, and the termination step on every way out.
  class Scope {
   public:
    Scope(XUnknown* object, const char* name) : m_object(object), m_name(name) {}
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    void Enter();
    ~Scope();

    HRESULT recorded = E_FAIL;  // what the exit record carries

   private:
    XUnknown* m_object;
    const char* m_name;
    _AFX_THREAD_STATE* m_thread = nullptr;
    AFX_MODULE_STATE* (*m_swap)(_AFX_THREAD_STATE*, AFX_MODULE_STATE*, bool) = nullptr;
    AFX_MODULE_STATE* m_previousModule = nullptr;
    bool m_flagSet = false;
    bool m_previousFlag = false;
  };
};

template <class F>
HRESULT ApiCallGuard::Run(XUnknown* object, const char* name, GuardKind kind, F&& impl) {
  if (!Permitted(kind)) return E_FAIL;
  // Outside the try: the exception is converted first, then the scope ends (the exit record
  // and the restores come after the report, as a filter would order them).
  Scope scope(object, name);
  try {
    scope.Enter();
    scope.recorded = impl();
    return scope.recorded;
  } catch (...) {
    return ApiExceptionResult(ApiBoundary::Guard, name);
  }
}
