// API-call state: the in-API-call flag, the active client scope, the floating-point scope, the
// access settings and the instrumentation records.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <memory>
#include <string>
#include <stdexcept>

#include "qzaccess.h"
#include "qzcontrol.h"
#include "qzinstrumentation.h"
#include "qzstate.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

// These tests change state that outlives a single call and check that it comes back: the call flag
// through a returned previous value, the active client and the floating-point environment through
// scope objects. The access settings and the flag have no scope object here, so their tests undo
// each change by hand to leave the defaults for whatever runs next. The instrumentation test reads
// its records back through the control log.
TEST(QzState, InApiCallFlagNestsByRestoringWhatItFound) {
  ASSERT_FALSE(QzState::IsInAPICall());
  bool outer = QzState::SetInAPICall(true);
  EXPECT_FALSE(outer);
  // The inner call gets true back, so restoring that value keeps the flag set for the outer call.
  // Clearing it to false here would end the outer call's state too early.
  bool inner = QzState::SetInAPICall(true);
  EXPECT_TRUE(inner);
  QzState::SetInAPICall(inner);
  EXPECT_TRUE(QzState::IsInAPICall());
  QzState::SetInAPICall(outer);
  EXPECT_FALSE(QzState::IsInAPICall());
}

TEST(QzState, ActiveClientScopeRestoresOnEveryWayOut) {
  const GUID first = {0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 1}};
  const GUID second = {0x22222222, 0x2222, 0x2222, {2, 2, 2, 2, 2, 2, 2, 2}};
  EXPECT_EQ(GUID_NULL, QzState::GetActiveClient());
  {
    QzState::ActiveClient a(first);
    EXPECT_EQ(first, QzState::GetActiveClient());
    try {
      // Unwinding destroys this scope before the handler is entered, so the check after the
      // handler sees the first client again and not the second or GUID_NULL.
      QzState::ActiveClient b(second);
      EXPECT_EQ(second, QzState::GetActiveClient());
      throw std::runtime_error("client code failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(first, QzState::GetActiveClient());
  }
  EXPECT_EQ(GUID_NULL, QzState::GetActiveClient());
}

// Client code may change rounding, unmask exceptions and leave status flags behind; the scope puts
// the whole environment back, also when the client code throws.
TEST(QzState, FPStateRestorerPutsTheWholeEnvironmentBack) {
  // Saved so that the test can hand back the environment it was given, whatever the baseline set
  // below.
  std::fenv_t original;
  ASSERT_EQ(0, std::fegetenv(&original));
  // Cleared flags and round-to-nearest form the known baseline. The checks at the end of each pass
  // compare against these two values.
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);

  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "throws" : "returns");
    try {
      // The scope must exist before the changes, as it captures the environment to return to, and
      // it sits inside the try block so that a throw also runs its destructor before the checks.
      QzState::FPStateRestorer restorer;
      std::fesetround(FE_UPWARD);
      std::feraiseexcept(FE_INEXACT | FE_DIVBYZERO);
      EXPECT_EQ(FE_UPWARD, std::fegetround());
      if (throws) throw std::runtime_error("sink failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(FE_TONEAREST, std::fegetround());
    EXPECT_EQ(0, std::fetestexcept(FE_ALL_EXCEPT));
  }
  std::fesetenv(&original);
}

