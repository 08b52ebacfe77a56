/*
 * Tests the test support itself: the check for live counters, the reset between tests, fault
 * points, log capture, the private registry and the COM fakes. Counters, faults and logs are
 * shared by the whole process, so a test frees what it leaks on purpose and sets the state it
 * needs before asserting. One test runs this same program again as a child, because a failure
 * reported by the listener cannot be expected from inside the failing run.
 */
#include "qztest_fakes.h"
#include "qztest_hygiene.h"

#include "qzcontrol.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/wait.h>

namespace {

using QzTest::FakeDispatch;
using QzTest::FakeUnknown;
using QzTest::LiveCounterCheck;

// Both fragments must stand in the same line; finding a in one line and b in another does not
// count.
bool Mentions(const std::vector<std::string>& lines, const std::string& a, const std::string& b) {
  for (const std::string& line : lines)
    if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
  return false;
}

// The check the listener runs at the end of each test, run here on deliberate leaks that are
// cleaned up before this test ends.
TEST(LiveCounterCheck, ReportsWhatATestLeftAliveByName) {
  struct Case {
    const char* counter;
    std::function<void*()> leak;
    std::function<void(void*)> free;
  };
  const Case cases[] = {
      {"win.bstr", [] { return static_cast<void*>(SysAllocString(L"leaked")); },
       [](void* p) { SysFreeString(static_cast<BSTR>(p)); }},
      {"win.safearray", [] { return static_cast<void*>(SafeArrayCreateVector(VT_I4, 0, 3)); },
       [](void* p) { SafeArrayDestroy(static_cast<SAFEARRAY*>(p)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    LiveCounterCheck check;
    check.Start();
    void* first = c.leak();
    void* second = c.leak();
    ASSERT_NE(first, nullptr);
    const std::vector<std::string> leaks = check.Leaks();
    // Two objects leaked from one counter give one line with the difference, not two lines.
    EXPECT_EQ(leaks.size(), 1u);
    EXPECT_TRUE(Mentions(leaks, c.counter, "2 higher")) << (leaks.empty() ? "" : leaks[0]);
    c.free(first);
    // Leaks() compares with the Start() figures at each call, so freeing one of the two lowers the
    // reported difference from 2 to 1.
    EXPECT_TRUE(Mentions(check.Leaks(), c.counter, "1 higher"));
    c.free(second);
    EXPECT_TRUE(check.Leaks().empty());
  }
}

TEST(LiveCounterCheck, FreeingWhatExistedBeforeIsNoLeakAndNewCountersCount) {
  // Allocated before Start(), so the recorded count includes it. Freeing it takes the counter one
  // below its start, which must not be reported.
  BSTR older = SysAllocString(L"from before");
  LiveCounterCheck check;
  check.Start();
  SysFreeString(older);
  EXPECT_TRUE(check.Leaks().empty());

  QzControl::CountUp("test.support.fresh");  // a counter that did not exist at Start()
  // A counter unknown at Start() is compared with 0, hence the text 0 -> 1.
  EXPECT_TRUE(Mentions(check.Leaks(), "test.support.fresh", "(0 -> 1)"));
  QzControl::CountDown("test.support.fresh");
  EXPECT_TRUE(check.Leaks().empty());
}

// Run only by the next test, in a child process: it ends with a BSTR alive (freed at exit).
TEST(ListenerInAChild, DISABLED_LeaksABstr) {
  static ATL::CComBSTR kept;
  // The static holder outlives the test body, so the string is still counted when the listener
  // compares at the end of the test.
  kept = L"still alive when the test ends";
}

TEST(Hygiene, TheListenerFailsATestThatLeaksABstr) {
  // The link names the running program, so the child has the same tests and the same listener.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string quoted = "'";
  // Quotes the path for the shell. A quote inside it closes the string, adds an escaped quote and
  // opens the string again, so it's becomes 'it'\''s'.
  for (char ch : self) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  quoted += "'";
  const std::string command =
      quoted + " --gtest_also_run_disabled_tests --gtest_filter=ListenerInAChild.DISABLED_LeaksABstr 2>&1";
  // popen reads the child's standard output; the 2>&1 in the command adds its error output, so the
  // message is found on either stream.
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, child)) output.append(buffer, n);
  const int status = pclose(child);
  // pclose gives a wait status, not an exit code. A child killed by a signal fails this check too,
  // since it did not end by reporting a failed test.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << output;
  EXPECT_NE(output.find("live counter \"win.bstr\" ends 1 higher than it started"), std::string::npos) << output;
  EXPECT_NE(output.find("[  FAILED  ] ListenerInAChild.DISABLED_LeaksABstr"), std::string::npos) << output;
}

TEST(Hygiene, ResetBetweenTestsDisarmsFaultsClearsLogsAndRestoresTheRegistry) {
  // Two failures are armed and none is used up, so the point would still fire below if the reset
  // left it alone.
  QzControl::FailNext("Test.Support.Point", 2, E_FAIL);
  QzControl::Log("test.support", "entry");
  setenv("TALMARIS_REGISTRY_FILE", "/elsewhere/registry.reg", 1);
  QzTest::ResetBetweenTests();
  EXPECT_FALSE(QzControl::ShouldFail("Test.Support.Point"));
  EXPECT_TRUE(QzControl::LogEntries("test.support").empty());
  // An ASSERT, because building a std::string from a null pointer in the next line would be
  // undefined.
  ASSERT_NE(std::getenv("TALMARIS_REGISTRY_FILE"), nullptr);
  EXPECT_EQ(std::string(std::getenv("TALMARIS_REGISTRY_FILE")), QzTest::TemporaryRegistryPath());
}

// FailNth fails one call only, after letting the earlier ones pass; n below 1 leaves the point unarmed.
TEST(FaultPoints, FailNthFailsOnlyThatCall) {
  struct Case {
    int n;
    std::vector<bool> expected;  // the next four calls
  } cases[] = {{1, {true, false, false, false}}, {3, {false, false, true, false}}, {0, {false, false, false, false}},
               {-2, {false, false, false, false}}};
  for (const Case& c : cases) {
    // Clears the call count along with the armed point; without that the count of 4 below would
    // grow from case to case.
    QzControl::ResetFaults();
    // With n 3 the calls answer false, false, true, false: two pass, the third fails, and the
    // point is then spent.
    QzControl::FailNth("Test.Support.Nth", c.n, E_ACCESSDENIED);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      int32_t code = 0;
      EXPECT_EQ(c.expected[i], QzControl::ShouldFail("Test.Support.Nth", &code)) << "n " << c.n << " call " << i + 1;
      if (c.expected[i]) {
        EXPECT_EQ(static_cast<int32_t>(E_ACCESSDENIED), code);
      }
    }
    // Calls that pass are counted as well, even with n 0 where nothing is armed. This relies on
    // capture being on, as the next test shows.
    EXPECT_EQ(4, QzControl::CallCount("Test.Support.Nth"));
  }
}

// Outside capture nothing is kept and unarmed points count nothing; an armed point still fires,
// whether calls are counted or not. A single captured channel keeps only its own entries.
TEST(Capture, KeepsOnlyWhatWasAskedForAndArmedPointsStillFire) {
  QzControl::CaptureAll(false);
  EXPECT_FALSE(QzControl::Logging());
  QzControl::Log("test.capture.a", "dropped");
  EXPECT_FALSE(QzControl::ShouldFail("Test.Capture.Point"));
  EXPECT_EQ(0, QzControl::CallCount("Test.Capture.Point"));
  EXPECT_FALSE(QzControl::FaultsWatched());

  // With n 2 the first call passes and the second fires, although capture is off.
  QzControl::FailNth("Test.Capture.Point", 2, E_ACCESSDENIED);
  EXPECT_TRUE(QzControl::FaultsWatched());
  int32_t code = 0;
  EXPECT_FALSE(QzControl::ShouldFail("Test.Capture.Point", &code));
  EXPECT_TRUE(QzControl::ShouldFail("Test.Capture.Point", &code));
  EXPECT_EQ(static_cast<int32_t>(E_ACCESSDENIED), code);
  EXPECT_FALSE(QzControl::FaultsWatched()) << "a spent point goes back to the one-load path";
  // Armed but not used up, so the reset has something to disarm.
  QzControl::FailNext("Test.Capture.Point", 1, E_FAIL);
  QzControl::ResetFaults();
  EXPECT_FALSE(QzControl::FaultsWatched());

  QzControl::Capture("test.capture.b");
  EXPECT_TRUE(QzControl::Logging());
  QzControl::Log("test.capture.a", "dropped");
  QzControl::Log("test.capture.b", "kept");
  EXPECT_TRUE(QzControl::LogEntries("test.capture.a").empty());
  EXPECT_EQ(std::vector<std::string>{"kept"}, QzControl::LogEntries("test.capture.b"));

  QzControl::CaptureAll(true);
  QzControl::Log("test.capture.a", "now kept");
  EXPECT_FALSE(QzControl::ShouldFail("Test.Capture.Point"));
  // Entries logged while the channel was not captured do not appear later; the list holds just the
  // new one.
  EXPECT_EQ(std::vector<std::string>{"now kept"}, QzControl::LogEntries("test.capture.a"));
  // The count is 1: the two calls made while the point was armed are not in it.
  EXPECT_EQ(1, QzControl::CallCount("Test.Capture.Point"));
}

TEST(Hygiene, TheRegistryIsAPrivateTemporaryFile) {
  const char* value = std::getenv("TALMARIS_REGISTRY_FILE");
  ASSERT_NE(value, nullptr);
  const std::filesystem::path path(value);
  EXPECT_TRUE(path.is_absolute());
  EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
  // rfind with position 0 can match at the start alone, so this checks the prefix of the directory
  // name.
  EXPECT_EQ(path.parent_path().filename().string().rfind("talmaris-test-", 0), 0u) << path;
  EXPECT_EQ(QzTest::UseTemporaryRegistry(), std::string(value));  // one location per process
}

TEST(FakeUnknown, CountsReferencesAndAnswersOnlyItsIds) {
  FakeUnknown fake({IID_IConnectionPoint});
  EXPECT_EQ(fake.Refs(), 1u);

  struct Case {
    IID iid;
    HRESULT hr;
  };
  const Case cases[] = {{IID_IUnknown, S_OK}, {IID_IConnectionPoint, S_OK}, {IID_IDispatch, E_NOINTERFACE}};
  for (const Case& c : cases) {
    // Starts as a non-null value so that a refusal which forgets to write null is noticed.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(fake.QueryInterface(c.iid, &out), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(out, fake.Unknown());
      // A successful query adds a reference, which is given back here to keep the final count at
      // 1.
      fake.Release();
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
  EXPECT_EQ(fake.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  // Four queries: three from the table and one with a null out pointer. Two of them succeeded,
  // giving two AddRef and two Release calls; the reference the fake starts with is not counted as
  // an AddRef call.
  EXPECT_EQ(fake.QueryInterfaceCalls(), 4);
  EXPECT_EQ(fake.AddRefCalls(), 2);
  EXPECT_EQ(fake.ReleaseCalls(), 2);
  EXPECT_EQ(fake.Refs(), 1u);

  fake.FailQueryInterface(E_OUTOFMEMORY);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(fake.QueryInterface(IID_IUnknown, &out), E_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);
  // S_OK ends the forced failure, and the fake answers by interface id again.
  fake.FailQueryInterface(S_OK);
  EXPECT_EQ(fake.QueryInterface(IID_IUnknown, &out), S_OK);
  fake.Release();
  EXPECT_EQ(fake.Refs(), 1u);
}

TEST(FakeUnknown, AReleaseWithoutAReferenceFailsTheTest) {
  FakeUnknown fake;
  // Gives back the reference the fake starts with, so the count is 0 and the next Release has
  // nothing to give back. The macro catches the failure that the fake then reports, which keeps
  // this test passing.
  fake.Release();
  EXPECT_NONFATAL_FAILURE(fake.Release(), "holds no reference");
  EXPECT_EQ(fake.Refs(), 0u);
}

TEST(FakeDispatch, AnswersItsValueAndRecordsEveryCall) {
  FakeDispatch fake;
  ATL::CComVariant seven(7);
  fake.SetValue(seven);

  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  ATL::CComVariant result;
  EXPECT_EQ(fake.Invoke(DISPID_VALUE, IID_NULL, 0x0400, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 7);

  // Arguments stand in reverse order in DISPPARAMS, so index 0 holds the last one. The fake
  // records them in this order too.
  ATL::CComVariant args[2] = {ATL::CComVariant(L"last"), ATL::CComVariant(1)};
  DISPPARAMS two = {args, nullptr, 2, 0};
  struct Case {
    DISPID dispid;
    WORD flags;
    DISPPARAMS* params;
    HRESULT hr;
  };
  // The value is answered for a method call or a get of DISPID_VALUE without arguments; each later
  // row breaks one of these conditions.
  const Case cases[] = {
      {DISPID_VALUE, DISPATCH_METHOD, &none, S_OK},
      {DISPID_VALUE, DISPATCH_PROPERTYGET, &two, DISP_E_BADPARAMCOUNT},
      {DISPID_VALUE, DISPATCH_PROPERTYPUT, &none, DISP_E_MEMBERNOTFOUND},
      {5, DISPATCH_METHOD, &two, DISP_E_MEMBERNOTFOUND},
      {DISPID_VALUE, DISPATCH_METHOD, nullptr, E_INVALIDARG},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fake.Invoke(c.dispid, IID_NULL, 0, c.flags, c.params, nullptr, nullptr, nullptr), c.hr);

  // One call above and five from the table: refused calls are recorded too. Index 0 is the first
  // call, so index 4 is the table's fourth row.
  ASSERT_EQ(fake.Calls().size(), 6u);
  const QzTest::InvokeCall& fourth = fake.Calls()[4];
  EXPECT_EQ(fourth.dispid, 5);
  EXPECT_EQ(fourth.flags, DISPATCH_METHOD);
  ASSERT_EQ(fourth.args.size(), 2u);
  EXPECT_TRUE(fourth.args[0] == ATL::CComVariant(L"last"));
  EXPECT_FALSE(fourth.resultRequested);
  EXPECT_EQ(fake.Calls()[0].lcid, 0x0400u);

  fake.FailInvoke(E_UNEXPECTED);
  EXPECT_EQ(fake.Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_UNEXPECTED);
  EXPECT_EQ(fake.Calls().size(), 7u);

  // Starts at 9 so that a count the fake does not write shows up.
  UINT count = 9;
  EXPECT_EQ(fake.GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  void* asDispatch = nullptr;
  EXPECT_EQ(fake.QueryInterface(IID_IDispatch, &asDispatch), S_OK);
  EXPECT_EQ(asDispatch, static_cast<IDispatch*>(&fake));
  fake.Release();
  EXPECT_EQ(fake.Refs(), 1u);
}

}  // namespace
