/*
 * Checks the application's performance figures: named timers, memory snapshots, the XML report of
 * both, and the process and kernel memory numbers. The fixture's tests call the application
 * object, which records into the process-wide FWxPerformanceMetricsUtil instance, and compare its
 * outs with that instance or parse the XML again. A timer must be started, or a snapshot logged,
 * under a name before that name can be read. As the instance outlives a test, the fixture resets
 * it on both sides of each one. The remaining tests call the status parser, the allocation figure
 * and the clamping helper directly.
 */
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <QzTalmaris.h>

#include "fwxperformancemetrics.h"
#include "fwxprocessmemory.h"
#include "mixmemory.h"
#include "qzapplicationservices.h"
#include "qzcontrol.h"
#include "qztest_application.h"
#include "qztest_xml.h"

namespace {

using QzTest::TestApplication;

// The fixture owns one reference to the server object, taken at Create and given up in TearDown.
// App() reaches the application behind that pointer, so it must not be used after the release.
class Metrics : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = TestApplication::Create();
    FWxPerformanceMetricsUtil::Instance().Reset();
  }
  void TearDown() override {
    FWxPerformanceMetricsUtil::Instance().Reset();
    server_->Release();
  }
  CQzApplicationBase& App() { return *TestApplication::From(server_); }

  TalmarisServerObject* server_ = nullptr;
};

TEST_F(Metrics, TimersByName) {
  EXPECT_EQ(S_OK, App().StartTimer(L"load"));
  // The sleep gives a guaranteed minimum of 20 ms. Only lower bounds are tested, since the
  // scheduler may make the wait longer.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(S_OK, App().LogElapsedTime(L"load"));
  LONG ms = -1;
  EXPECT_EQ(S_OK, App().OutputElapsedTime(L"load", &ms));
  EXPECT_GE(ms, 20);
  const auto& timer = FWxPerformanceMetricsUtil::Instance().Timers().at(L"load");
  EXPECT_EQ(1, timer.logCount);
  EXPECT_GE(timer.logged, 20);
  // Each runs as a no-transaction request.
  EXPECT_EQ(2, QzControl::CallCount("SVxApp::ProcessNoTxnRequest"));
}

// The logging calls report a null name as E_FAIL, while the reading call checks its arguments
// itself and answers E_INVALIDARG.
TEST_F(Metrics, TimerRequestsRefuseNullNamesAndFailures) {
  EXPECT_EQ(E_FAIL, App().StartTimer(nullptr));
  EXPECT_EQ(E_FAIL, App().LogElapsedTime(nullptr));
  EXPECT_EQ(E_FAIL, App().LogMemoryStatistics(nullptr));
  LONG ms = 0;
  EXPECT_EQ(E_INVALIDARG, App().OutputElapsedTime(nullptr, &ms));
  EXPECT_EQ(E_INVALIDARG, App().OutputElapsedTime(L"x", nullptr));
  // A name never started: the log request and the read both fail.
  EXPECT_EQ(E_FAIL, App().LogElapsedTime(L"never"));
  ms = 77;
  EXPECT_EQ(E_FAIL, App().OutputElapsedTime(L"never", &ms));
  // A failed read leaves the caller's number alone, so the 77 put in before the call is still
  // there.
  EXPECT_EQ(77, ms);
  // A refused request starts nothing.
  QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, static_cast<int32_t>(E_ACCESSDENIED));
  // The request's own status is not passed on: an access-denied answer reaches the caller as plain
  // E_FAIL. The read that follows fails because no timer was made under that name.
  EXPECT_EQ(E_FAIL, App().StartTimer(L"refused"));
  EXPECT_EQ(E_FAIL, App().OutputElapsedTime(L"refused", &ms));
  QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, 0);
  EXPECT_EQ(E_FAIL, App().LogMemoryStatistics(L"refused"));
}

