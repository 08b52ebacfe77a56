// Global memory blocks: a handle names one block; a movable block's bytes are reached by locking.
// Local blocks are fixed: the handle is the address.
#include <windows.h>

#include <cstring>
#include <mutex>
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

// Any thread may format a message into a local block, so these take a lock.
static std::mutex g_localLock;
static std::set<void*>& LocalBlocks() {
  static auto* blocks = new std::set<void*>;
  return *blocks;
}

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  if (uFlags & ~static_cast<UINT>(LMEM_ZEROINIT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (QzControl::ShouldFail("LocalAlloc")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* bytes = new (std::nothrow) unsigned char[uBytes ? uBytes : 1];
  if (!bytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (uFlags & LMEM_ZEROINIT) std::memset(bytes, 0, uBytes);
  std::lock_guard<std::mutex> hold(g_localLock);
  LocalBlocks().insert(bytes);
  QzControl::CountUp("win.local");
  return bytes;
}

// Null on success, the handle itself when it names no block.
HLOCAL LocalFree(HLOCAL hMem) {
  if (!hMem) return nullptr;
  std::lock_guard<std::mutex> hold(g_localLock);
  if (!LocalBlocks().erase(hMem)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return hMem;
  }
  delete[] static_cast<unsigned char*>(hMem);
  QzControl::CountDown("win.local");
  return nullptr;
}

}  // extern "C"
