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

}  // namespace mix
