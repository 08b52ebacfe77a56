// The process's own memory figures, in bytes. On Linux they come from /proc/self/status (kB x 1024),
// on Windows from the process memory counters. The text is parsed by a pure function, so tests feed
// it fixtures.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace FWxProcessMemory {

// A "Field:   <n> kB" line of a /proc/<pid>/status text, in bytes; empty when the field is missing
// or not a number.
std::optional<uint64_t> StatusField(std::string_view statusText, std::string_view field);

struct Figures {
  uint64_t resident = 0;      // VmRSS / WorkingSetSize
  uint64_t peakResident = 0;  // VmHWM / PeakWorkingSetSize
  uint64_t privateData = 0;   // VmData / PrivateUsage
  uint64_t anonymous = 0;     // RssAnon / PrivateUsage
};

// From a status text; a missing field reads as 0.
Figures FromStatus(std::string_view statusText);
// The running process's figures; zeros when they cannot be read.
Figures Current();

}  // namespace FWxProcessMemory
