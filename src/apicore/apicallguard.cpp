#include "apicallguard.h"

#include "qzinstrumentation.h"
#include "qzstate.h"

#if defined(_WIN32)
#include <float.h>
#elif defined(__x86_64__)
#include <xmmintrin.h>
#else
#include <cfenv>
#endif

void ApiCallGuard::MaskFloatingPointExceptions() noexcept {
#if defined(_WIN32)
  unsigned int current = 0;
  // New value: _MCW_EM all set (masked), _RC_NEAR, _DN_SAVE; mask: _MCW_DN | _MCW_EM | _MCW_RC.
  _controlfp_s(&current, 0x8001F, 0x308031F);
#elif defined(__x86_64__)
  // x87: exception masks are bits 0-5, rounding control bits 10-11 (00 = nearest).
  unsigned short control;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  const unsigned short wantedControl = static_cast<unsigned short>((control | 0x003F) & ~0x0C00);
  if (wantedControl != control) __asm__ __volatile__("fldcw %0" : : "m"(wantedControl));
  // MXCSR: masks bits 7-12, rounding bits 13-14, flush-to-zero bit 15, denormals-are-zero bit 6.
  // The status flags (bits 0-5) stay as they are.
  const unsigned int csr = _mm_getcsr();
  const unsigned int wantedCsr = (csr | 0x1F80u) & ~(0x6000u | 0x8000u | 0x0040u);
  if (wantedCsr != csr) _mm_setcsr(wantedCsr);
#else
  // The C library's default environment masks every exception; only rounding can be set portably.
  std::fesetround(FE_TONEAREST);
#endif
}

void ApiCallGuard::Scope::Enter() {
  if (QzInstrumentation::sInstrumentationEnabled) QzInstrumentation::MemberInvoke(m_object, m_name, S_OK, true);
  if (QzState::PFN_GetThreadState getThreadState = QzState::pfnGetThreadState) {
    _AFX_THREAD_STATE* thread = getThreadState();
    if (thread && (m_swap = QzState::pfnSetTalmarisModuleState) != nullptr) {
      m_previousModule = m_swap(thread, nullptr, true);
      m_thread = thread;
    }
  }
  MaskFloatingPointExceptions();
  m_previousFlag = QzState::SetInAPICall(true);
  m_flagSet = true;
}

ApiCallGuard::Scope::~Scope() {
  if (m_thread) m_swap(m_thread, m_previousModule, false);
  if (m_flagSet) QzState::SetInAPICall(m_previousFlag);
  if (QzInstrumentation::sInstrumentationEnabled) QzInstrumentation::MemberInvoke(m_object, m_name, recorded, false);
}