TEST_F(Metrics, MemoryStatisticsAsDecimalTexts) {
  ASSERT_EQ(S_OK, App().LogMemoryStatistics(L"after load"));
  CComBSTR a, b, c;
  ASSERT_EQ(S_OK, App().OutputMemoryStatistics(L"after load", &a, &b, &c));
  uint64_t resident = 0, peak = 0, data = 0;
  // Reads the stored snapshot and not the live figures, which may have moved since. That is why
  // the texts can be compared for equality.
  ASSERT_TRUE(FWxPerformanceMetricsUtil::Instance().GetMemoryStats(L"after load", &resident, &peak, &data).IsSuccess());
  EXPECT_EQ(std::to_wstring(resident), std::wstring(a));
  EXPECT_EQ(std::to_wstring(peak), std::wstring(b));
  EXPECT_EQ(std::to_wstring(data), std::wstring(c));
  EXPECT_GT(resident, 0u);
  EXPECT_GE(peak, resident);

  BSTR x = nullptr;
  EXPECT_EQ(E_INVALIDARG, App().OutputMemoryStatistics(nullptr, &x, &x, &x));
  EXPECT_EQ(E_INVALIDARG, App().OutputMemoryStatistics(L"after load", &x, nullptr, &x));
  BSTR d = nullptr, e = nullptr, f = nullptr;
  EXPECT_EQ(E_FAIL, App().OutputMemoryStatistics(L"never dumped", &d, &e, &f));
  EXPECT_EQ(nullptr, d);
}

TEST_F(Metrics, MetricsAsXmlWithEscapedNamesAndInitStatsEmpties) {
  // The name holds characters that need escaping in an attribute, so getting it back unchanged
  // proves that the report escapes names.
  const wchar_t* odd = L"a<b & \"c\"";
  ASSERT_EQ(S_OK, App().StartTimer(odd));
  ASSERT_EQ(S_OK, App().LogMemoryStatistics(L"m"));
  CComBSTR xml;
  ASSERT_EQ(S_OK, App().OutputMetrics(&xml));
  QzTest::XmlReadResult read = QzTest::ReadXml(std::wstring_view(xml.m_str, xml.Length()));
  ASSERT_TRUE(read.ok) << read.error;
  // One timer and one snapshot give two children, with the timer first.
  ASSERT_EQ(2u, read.root.children.size());
  EXPECT_EQ(L"Timer", read.root.children[0].name);
  ASSERT_NE(nullptr, read.root.children[0].Attribute(L"Name"));
  EXPECT_EQ(odd, *read.root.children[0].Attribute(L"Name"));
  EXPECT_EQ(L"Memory", read.root.children[1].name);
  EXPECT_EQ(E_INVALIDARG, App().OutputMetrics(nullptr));

  EXPECT_EQ(S_OK, App().InitStats());
  LONG ms = 0;
  EXPECT_EQ(E_FAIL, App().OutputElapsedTime(odd, &ms));
  // Taking the address of a CComBSTR does not free what it holds, so the first report is released
  // before the variable is filled again.
  xml.Empty();
  ASSERT_EQ(S_OK, App().OutputMetrics(&xml));
  read = QzTest::ReadXml(std::wstring_view(xml.m_str, xml.Length()));
  ASSERT_TRUE(read.ok);
  EXPECT_TRUE(read.root.children.empty());
}

TEST(ProcessMemory, StatusFieldsFromFixtureTexts) {
  const char* text =
      "Name:\tqz\nVmPeak:\t  10 kB\nVmHWM:\t    2048 kB\nVmRSS:\t1024 kB\nRssAnon:  512 kB\nVmData:\t 4 kB\n";
  FWxProcessMemory::Figures f = FWxProcessMemory::FromStatus(text);
  // Status figures are in kB and are returned in bytes: 1024 kB becomes 1048576. The peak comes
  // from VmHWM (2048 kB) and not from VmPeak, which the fixture text sets to 10 kB to tell them
  // apart.
  EXPECT_EQ(1024u * 1024, f.resident);
  EXPECT_EQ(2048u * 1024, f.peakResident);
  EXPECT_EQ(4u * 1024, f.privateData);
  EXPECT_EQ(512u * 1024, f.anonymous);
  // Missing fields, a field name that only begins like another, no number.
  EXPECT_FALSE(FWxProcessMemory::StatusField("VmRSSX: 5 kB\n", "VmRSS").has_value());
  EXPECT_FALSE(FWxProcessMemory::StatusField("VmRSS:   kB\n", "VmRSS").has_value());
  EXPECT_FALSE(FWxProcessMemory::StatusField("", "VmRSS").has_value());
  // Neither blanks after the colon nor a newline at the end are required: this text gives 5 times
  // 1024, or 5120.
  EXPECT_EQ(5u * 1024, FWxProcessMemory::StatusField("VmRSS:5 kB", "VmRSS").value_or(0));
  EXPECT_EQ(0u, FWxProcessMemory::FromStatus("Name: x\n").resident);
}

