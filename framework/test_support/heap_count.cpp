/*
 * Adds each block's usable size to an atomic total on allocation, takes it off on release and
 * keeps the highest total as the peak, so several threads can allocate at once.
 */
#include "heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace heap_count {
namespace {

std::atomic<std::size_t> heldBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* allocate(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = heldBytes += malloc_usable_size(p);
  std::size_t seen = peakBytes.load();
  // A failed exchange reloads seen, so the loop ends once another thread has stored a peak at
  // least as high.
  while (now > seen && !peakBytes.compare_exchange_weak(seen, now)) {
  }
  return p;
}

void release(void* p) {
  if (p == nullptr) return;
  // The size must be read before the block is freed.
  heldBytes -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

std::size_t held() { return heldBytes.load(); }
std::size_t peak() { return peakBytes.load(); }
void resetPeak() { peakBytes = heldBytes.load(); }

}  // namespace heap_count

void* operator new(std::size_t n) { return heap_count::allocate(n); }
void* operator new[](std::size_t n) { return heap_count::allocate(n); }
void operator delete(void* p) noexcept { heap_count::release(p); }
void operator delete[](void* p) noexcept { heap_count::release(p); }
void operator delete(void* p, std::size_t) noexcept { heap_count::release(p); }
void operator delete[](void* p, std::size_t) noexcept { heap_count::release(p); }
