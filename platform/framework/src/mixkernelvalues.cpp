/*
 * Supplies memory figures and a version triple that can be overridden: a figure comes from its
 * setting if there is one and from the allocator otherwise, while the version is whatever was last
 * set, 32.0.1 at start.
 */
#include <string>

#include "mixmemory.h"
#include "qzcontrol.h"

namespace mix {
namespace {

// The measurement is an argument, so it is taken even when a setting replaces it. The setting must
// start with a number, or std::stoull throws.
uint64_t Figure(const char* setting, uint64_t measured) {
  if (!QzControl::HasSetting(setting)) return measured;
  return std::stoull(QzControl::Setting(setting, "0"));
}

// Main thread only, as every entry of the layer.
int32_t g_version[3] = {32, 0, 1};

}  // namespace

uint64_t ActiveEntityMemory() { return Figure("mix.ActiveEntityMemory", AllocatedMemory()); }
uint64_t HistoryTotalMemory() { return Figure("mix.HistoryTotalMemory", FreeListAllocatedMemory()); }

void TorvaneVersionNumbers(int32_t& major, int32_t& minor, int32_t& build) {
  major = g_version[0];
  minor = g_version[1];
  build = g_version[2];
}

void SetTorvaneVersionNumbers(int32_t major, int32_t minor, int32_t build) {
  g_version[0] = major;
  g_version[1] = minor;
  g_version[2] = build;
}

}  // namespace mix
