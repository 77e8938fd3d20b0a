#pragma once

// Cancellers: their cancel, and their destruction, cancel what they guard, so
// a holder ends a subscription by dropping its canceller. TypedCanceller keeps
// its subscriber alive; WeakTypedCanceller does not, and does nothing once its
// processor is gone. An error of cancel during destruction is swallowed.

#include <memory>
#include <utility>

#include "connector/detail/visibility.h"
#include "connector/reactive_streams/callback_subscriber.h"
#include "connector/reactive_streams/interfaces.h"
#include "connector/reactive_streams/transform_processor.h"

namespace connector::reactive_streams {

// Holds a T (a shared pointer to a subscriber), which it keeps alive; its
// destruction cancels it.
template <typename T>
class CONNECTOR_VISIBLE TypedCanceller : public Canceller {
 public:
  explicit TypedCanceller(T held) : target(std::move(held)) {}
  TypedCanceller(const TypedCanceller&) = delete;
  TypedCanceller& operator=(const TypedCanceller&) = delete;

  ~TypedCanceller() override {
    try {
      cancel();
    } catch (...) {
    }
  }

  void cancel() override {
    if (target) {
      target->cancel();
    }
  }

  T target;
};

// Holds a weak reference to a T (a processor); cancels it if it still exists.
template <typename T>
class CONNECTOR_VISIBLE WeakTypedCanceller : public Canceller {
 public:
  explicit WeakTypedCanceller(const std::shared_ptr<T>& held) : target(held) {}
  WeakTypedCanceller(const WeakTypedCanceller&) = delete;
  WeakTypedCanceller& operator=(const WeakTypedCanceller&) = delete;

  ~WeakTypedCanceller() override {
    try {
      cancel();
    } catch (...) {
    }
  }

  void cancel() override {
    if (std::shared_ptr<T> strong = target.lock()) {
      strong->cancel();
    }
  }

  std::weak_ptr<T> target;
};

template <typename T>
std::shared_ptr<Canceller> makeCanceller(std::shared_ptr<CallbackSubscriber<T>> subscriber) {
  return std::shared_ptr<Canceller>(
      new TypedCanceller<std::shared_ptr<CallbackSubscriber<T>>>(std::move(subscriber)));
}

template <typename T, typename U>
std::shared_ptr<Canceller> makeWeakCanceller(std::shared_ptr<TransformProcessor<T, U>> processor) {
  return std::shared_ptr<Canceller>(new WeakTypedCanceller<TransformProcessor<T, U>>(processor));
}

}  // namespace connector::reactive_streams
