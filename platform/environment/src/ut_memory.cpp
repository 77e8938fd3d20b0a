/*
 * Wraps malloc and free with an atomic count of live blocks.
 */
#include "ocos/ut_memory.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> liveBlocks{0};
}

void* utMalloc(std::size_t size) {
  // malloc(0) may return null, which the next line would take for exhausted memory.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  ++liveBlocks;
  return block;
}

void utFree(void* block) {
  if (block == nullptr) return;
  --liveBlocks;
  std::free(block);
}

namespace ocos {
std::size_t utLiveBlockCount() { return liveBlocks.load(); }
}  // namespace ocos
