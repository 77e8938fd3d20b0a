#pragma once

// The link from a subscriber back to its publisher (demand and cancellation),
// and Canceller, what holders of a subscription keep to end it. Subscribers
// receive the subscription as a weak reference, so one that outlives its
// publisher reaches no freed object. The order of the virtual functions is
// fixed.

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
