#pragma once

// The subscriber side of a stream. Items, the end and errors may arrive on
// different threads; each implementation serialises its own state. The order
// of the virtual functions is fixed, as stream objects cross library
// boundaries.

#include <exception>
#include <memory>

#include "connector/detail/visibility.h"
#include "connector/future.h"
#include "connector/reactive_streams/subscription.h"

namespace connector::reactive_streams {

// [0] destructor, [1] onSubscribe, [2] onComplete, [3] getFuture, [4] onError.
class CONNECTOR_VISIBLE Subscriber {
 public:
  virtual ~Subscriber() = default;
  // The reference is weak, so lock it before each use and expect null.
  virtual void onSubscribe(std::weak_ptr<Subscription> subscription) = 0;
  virtual void onComplete() = 0;
  virtual connector::Future<bool> getFuture() = 0;
  virtual void onError(std::exception_ptr error) = 0;
};

// Adds onNext (the item by rvalue reference).
template <typename T>
class CONNECTOR_VISIBLE SubscriberAPI : public Subscriber {
 public:
  ~SubscriberAPI() override = default;
  void onSubscribe(std::weak_ptr<Subscription> subscription) override = 0;
  void onComplete() override = 0;
  connector::Future<bool> getFuture() override = 0;
  // Comes after the inherited slots, as slot [5].
  virtual void onNext(T&& item) = 0;
  void onError(std::exception_ptr error) override = 0;
};

}  // namespace connector::reactive_streams
