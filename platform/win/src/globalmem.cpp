// Global memory blocks: a handle names one block; a movable block's bytes are reached by locking.
#include <windows.h>

#include <cstring>
#include <new>
#include <set>

#include "qzcontrol.h"

namespace {

struct Block {
  SIZE_T size;
  UINT flags;
  LONG locks = 0;
  unsigned char* bytes;
};

std::set<Block*>& Blocks() {
  static auto* blocks = new std::set<Block*>;
  return *blocks;
}

Block* Find(HGLOBAL handle) {
  auto* block = static_cast<Block*>(handle);
  return Blocks().count(block) ? block : nullptr;
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  if (QzControl::ShouldFail("GlobalAlloc")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* bytes = new (std::nothrow) unsigned char[dwBytes ? dwBytes : 1];
  auto* block = bytes ? new (std::nothrow) Block{dwBytes, uFlags, 0, bytes} : nullptr;
  if (!block) {
    delete[] bytes;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (uFlags & GMEM_ZEROINIT) std::memset(bytes, 0, dwBytes);
  Blocks().insert(block);
  QzControl::CountUp("win.global");
  return block;
}

LPVOID GlobalLock(HGLOBAL hMem) {
  Block* block = Find(hMem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++block->locks;
  return block->bytes;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
  Block* block = Find(hMem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (block->locks > 0) --block->locks;
  SetLastError(NO_ERROR);
  return block->locks > 0 ? TRUE : FALSE;
}

// Null on success, the handle itself when it names no block.
HGLOBAL GlobalFree(HGLOBAL hMem) {
  if (!hMem) return nullptr;
  Block* block = Find(hMem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return hMem;
  }
  Blocks().erase(block);
  delete[] block->bytes;
  delete block;
  QzControl::CountDown("win.global");
  return nullptr;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
  Block* block = Find(hMem);
  return block ? block->size : 0;
}

}  // extern "C"
