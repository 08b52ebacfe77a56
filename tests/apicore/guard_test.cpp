// The API-call guard and the exception choke point: permission tests, the entry and exit work,
// exceptions turned into results, nesting, and the floating-point control word.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "afxwin.h"
#include "apicallguard.h"
#include "apiresult.h"
#include "pandelimodule.h"
#include "qzaccess.h"
#include "qzcontrol.h"
#include "qzinstrumentation.h"
#include "qzstate.h"
#include "qztest_events.h"
#include "rseexception.h"
#include "xunknown.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

using QzAccess::QzInvokeSetting;

// The smallest API object, to be named in the records.
class PlainObject final : public XUnknown {
 public:
  PlainObject() : XUnknown(nullptr) {}
  HRESULT InternalQueryInterface(REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  const IID& PrimaryType() override { return IID_IUnknown; }
  ULONG TypeInfoId() override { return 0; }
};

std::string Record(const char* what, const char* method, HRESULT hr, const void* object) {
  char text[160];
  std::snprintf(text, sizeof text, "%s %s hr=0x%08X obj=%p", what, method, static_cast<unsigned>(hr), object);
  return text;
}

// Settings are process-wide: every test leaves them as it found them.
class GuardTest : public ::testing::Test {
 protected:
  void TearDown() override {
    QzInvokeSetting::SetReadPermitted(true);
    QzInvokeSetting::SetWritePermitted(true);
    QzInstrumentation::sInstrumentationEnabled = false;
    EXPECT_FALSE(QzState::IsInAPICall());
  }
  PlainObject object;
};

TEST_F(GuardTest, RefusedPermissionRunsNothingAndRecordsNothing) {
  struct Case {
    const char* name;
    bool read;
    bool write;
    GuardKind kind;
    bool runs;
  };
  const Case cases[] = {
      {"read refused, reading method", false, true, GuardKind::Reads, false},
      {"read refused, changing method", false, true, GuardKind::Changes, false},
      {"write refused, changing method", true, false, GuardKind::Changes, false},
      {"write refused, reading method", true, false, GuardKind::Reads, true},
      {"both granted, changing method", true, true, GuardKind::Changes, true},
  };
  QzInstrumentation::sInstrumentationEnabled = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QzControl::ClearAllLogs();
    QzInvokeSetting::SetReadPermitted(c.read);
    QzInvokeSetting::SetWritePermitted(c.write);
    AFX_MODULE_STATE* before = AfxGetModuleState();
    bool ran = false;
    const HRESULT hr = ApiCallGuard::Run(&object, "put_Workspace", c.kind, [&] {
      ran = true;
      return S_FALSE;
    });
    EXPECT_EQ(c.runs, ran);
    EXPECT_EQ(c.runs ? S_FALSE : E_FAIL, hr);
    EXPECT_EQ(c.runs ? 2u : 0u, QzControl::LogEntries("instrumentation").size());
    EXPECT_EQ(before, AfxGetModuleState());
  }
}

// Inside the call: this library's module state and the flag; afterwards both as they were.
TEST_F(GuardTest, SwitchesModuleStateAndFlagAndRestoresThem) {
  ASSERT_NE(nullptr, QzState::pfnGetThreadState) << "the library's module object installs the switch";
  AFX_MODULE_STATE* before = AfxGetModuleState();
  ASSERT_NE(&theApp, before->m_pCurrentWinApp);
  for (bool flagBefore : {false, true}) {
    SCOPED_TRACE(flagBefore ? "flag set before" : "flag clear before");
    const bool saved = QzState::SetInAPICall(flagBefore);
    const HRESULT hr = ApiCallGuard::Run(&object, "get_Key", GuardKind::Reads, [&] {
      EXPECT_TRUE(QzState::IsInAPICall());
      EXPECT_EQ(&theApp, AfxGetModuleState()->m_pCurrentWinApp);
      return S_OK;
    });
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(flagBefore, QzState::IsInAPICall());
    EXPECT_EQ(before, AfxGetModuleState());
    QzState::SetInAPICall(saved);
  }
}

