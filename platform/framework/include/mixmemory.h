// The modeling kernel's memory figures. There is no kernel here, so they report the process's own
// memory: AllocatedMemory is the resident anonymous memory (RssAnon; PrivateUsage on Windows), the
// free-list figures are the C allocator's free chunks, free bytes and bytes in use.
#pragma once

#include <cstdint>

namespace mix {

// The allocator's record as the figures read it (glibc mallinfo2: ordblks, fordblks, uordblks).
struct AllocatorRecord {
  uint64_t freeChunks = 0;
  uint64_t freeBytes = 0;
  uint64_t usedBytes = 0;
};
// The running allocator's record (the C runtime heap walk on Windows); zeros when unknown.
AllocatorRecord CurrentAllocatorRecord();

uint64_t AllocatedMemory();
uint64_t FreeListBlockCount();
uint64_t FreeListMemory();
uint64_t FreeListAllocatedMemory();

// Memory of the active entities (the process's anonymous memory) and of the modeling history (the
// allocator's bytes in use). The settings "mix.ActiveEntityMemory" and "mix.HistoryTotalMemory"
// (decimal) stand in for them, so figures beyond 32 bits can be tried.
uint64_t ActiveEntityMemory();
uint64_t HistoryTotalMemory();

// The kernel's version numbers (32.0.1 until set).
void TorvaneVersionNumbers(int32_t& major, int32_t& minor, int32_t& build);
void SetTorvaneVersionNumbers(int32_t major, int32_t minor, int32_t build);

}  // namespace mix
