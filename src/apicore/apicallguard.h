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
#include "qzinstrumentation.h"
#include "qzstate.h"

#if defined(_WIN32) && !(defined(__x86_64__) && defined(__GNUC__))
#include <float.h>
#elif !defined(__x86_64__)
#include <cfenv>
#endif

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
  // rounding to nearest, denormals kept (no flush to zero); status flags untouched. On x86-64 the
  // two control words are read directly and written only when they differ: this runs on every
  // guarded call, and the C runtime's control-word functions cost several times more.
  static void MaskFloatingPointExceptions() noexcept;

 private:
  // Entry steps after the permission test, and the termination step on every way out.
  class Scope {
   public:
    Scope(XUnknown* object, const char* name) : m_object(object), m_name(name) {}
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    void Enter() {
      if (QzInstrumentation::sInstrumentationEnabled) QzInstrumentation::MemberInvoke(m_object, m_name, S_OK, true);
      m_module.Enter();
      MaskFloatingPointExceptions();
      m_previousFlag = QzState::SetInAPICall(true);
      m_flagSet = true;
    }
    ~Scope() {
      m_module.Leave();
      if (m_flagSet) QzState::SetInAPICall(m_previousFlag);
      if (QzInstrumentation::sInstrumentationEnabled) QzInstrumentation::MemberInvoke(m_object, m_name, recorded, false);
    }

    HRESULT recorded = E_FAIL;  // what the exit record carries

   private:
    XUnknown* m_object;
    const char* m_name;
    QzState::ApiModuleState m_module;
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

inline void ApiCallGuard::MaskFloatingPointExceptions() noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  // x87: exception masks are bits 0-5, rounding control bits 10-11 (00 = nearest).
  unsigned short control;
  unsigned int csr;
  __asm__ __volatile__("fnstcw %0\n\tstmxcsr %1" : "=m"(control), "=m"(csr));
  const unsigned short wantedControl = static_cast<unsigned short>((control | 0x003F) & ~0x0C00);
  if (wantedControl != control) __asm__ __volatile__("fldcw %0" : : "m"(wantedControl));
  // MXCSR: masks bits 7-12, rounding bits 13-14, flush-to-zero bit 15, denormals-are-zero bit 6.
  // The status flags (bits 0-5) stay as they are.
  const unsigned int wantedCsr = (csr | 0x1F80u) & ~(0x6000u | 0x8000u | 0x0040u);
  if (wantedCsr != csr) __asm__ __volatile__("ldmxcsr %0" : : "m"(wantedCsr));
#elif defined(_WIN32)
  unsigned int current = 0;
  // New value: _MCW_EM all set (masked), _RC_NEAR, _DN_SAVE; mask: _MCW_DN | _MCW_EM | _MCW_RC.
  _controlfp_s(&current, 0x8001F, 0x308031F);
#else
  // The C library's default environment masks every exception; only rounding can be set portably.
  std::fesetround(FE_TONEAREST);
#endif
}
