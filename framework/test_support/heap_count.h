#pragma once

// The bytes that the C++ heap of a test program holds, for tests that bound
// what an operation costs. Linking tw::heap_count replaces the program's
// global operator new and delete with ones that count each block by its
// usable size, so each such test is a program of its own. What is taken with
// malloc directly (data buffers, C libraries) is not counted.

#include <cstddef>
#include <utility>

namespace heap_count {

// Bytes held now.
std::size_t held();
// The most held since the last resetPeak().
std::size_t peak();
// Lets the peak start again from what is held now.
void resetPeak();

// Bytes held at the peak of run, beyond those held before it.
template <typename F>
std::size_t peakOf(F&& run) {
  const std::size_t before = held();
  resetPeak();
  std::forward<F>(run)();
  return peak() - before;
}

}  // namespace heap_count
