#pragma once

#include <cstdint>

#include "connector/detail/visibility.h"

namespace connector::reactive_streams {

// [0] destructor, [1] request, [2] cancel.
class CONNECTOR_VISIBLE Subscription {
 public:
  virtual ~Subscription() = default;
  // Adds n to the demand; all bits set means unbounded.
  virtual void request(std::uint64_t n) = 0;
  virtual void cancel() = 0;
};

// [0] destructor, [1] cancel.
class CONNECTOR_VISIBLE Canceller {
 public:
  virtual ~Canceller() = default;
  virtual void cancel() = 0;
};

}  // namespace connector::reactive_streams