// A call that switches the module state itself and leaves it switched: the guard puts back what
// it found, both when it had to switch (the caller in another state) and when the caller was
// already in this library's state (a nested entry, which switches nothing on the way in).
TEST_F(GuardTest, PutsBackTheModuleStateAnImplementationChanged) {
  AFX_MODULE_STATE* caller = AfxGetModuleState();
  AFX_MODULE_STATE* own = nullptr;
  ApiCallGuard::Run(&object, "get_Key", GuardKind::Reads, [&] {
    own = AfxGetModuleState();
    return S_OK;
  });
  ASSERT_NE(caller, own);
  for (AFX_MODULE_STATE* start : {caller, own}) {
    SCOPED_TRACE(start == own ? "already this library's" : "the caller's");
    AFX_MODULE_STATE* saved = AfxSetModuleState(start);
    AFX_MODULE_STATE strangerState(FALSE);
    AFX_MODULE_STATE* stranger = &strangerState;
    const HRESULT hr = ApiCallGuard::Run(&object, "get_Key", GuardKind::Reads, [&] {
      EXPECT_EQ(own, AfxGetModuleState());
      AfxSetModuleState(stranger);
      return S_FALSE;
    });
    EXPECT_EQ(S_FALSE, hr);
    EXPECT_EQ(start, AfxGetThreadState()->m_pModuleState);
    AfxSetModuleState(saved);
  }
  EXPECT_EQ(caller, AfxGetModuleState());
}

TEST_F(GuardTest, ExceptionsBecomeResultsWithStateRestored) {
  struct Case {
    const char* name;
    std::function<HRESULT()> body;
    HRESULT result;
    HRESULT exitRecord;
    std::vector<std::string> reports;
  };
  const std::vector<Case> cases = {
      {"returns a failure", [] { return E_NOTIMPL; }, E_NOTIMPL, E_NOTIMPL, {}},
      {"object-database exception",
       []() -> HRESULT { throw RSeException(E_ACCESSDENIED, "locked"); }, E_FAIL, E_FAIL, {}},
      {"runtime error", []() -> HRESULT { throw std::runtime_error("broken"); }, E_UNEXPECTED, E_FAIL,
       {"AdviseImp: broken"}},
      {"out of memory", []() -> HRESULT { throw std::bad_alloc(); }, E_UNEXPECTED, E_FAIL,
       {"AdviseImp: std::bad_alloc"}},
      {"not a std::exception", []() -> HRESULT { throw 7; }, E_UNEXPECTED, E_FAIL,
       {"AdviseImp: unknown exception"}},
  };
  QzInstrumentation::sInstrumentationEnabled = true;
  AFX_MODULE_STATE* before = AfxGetModuleState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QzControl::ClearAllLogs();
    EXPECT_EQ(c.result, ApiCallGuard::Run(&object, "AdviseImp", GuardKind::Reads, c.body));
    EXPECT_EQ(c.reports, QzControl::LogEntries("exceptions"));
    const std::vector<std::string> records = {Record("enter", "AdviseImp", S_OK, &object),
                                              Record("exit", "AdviseImp", c.exitRecord, &object)};
    EXPECT_EQ(records, QzControl::LogEntries("instrumentation"));
    EXPECT_FALSE(QzState::IsInAPICall());
    EXPECT_EQ(before, AfxGetModuleState());
  }
}

TEST_F(GuardTest, NestedCallsRestoreWhatEachFound) {
  QzInstrumentation::sInstrumentationEnabled = true;
  AFX_MODULE_STATE* before = AfxGetModuleState();
  PlainObject inner;
  const HRESULT hr = ApiCallGuard::Run(&object, "_ApplyCurrentSettings", GuardKind::Changes, [&] {
    AFX_MODULE_STATE* own = AfxGetModuleState();
    HRESULT innerResult = ApiCallGuard::Run(&inner, "get__Dirty", GuardKind::Reads, [] { return S_FALSE; });
    EXPECT_EQ(S_FALSE, innerResult);
    EXPECT_TRUE(QzState::IsInAPICall());
    EXPECT_EQ(own, AfxGetModuleState());
    // An inner failure is the inner call's business; the outer one goes on.
    innerResult = ApiCallGuard::Run(&inner, "get__Dirty", GuardKind::Reads, []() -> HRESULT {
      throw std::runtime_error("inner");
    });
    EXPECT_EQ(E_UNEXPECTED, innerResult);
    EXPECT_TRUE(QzState::IsInAPICall());
    EXPECT_EQ(own, AfxGetModuleState());
    return S_OK;
  });
  EXPECT_EQ(S_OK, hr);
  EXPECT_FALSE(QzState::IsInAPICall());
  EXPECT_EQ(before, AfxGetModuleState());
  const std::vector<std::string> records = {
      Record("enter", "_ApplyCurrentSettings", S_OK, &object), Record("enter", "get__Dirty", S_OK, &inner),
      Record("exit", "get__Dirty", S_FALSE, &inner),           Record("enter", "get__Dirty", S_OK, &inner),
      Record("exit", "get__Dirty", E_FAIL, &inner),            Record("exit", "_ApplyCurrentSettings", S_OK, &object)};
  EXPECT_EQ(records, QzControl::LogEntries("instrumentation"));
  EXPECT_EQ(std::vector<std::string>{"get__Dirty: inner"}, QzControl::LogEntries("exceptions"));
}

