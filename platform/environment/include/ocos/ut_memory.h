#pragma once

#include <cstddef>

// The environment's allocator for objects that the class system owns
// (package descriptions, class infos). Every block from utMalloc goes back
// through utFree.
void* utMalloc(std::size_t size);
// Null is ignored.
void utFree(void* block);

namespace ocos {
// Blocks from utMalloc not yet freed, process-wide; lets tests see that each
// object the class system owns is freed exactly once.
std::size_t utLiveBlockCount();
}  // namespace ocos
