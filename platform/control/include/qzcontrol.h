// Test control surface shared by every platform stand-in.
//
// - Fault points: a stand-in names each operation that can fail ("RegSetValueExW", "Fx.OpenDocument").
//   A test arms a point with `FailNext(point, n, code)`; the next n calls of that point fail with code.
//   `FailNth(point, n, code)` lets n - 1 calls pass and fails the n-th.
// - Logs: stand-ins append what they did (requests run, events raised, keys written) to named channels
//   that tests read back. Entries are kept only for the channels a test asked to capture
//   (`Capture(channel)`, or `CaptureAll(true)`, which the test programs' main switches on): outside
//   tests a log call costs one relaxed atomic load and nothing grows.
// - A fault point nobody armed costs one relaxed atomic load (no string, no lock) unless calls are
//   being counted (`CaptureAll(true)` counts the calls of every point for `CallCount`).
// - Live counters: allocations that a test must not leak (BSTRs, SAFEARRAYs, API objects) count up
//   and down; the test listener fails a test that ends with more alive than it began with.
// - Settings: values a stand-in reads where the real library would read its installation (product
//   name, edition, language); a stand-in falls back to its own default when a setting is not set.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QzControl {

namespace detail {
// Set while any channel is captured.
extern std::atomic<bool> g_logging;
// Set while a fault point is armed or calls are counted.
extern std::atomic<bool> g_faultWatch;
void LogCaptured(std::string_view channel, std::string_view entry);
bool ShouldFailWatched(std::string_view point, int32_t* code);
}  // namespace detail

// Fault injection. Codes are 32-bit (HRESULTs or Win32 error codes, as the point's owner decides).
void FailNext(const std::string& point, int count, int32_t code);
// Only the n-th call from now (1 = the next) fails, once; the calls before it pass. n below 1
// disarms the point.
void FailNth(const std::string& point, int n, int32_t code);
// Called by a stand-in at the point: true (and the code) when this call must fail.
inline bool ShouldFail(std::string_view point, int32_t* code = nullptr) {
  return detail::g_faultWatch.load(std::memory_order_relaxed) && detail::ShouldFailWatched(point, code);
}
// For a point whose name is built per call: build it only when this is true.
inline bool FaultsWatched() { return detail::g_faultWatch.load(std::memory_order_relaxed); }
// Calls of a point seen since the last reset, failed or not (counted while CaptureAll is on).
int CallCount(const std::string& point);
// Every point called since the last reset, with its count, in name order (counted while
// CaptureAll is on): what a fault sweep arms one position at a time.
std::vector<std::pair<std::string, int>> CalledPoints();
// Disarms every point and forgets the counts; what is captured stays.
void ResetFaults();

// Logs.
// Keep the entries of channel from now on.
void Capture(const std::string& channel);
// Every channel, and the call counts of every fault point; off forgets the single channels too.
void CaptureAll(bool on);
inline bool Logging() { return detail::g_logging.load(std::memory_order_relaxed); }
// For an entry that costs something to build: build it only when Logging() is true.
inline void Log(std::string_view channel, std::string_view entry) {
  if (Logging()) detail::LogCaptured(channel, entry);
}
std::vector<std::string> LogEntries(const std::string& channel);
void ClearLog(const std::string& channel);
void ClearAllLogs();

// Settings (UTF-8 text). Setting() answers fallback while the name is not set.
void SetSetting(const std::string& name, const std::string& value);
std::string Setting(const std::string& name, const std::string& fallback);
bool HasSetting(const std::string& name);
void ClearSetting(const std::string& name);
void ClearSettings();

// Process-wide state that a test may leave changed (system colours, remembered outcomes): its
// owner registers a function that puts it back as a new process has it, and the tests' fixture
// helper runs them all after each test (ResetState), so a program passes in any order and again.
void AddStateReset(void (*reset)());
void ResetState();

// Live counters.
// Hot paths keep the reference: it stays valid for the life of the process.
std::atomic<int64_t>& Counter(const std::string& counter);
void CountUp(const std::string& counter);
void CountDown(const std::string& counter);
int64_t Live(const std::string& counter);
// All counters with their current values, for the leak check.
std::vector<std::pair<std::string, int64_t>> LiveCounters();

}  // namespace QzControl
