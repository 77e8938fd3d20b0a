#pragma once

// The publisher side of a stream. Stream objects cross library boundaries, so
// the order of the virtual functions (noted at each class) is fixed.
// getFuture reports the end of the stream: true when it completed, false when
// it was cancelled, the error when it failed.

#include <memory>

#include "connector/detail/visibility.h"
#include "connector/future.h"

namespace connector::reactive_streams {

// Declared, not included: subscribe names it just inside a shared_ptr.
template <typename T>
class SubscriberAPI;

// [0] destructor, [1] getFuture.
class CONNECTOR_VISIBLE Publisher {
 public:
  virtual ~Publisher() = default;
  virtual connector::Future<bool> getFuture() = 0;
};

// [0] destructor, [1] getFuture, [2] subscribe.
template <typename T>
class CONNECTOR_VISIBLE PublisherAPI : public Publisher {
 public:
  ~PublisherAPI() override = default;
  connector::Future<bool> getFuture() override = 0;
  virtual void subscribe(std::shared_ptr<SubscriberAPI<T>> subscriber) = 0;
};

}  // namespace connector::reactive_streams