TEST(ProcessMemory, AllocatedMemoryGrowsAfterTouching64MiB) {
  const uint64_t before = mix::AllocatedMemory();
  ASSERT_GT(before, 0u);
  std::vector<char> block(64u << 20);
  // Writing to the block makes the system back its pages with real memory. The check asks for 48
  // of the 64 MiB, which leaves room for other memory to be given back in between.
  std::memset(block.data(), 1, block.size());
  const uint64_t after = mix::AllocatedMemory();
  EXPECT_GE(after, before + (48u << 20)) << before << " -> " << after;
  // Reading the block after the second measurement keeps it alive and in use until then.
  EXPECT_EQ(1, block[block.size() - 1]);
}

TEST(KernelMemory, FiguresAreClampedToTheOutType) {
  constexpr uint64_t kMax = 0x7FFFFFFF;
  EXPECT_EQ(0, QzAppServices::ClampFigure<LONG>(0));
  EXPECT_EQ(0x7FFFFFFF, QzAppServices::ClampFigure<LONG>(kMax));
  // One above the limit is 2147483648, which would turn negative if it were simply narrowed to a
  // 32-bit LONG. A 64-bit out keeps large figures as they are.
  EXPECT_EQ(0x7FFFFFFF, QzAppServices::ClampFigure<LONG>(kMax + 1));
  EXPECT_EQ(0x7FFFFFFF, QzAppServices::ClampFigure<LONG>(uint64_t{1} << 40));
  EXPECT_EQ(LONGLONG{1} << 40, QzAppServices::ClampFigure<LONGLONG>(uint64_t{1} << 40));
}

TEST_F(Metrics, KernelFiguresAndTheirNullOuts) {
  LONG a = -1, b = -1, c = -1, d = -1;
  ASSERT_EQ(S_OK, App().GetTVKFreeListMemory(&a, &b, &c, &d));
  EXPECT_EQ(0, b);
  EXPECT_GE(a, 0);
  EXPECT_GE(c, 0);
  EXPECT_GE(d, 0);
  LONGLONG t1 = -1, t2 = -1;
  LONG t3 = -1, t4 = -1;
  ASSERT_EQ(S_OK, App().GetTVKMemoryTotals(&t1, &t2, &t3, &t4));
  EXPECT_EQ(0, t1);
  EXPECT_EQ(0, t2);
  EXPECT_GT(t3, 0);
  EXPECT_EQ(0, t4);
  // The ratios start at 1, so the zero sum cannot come from values that were left unwritten.
  double r1 = 1, r2 = 1, r3 = 1;
  ASSERT_EQ(S_OK, App().GetTVKMemoryUtilizationRatios(&r1, &r2, &r3));
  EXPECT_EQ(0.0, r1 + r2 + r3);
  // Each round nulls a single out and expects the whole call to fail. The pointer arrays are
  // rebuilt every time, so the previous round's null does not carry over.
  for (int missing = 0; missing < 4; ++missing) {
    LONG* l[4] = {&a, &b, &c, &d};
    l[missing] = nullptr;
    EXPECT_EQ(E_FAIL, App().GetTVKFreeListMemory(l[0], l[1], l[2], l[3])) << missing;
    LONGLONG* ll[2] = {&t1, &t2};
    LONG* ls[2] = {&t3, &t4};
    // The four outs of this call are two LONGLONG followed by two LONG, so positions 2 and 3 map
    // to ls[0] and ls[1].
    if (missing < 2) ll[missing] = nullptr; else ls[missing - 2] = nullptr;
    EXPECT_EQ(E_FAIL, App().GetTVKMemoryTotals(ll[0], ll[1], ls[0], ls[1])) << missing;
    // This call has three outs, so the last round has nothing to leave out.
    if (missing < 3) {
      double* dd[3] = {&r1, &r2, &r3};
      dd[missing] = nullptr;
      EXPECT_EQ(E_FAIL, App().GetTVKMemoryUtilizationRatios(dd[0], dd[1], dd[2])) << missing;
    }
  }
}

}  // namespace
