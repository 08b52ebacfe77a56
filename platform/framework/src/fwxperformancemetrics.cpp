/*
 * Keeps named timers and named memory snapshots in one process-wide instance, which the three
 * requests at the end also use. StartTimer sets a start point, LogElapsedTime adds the time since
 * then to a running total, and GetElapsedTime reads that time without changing anything. A name
 * without a record gives kUnknownName, and the out parameters then stay untouched.
 */
#include "fwxperformancemetrics.h"

#include <climits>

#include "fwxprocessmemory.h"

namespace {
// A name the metrics have no record of.
constexpr int32_t kUnknownName = static_cast<int32_t>(0x80070490);  // ERROR_NOT_FOUND as an HRESULT

int64_t ElapsedMs(const FWxPerformanceMetricsUtil::Timer& timer) {
  // The steady clock is not moved by changes of the system time, so an interval cannot come out
  // negative.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - timer.start).count();
}
}  // namespace

FWxPerformanceMetricsUtil& FWxPerformanceMetricsUtil::Instance() {
  static FWxPerformanceMetricsUtil instance;
  return instance;
}

void FWxPerformanceMetricsUtil::StartTimer(const std::wstring& name) {
  Timer& timer = m_timers[name];
  // Starting a known name again moves only its start; logged and logCount carry on until Reset.
  timer.start = std::chrono::steady_clock::now();
}

UTxResult FWxPerformanceMetricsUtil::LogElapsedTime(const std::wstring& name) {
  auto it = m_timers.find(name);
  if (it == m_timers.end()) return UTxResult(kUnknownName);
  // The start stays where it is, so successive logs overlap: logging at 100 ms and again at 250 ms
  // adds 100 + 250 = 350 to the total.
  it->second.logged += ElapsedMs(it->second);
  ++it->second.logCount;
  return UTxResult::Success();
}

void FWxPerformanceMetricsUtil::DumpMemory(const std::wstring& name) {
  const FWxProcessMemory::Figures figures = FWxProcessMemory::Current();
  m_dumps[name] = MemoryDump{figures.resident, figures.peakResident, figures.privateData};
}

UTxResult FWxPerformanceMetricsUtil::GetElapsedTime(const std::wstring& name, LONG* milliseconds) const {
  auto it = m_timers.find(name);
  if (it == m_timers.end()) return UTxResult(kUnknownName);
  // LONG has 32 bits on Windows, so a timer older than 2147483647 ms, just under 25 days, is held
  // at LONG_MAX below instead of wrapping to a negative number.
  const int64_t ms = ElapsedMs(it->second);
  *milliseconds = static_cast<LONG>(ms > LONG_MAX ? LONG_MAX : ms);
  return UTxResult::Success();
}

UTxResult FWxPerformanceMetricsUtil::GetMemoryStats(const std::wstring& name, uint64_t* resident,
                                                    uint64_t* peakResident, uint64_t* privateData) const {
  auto it = m_dumps.find(name);
  if (it == m_dumps.end()) return UTxResult(kUnknownName);
  *resident = it->second.resident;
  *peakResident = it->second.peakResident;
  *privateData = it->second.privateData;
  return UTxResult::Success();
}

void FWxPerformanceMetricsUtil::Reset() {
  m_timers.clear();
  m_dumps.clear();
}

UTxResult FWxPerformanceTimerStartRequest::_Execute(FWxSceneDoc*) {
  FWxPerformanceMetricsUtil::Instance().StartTimer(m_name);
  return UTxResult::Success();
}

UTxResult FWxPerformanceTimerElapsedRequest::_Execute(FWxSceneDoc*) {
  return FWxPerformanceMetricsUtil::Instance().LogElapsedTime(m_name);
}

UTxResult FWxPerformanceMemoryDumpRequest::_Execute(FWxSceneDoc*) {
  FWxPerformanceMetricsUtil::Instance().DumpMemory(m_name);
  return UTxResult::Success();
}
