#pragma once

// OneShotPublisher streams one value held in memory to one subscriber: the
// value as the only item, then the end, as soon as there is demand. No lock:
// one consumer drives it from one thread at a time. A second subscriber throws
// std::invalid_argument. Build it only with makeOneShotPublisher.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "connector/detail/visibility.h"
#include "connector/future.h"
#include "connector/reactive_streams/interfaces.h"

namespace connector::reactive_streams {

template <typename T>
requires(!std::is_lvalue_reference_v<T>)
    std::shared_ptr<PublisherAPI<std::remove_cvref_t<T>>> makeOneShotPublisher(T&& value);

// Publishes one value to one subscriber. No lock: driven from one thread at a
// time.
template <typename T>
class CONNECTOR_VISIBLE OneShotPublisher : public PublisherAPI<T> {
  // Only makeOneShotPublisher can name it: a publisher built any other way
  // would never get its subscription's link back and ignore every request.
  struct FactoryKey {
    explicit FactoryKey() = default;
  };
  template <typename V>
  requires(!std::is_lvalue_reference_v<V>) friend std::shared_ptr<
      PublisherAPI<std::remove_cvref_t<V>>> makeOneShotPublisher(V&& value);

 public:
  // Refers back to its publisher through a weak reference (set by
  // makeOneShotPublisher), so a subscriber that still holds the subscription
  // after the publisher went away reaches no freed memory.
  class CONNECTOR_VISIBLE OneShotSubscription : public Subscription {
   public:
    OneShotSubscription() : cancelled(false), demand(0) {}
    ~OneShotSubscription() override = default;

    void request(std::uint64_t n) override {
      const std::uint64_t sum = demand + n;
      demand = sum < demand ? ~std::uint64_t{0} : sum;  // never wraps back to 0
      if (auto p = publisher.lock()) {
        p->send();
      }
    }

    void cancel() override {
      cancelled = true;
      if (auto p = publisher.lock()) {
        p->sent = true;
      }
    }

    std::weak_ptr<OneShotPublisher> publisher;
    bool cancelled;
    std::uint64_t demand;
  };

  OneShotPublisher(FactoryKey, T&& v)
      : value(std::move(v)), subscription(std::make_shared<OneShotSubscription>()), sent(false) {}
  OneShotPublisher(const OneShotPublisher&) = delete;
  OneShotPublisher& operator=(const OneShotPublisher&) = delete;
  ~OneShotPublisher() override = default;

  connector::Future<bool> getFuture() override { return connector::makeReadyFuture<bool>(true); }

  void subscribe(std::shared_ptr<SubscriberAPI<T>> sub) override {
    if (subscriber) {
      throw std::invalid_argument("Only one subscription allowed.");
    }
    subscriber = sub;
    sub->onSubscribe(std::weak_ptr<Subscription>(subscription));
    send();
  }

  // The sending step shared by subscribe and request.
  void send() {
    if (subscriber && !sent && !subscription->cancelled && subscription->demand > 0) {
      sent = true;
      std::shared_ptr<SubscriberAPI<T>> sub = subscriber;
      sub->onNext(std::move(value));
      sub->onComplete();
    }
  }

  // Members, in order; the layout is shared with other libraries.
  T value;
  std::shared_ptr<SubscriberAPI<T>> subscriber;
  std::shared_ptr<OneShotSubscription> subscription;
  bool sent;
};

template <typename T>
requires(!std::is_lvalue_reference_v<T>)
    std::shared_ptr<PublisherAPI<std::remove_cvref_t<T>>> makeOneShotPublisher(T&& value) {
  using V = std::remove_cvref_t<T>;
  auto publisher = std::make_shared<OneShotPublisher<V>>(typename OneShotPublisher<V>::FactoryKey{},
                                                         static_cast<V&&>(value));
  publisher->subscription->publisher = publisher;
  return publisher;
}

}  // namespace connector::reactive_streams
