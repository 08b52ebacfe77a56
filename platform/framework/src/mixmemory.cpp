/*
 * Reports allocator and process memory, measuring anew on each call, so two figures read one after
 * the other need not belong to the same moment.
 */
#include "mixmemory.h"

#include "fwxprocessmemory.h"

#if defined(_WIN32)
#include <malloc.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mix {

AllocatorRecord CurrentAllocatorRecord() {
  AllocatorRecord record;
#if defined(_WIN32)
  _HEAPINFO entry{};
  int status;
  // The zeroed entry starts the walk at the first heap block. A status other than _HEAPOK ends it,
  // be it the end of the heap or an error, and the sums so far are kept.
  while ((status = _heapwalk(&entry)) == _HEAPOK) {
    if (entry._useflag == _FREEENTRY) {
      ++record.freeChunks;
      record.freeBytes += entry._size;
    } else {
      record.usedBytes += entry._size;
    }
  }
#elif defined(__GLIBC__)
  struct mallinfo2 info = mallinfo2();
  record.freeChunks = info.ordblks;
  record.freeBytes = info.fordblks;
  record.usedBytes = info.uordblks;
#endif
  return record;
}

uint64_t AllocatedMemory() { return FWxProcessMemory::Current().anonymous; }
uint64_t FreeListBlockCount() { return CurrentAllocatorRecord().freeChunks; }
uint64_t FreeListMemory() { return CurrentAllocatorRecord().freeBytes; }
uint64_t FreeListAllocatedMemory() { return CurrentAllocatorRecord().usedBytes; }

}  // namespace mix
