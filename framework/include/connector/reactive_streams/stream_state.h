#pragma once

// StreamState: where a stream party that ends once (the transform processor,
// the reducing subscriber) stands. Read and written under the party's mutex.

#include <cstdint>

namespace connector::reactive_streams {

// Stored as the unsigned 32-bit field that other libraries' copies of the
// stream templates read:
//   kActive -> kCompleted | kCancelled | kFailed   (the end states are final)
enum class StreamState : std::uint32_t { kActive = 0, kCompleted = 1, kCancelled = 2, kFailed = 3 };
static_assert(sizeof(StreamState) == sizeof(std::uint32_t) &&
              alignof(StreamState) == alignof(std::uint32_t));

}  // namespace connector::reactive_streams