#if defined(__x86_64__)
// Each word client code can change, alone: the scope (made by reading the words, or from words a
// fire read once for all its sinks) puts exactly that word back and leaves the others alone.
TEST(QzState, FPStateRestorerPutsBackExactlyTheWordThatChanged) {
  struct Case {
    const char* what;
    void (*change)();
  };
  const Case cases[] = {
      {"x87 control: rounding up, precision single",
       [] {
         unsigned short control;
         __asm__ __volatile__("fnstcw %0" : "=m"(control));
         // Bits 10 and 11 select rounding and bits 8 and 9 precision. Clearing all four and
         // setting bit 11 gives rounding up with single precision: the usual 0x037F becomes
         // 0x087F.
         control = static_cast<unsigned short>((control & ~0x0F00) | 0x0800);
         __asm__ __volatile__("fldcw %0" : : "m"(control));
       }},
      {"x87 status: divide-by-zero flag left raised (masked)",
       [] {
         // Volatile operands keep the division from being folded at compile time. On x86-64 a long
         // double division normally runs on the x87 unit, so the flag lands in its status word and
         // not in MXCSR.
         volatile long double zero = 0.0L;
         volatile long double one = 1.0L;
         volatile long double q = one / zero;
         (void)q;
       }},
      {"MXCSR control: exceptions unmasked, flush to zero",
       [] { __asm__ __volatile__("" ::: "memory"); _mm_setcsr((_mm_getcsr() & ~0x1F80u) | 0x8000u); }},
      {"MXCSR status: inexact flag raised", [] { _mm_setcsr(_mm_getcsr() | 0x20u); }},
  };
  for (bool fromKnown : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (fromKnown ? ", from words read before" : ""));
      // Sticky flags must start clear. If inexact were already raised, the last case would set a
      // bit that is already set and change nothing.
      std::feclearexcept(FE_ALL_EXCEPT);
      const QzState::FPState before = QzState::FPState::Current();
      {
        // Held by pointer so that one block can use either constructor. The scope still ends at
        // the closing brace, before the words are read again.
        std::unique_ptr<QzState::FPStateRestorer> restorer =
            fromKnown ? std::make_unique<QzState::FPStateRestorer>(before) : std::make_unique<QzState::FPStateRestorer>();
        c.change();
        // Without this check a case that changed nothing would pass even if the scope restored
        // nothing.
        EXPECT_FALSE(QzState::FPState::Current() == before) << "the case changes a word";
      }
      const QzState::FPState after = QzState::FPState::Current();
      EXPECT_EQ(before.control, after.control);
      EXPECT_EQ(before.status, after.status);
      EXPECT_EQ(before.mxcsr, after.mxcsr);
    }
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}
#endif

TEST(QzAccess, PermissionsGrantedAndTraceOffUntilChanged) {
  using QzAccess::QzInvokeSetting;
  EXPECT_TRUE(QzInvokeSetting::IsReadPermitted());
  EXPECT_TRUE(QzInvokeSetting::IsWritePermitted());
  EXPECT_FALSE(QzInvokeSetting::IsTraceOn());
  // One permission is switched at a time while the other is checked, which shows that the two are
  // stored independently.
  QzInvokeSetting::SetWritePermitted(false);
  EXPECT_TRUE(QzInvokeSetting::IsReadPermitted());
  EXPECT_FALSE(QzInvokeSetting::IsWritePermitted());
  QzInvokeSetting::SetWritePermitted(true);
  QzInvokeSetting::SetReadPermitted(false);
  EXPECT_FALSE(QzInvokeSetting::IsReadPermitted());
  EXPECT_TRUE(QzInvokeSetting::IsWritePermitted());
  QzInvokeSetting::SetReadPermitted(true);
}

TEST(QzInstrumentation, RecordsEntryAndExitWithResultAndObject) {
  // The flag is off, yet the direct calls below are expected to leave records, so MemberInvoke
  // does not depend on it.
  EXPECT_FALSE(QzInstrumentation::sInstrumentationEnabled);
  // No object lives at this address; just the pointer value is expected in the records.
  auto* object = reinterpret_cast<XUnknown*>(0x1230);
  QzInstrumentation::MemberInvoke(object, "AdviseImp", S_OK, true);
  QzInstrumentation::MemberInvoke(object, "AdviseImp", E_UNEXPECTED, false);
  char address[32];
  // The text that %p produces is up to the C library, so the expected address is formatted at run
  // time and not written out.
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(object));
  const std::vector<std::string> expected = {std::string("enter AdviseImp hr=0x00000000 obj=") + address,
                                             std::string("exit AdviseImp hr=0x8000FFFF obj=") + address};
  // The whole log is compared without being cleared first, so these two must be the only
  // instrumentation records made so far.
  EXPECT_EQ(expected, QzControl::LogEntries("instrumentation"));
}

}  // namespace