TEST_F(GuardTest, InstrumentationOffWritesNoRecord) {
  EXPECT_EQ(S_OK, ApiCallGuard::Run(&object, "get_Key", GuardKind::Reads, [] { return S_OK; }));
  EXPECT_TRUE(QzControl::LogEntries("instrumentation").empty());
}

#if defined(__x86_64__)
// The caller's exceptions unmasked, rounding upward, flush-to-zero and denormals-are-zero on, a
// status flag raised: after the call every exception is masked, rounding is to nearest, denormals
// are kept, and the status flag and x87 precision are what they were. The word is not restored.
TEST_F(GuardTest, LeavesFloatingPointExceptionsMaskedWhateverTheCallerHad) {
  std::fenv_t saved;
  ASSERT_EQ(0, std::fegetenv(&saved));
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "implementation throws" : "implementation returns");
    // x87 flags stay clear (an unmasked pending x87 flag traps at the next x87 instruction);
    // the SSE inexact flag is raised directly.
    std::feclearexcept(FE_ALL_EXCEPT);
    unsigned short control;
    __asm__ __volatile__("fnstcw %0" : "=m"(control));
    const unsigned short precision = control & 0x0300;
    control = static_cast<unsigned short>((control & ~0x003F & ~0x0C00) | 0x0800);  // unmasked, upward
    __asm__ __volatile__("fldcw %0" : : "m"(control));
    _mm_setcsr((_mm_getcsr() & ~0x7F80u) | 0x4000u | 0x8000u | 0x0040u | 0x0020u);  // unmasked, upward, FTZ, DAZ, inexact

    ApiCallGuard::Run(&object, "get_Key", GuardKind::Reads, [&]() -> HRESULT {
      if (throws) throw std::runtime_error("x");
      return S_OK;
    });

    const QzTest::FloatingPointState after = QzTest::FloatingPointState::Now();
    std::fesetenv(&saved);
    EXPECT_EQ(0x003F, after.x87Control & 0x003F);
    EXPECT_EQ(0, after.x87Control & 0x0C00);
    EXPECT_EQ(precision, after.x87Control & 0x0300);
    EXPECT_EQ(0x1F80u, after.mxcsr & 0x1F80u);
    EXPECT_EQ(0u, after.mxcsr & (0x6000u | 0x8000u | 0x0040u));
    EXPECT_EQ(0x20u, after.mxcsr & 0x3Fu) << "the inexact status flag stays raised";
    EXPECT_EQ(FE_TONEAREST, after.rounding);
  }
}
#endif

TEST(ApiBody, OutOfMemoryIsItsOwnResultInUnguardedBodies) {
  struct Case {
    const char* name;
    std::function<HRESULT()> body;
    HRESULT result;
    size_t reports;
  };
  const std::vector<Case> cases = {
      {"returns", [] { return S_FALSE; }, S_FALSE, 0},
      {"out of memory", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY, 0},
      {"object-database exception", []() -> HRESULT { throw RSeException(E_ACCESSDENIED, "x"); }, E_FAIL, 0},
      {"anything else", []() -> HRESULT { throw std::logic_error("bug"); }, E_UNEXPECTED, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QzControl::ClearAllLogs();
    EXPECT_EQ(c.result, ApiBody("get_Count", c.body));
    EXPECT_EQ(c.reports, QzControl::LogEntries("exceptions").size());
  }
  EXPECT_EQ(std::vector<std::string>{"get_Count: bug"}, QzControl::LogEntries("exceptions"));
}

}  // namespace
