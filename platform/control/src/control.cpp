/*
 * Keeps the process-wide tables behind fault injection, captured logs, settings, reset functions
 * and live counters, guarded by one mutex. Two atomic flags sit outside that mutex so the inline
 * checks in the header can skip the tables. A function that changes what is armed, counted or
 * captured recomputes the matching flag before it unlocks. Callers that get past a flag enter the
 * detail functions, which look again under the lock, so the flag is a hint and the tables decide.
 */
#include "qzcontrol.h"

#include <map>
#include <mutex>
#include <set>

namespace QzControl {

namespace detail {
std::atomic<bool> g_logging{false};
std::atomic<bool> g_faultWatch{false};
}  // namespace detail

namespace {

struct Fault {
  int skip = 0;  // calls that pass before the failing ones
  int remaining = 0;
  int32_t code = 0;
};

struct State {
  std::mutex lock;
  // The transparent comparator lets a string_view be looked up without building a std::string.
  std::map<std::string, Fault, std::less<>> faults;
  std::map<std::string, int, std::less<>> calls;
  bool countCalls = false;
  bool captureAll = false;
  std::set<std::string, std::less<>> captured;
  std::map<std::string, std::vector<std::string>, std::less<>> logs;
  std::map<std::string, std::string> settings;
  // Held by pointer and not erased, so a reference given out by Counter() outlives the lock.
  std::map<std::string, std::atomic<int64_t>*> counters;
};

// Never destroyed: counters are touched by static destructors of other modules.
State& state() {
  static State* s = new State;
  return *s;
}

// Under the lock: fault points take their slow path only while one is armed or calls are counted.
void UpdateFaultWatch(State& s) {
  // Counting alone keeps the slow path on, since calls of unarmed points must be seen too. Used-up
  // entries stay in the map with remaining 0 and don't count as armed.
  bool armed = s.countCalls;
  for (auto it = s.faults.begin(); !armed && it != s.faults.end(); ++it) armed = it->second.remaining > 0;
  detail::g_faultWatch.store(armed, std::memory_order_relaxed);
}

void UpdateLogging(State& s) {
  detail::g_logging.store(s.captureAll || !s.captured.empty(), std::memory_order_relaxed);
}

}  // namespace

void FailNext(const std::string& point, int count, int32_t code) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // Replaces whatever the point had, including a pending FailNth; a count of 0 or less leaves it
  // disarmed.
  s.faults[point] = Fault{0, count, code};
  UpdateFaultWatch(s);
}

void FailNth(const std::string& point, int n, int32_t code) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // For n = 3 this stores skip 2 and remaining 1: two calls use up the skip, the third fails and
  // the point is spent.
  s.faults[point] = Fault{n > 0 ? n - 1 : 0, n > 0 ? 1 : 0, code};
  UpdateFaultWatch(s);
}

bool detail::ShouldFailWatched(std::string_view point, int32_t* code) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // Counted before the fault lookup, so calls that pass and points with no fault are included.
  if (s.countCalls) {
    auto counted = s.calls.find(point);
    if (counted == s.calls.end()) counted = s.calls.emplace(std::string(point), 0).first;
    ++counted->second;
  }
  auto it = s.faults.find(point);
  if (it == s.faults.end() || it->second.remaining <= 0) return false;
  if (it->second.skip > 0) {
    --it->second.skip;
    return false;
  }
  // The last failure may let the fast path come back; the rescan keeps the flag set if another
  // point is armed or calls are counted.
  if (--it->second.remaining == 0) UpdateFaultWatch(s);
  if (code) *code = it->second.code;
  return true;
}

int CallCount(const std::string& point) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.calls.find(point);
  return it == s.calls.end() ? 0 : it->second;
}

namespace {
// Created on first use, so registration works from static initialisers. Access it only under the
// state lock.
std::vector<void (*)()>& StateResets() {
  static std::vector<void (*)()>* resets = new std::vector<void (*)()>;
  return *resets;
}
}  // namespace

void AddStateReset(void (*reset)()) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  StateResets().push_back(reset);
}

void ResetState() {
  // Runs a copy, in registration order, after unlocking: the mutex is not recursive, so a reset
  // function that calls back into this module would otherwise deadlock.
  std::vector<void (*)()> resets;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    resets = StateResets();
  }
  for (void (*reset)() : resets) reset();
}

std::vector<std::pair<std::string, int>> CalledPoints() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return std::vector<std::pair<std::string, int>>(s.calls.begin(), s.calls.end());
}

void ResetFaults() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.faults.clear();
  s.calls.clear();
  UpdateFaultWatch(s);
}

void Capture(const std::string& channel) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.captured.insert(channel);
  UpdateLogging(s);
}

void CaptureAll(bool on) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.captureAll = on;
  s.countCalls = on;
  // Entries already logged and counts already taken stay readable, and armed faults stay armed.
  if (!on) s.captured.clear();
  UpdateLogging(s);
  UpdateFaultWatch(s);
}

void detail::LogCaptured(std::string_view channel, std::string_view entry) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // The flag only says that some channel is captured, so this one is checked here.
  if (!s.captureAll && s.captured.find(channel) == s.captured.end()) return;
  auto it = s.logs.find(channel);
  if (it == s.logs.end()) it = s.logs.emplace(std::string(channel), std::vector<std::string>{}).first;
  it->second.emplace_back(entry);
}

std::vector<std::string> LogEntries(const std::string& channel) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.logs.find(channel);
  return it == s.logs.end() ? std::vector<std::string>{} : it->second;
}

void ClearLog(const std::string& channel) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // Drops the entries only; a captured channel goes on recording.
  s.logs.erase(channel);
}

void ClearAllLogs() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.logs.clear();
}

void SetSetting(const std::string& name, const std::string& value) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.settings[name] = value;
}

std::string Setting(const std::string& name, const std::string& fallback) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.settings.find(name);
  // A name set to empty text counts as set, so the fallback is not used.
  return it == s.settings.end() ? fallback : it->second;
}

bool HasSetting(const std::string& name) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.settings.count(name) != 0;
}

void ClearSetting(const std::string& name) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.settings.erase(name);
}

void ClearSettings() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.settings.clear();
}

// Creates the counter at zero on first mention, even from Live(), after which LiveCounters() lists
// it. The lock covers the lookup only; changes to the value rely on the atomic.
std::atomic<int64_t>& Counter(const std::string& counter) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto& slot = s.counters[counter];
  if (!slot) slot = new std::atomic<int64_t>(0);
  return *slot;
}

void CountUp(const std::string& counter) { ++Counter(counter); }
void CountDown(const std::string& counter) { --Counter(counter); }
int64_t Live(const std::string& counter) { return Counter(counter).load(); }

std::vector<std::pair<std::string, int64_t>> LiveCounters() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  std::vector<std::pair<std::string, int64_t>> out;
  // Counts can move during the loop because changing them takes no lock, so the values are not one
  // joint snapshot while other threads run.
  for (auto& [name, value] : s.counters) out.emplace_back(name, value->load());
  return out;
}

}  // namespace QzControl
