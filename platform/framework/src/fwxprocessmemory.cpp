/*
 * Reads the current process's memory figures in bytes, from the process API on Windows and from
 * the text of /proc/self/status elsewhere. The text path loads the whole file first, then searches
 * it afresh for each field.
 */
#include "fwxprocessmemory.h"

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#endif

namespace FWxProcessMemory {

std::optional<uint64_t> StatusField(std::string_view text, std::string_view field) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // The size test comes first so that indexing the colon stays in range; requiring the colon
    // stops a field from matching a longer name that begins with it.
    if (line.size() <= field.size() || line.substr(0, field.size()) != field || line[field.size()] != ':') continue;
    size_t i = field.size() + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // The first line with the right name decides: without a digit there, the search ends rather
    // than trying later lines.
    if (i >= line.size() || line[i] < '0' || line[i] > '9') return std::nullopt;
    uint64_t kb = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      if (kb > (UINT64_MAX - 9) / 10 / 1024) return std::nullopt;
      kb = kb * 10 + static_cast<uint64_t>(line[i] - '0');
    }
    // The file counts in units of 1024 bytes, so "VmRSS:  12 kB" yields 12288; the text after the
    // digits is ignored.
    return kb * 1024;
  }
  return std::nullopt;
}

Figures FromStatus(std::string_view text) {
  // A field that is absent or unreadable becomes 0, which callers cannot tell from a real zero.
  Figures f;
  f.resident = StatusField(text, "VmRSS").value_or(0);
  f.peakResident = StatusField(text, "VmHWM").value_or(0);
  f.privateData = StatusField(text, "VmData").value_or(0);
  f.anonymous = StatusField(text, "RssAnon").value_or(0);
  return f;
}

Figures Current() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS_EX counters{};
  // The size tells the API that the extended structure was passed, which is what gets PrivateUsage
  // filled in.
  counters.cb = sizeof counters;
  Figures f;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof counters))
    return f;
  f.resident = counters.WorkingSetSize;
  f.peakResident = counters.PeakWorkingSetSize;
  f.privateData = counters.PrivateUsage;
  f.anonymous = counters.PrivateUsage;
  return f;
#else
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (!file) return {};
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return FromStatus(text);
#endif
}

}  // namespace FWxProcessMemory
