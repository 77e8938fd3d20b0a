#pragma once

// CallbackSubscriber calls a function for every item of a stream, asking for
// all items at once, and reports the end through its completion future: true
// when completed, false when cancelled, the error when failed. Thread-safe;
// the callback runs outside its lock. A subscriber that is destroyed cancels
// its subscription. subscribe() builds one and attaches it.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

#include "connector/detail/visibility.h"
#include "connector/future.h"
#include "connector/reactive_streams/interfaces.h"

namespace connector::reactive_streams {

template <typename T>
class CONNECTOR_VISIBLE CallbackSubscriber : public SubscriberAPI<T> {
 public:
  explicit CallbackSubscriber(std::function<void(T&&)> cb)
      : callback(std::move(cb)), finished(false) {}

  CallbackSubscriber(const CallbackSubscriber&) = delete;
  CallbackSubscriber& operator=(const CallbackSubscriber&) = delete;

  // A subscriber that goes away unsubscribes from its publisher.
  ~CallbackSubscriber() override {
    // An exception leaving a destructor would end the program.
    try {
      cancel();
    } catch (...) {
    }
  }

  // A subscriber that is already finished cancels a new subscription.
  void onSubscribe(std::weak_ptr<Subscription> s) override {
    boost::unique_lock<boost::mutex> lock(mutex);
    subscription = s;
    if (auto up = s.lock()) {
      const bool done = finished;
      lock.unlock();
      if (done) {
        up->cancel();
      } else {
        // The largest 64-bit count; this class makes no further request.
        up->request(~std::uint64_t{0});
      }
    }
  }

  void onComplete() override {
    boost::unique_lock<boost::mutex> lock(mutex);
    if (finished) {
      return;
    }
    finished = true;
    completion.setValue(true);
  }

  connector::Future<bool> getFuture() override {
    boost::unique_lock<boost::mutex> lock(mutex);
    // Works before or after the end of the stream, but a second call throws because the state
    // hands out one future.
    return completion.getFuture();
  }

  void onNext(T&& item) override {
    boost::unique_lock<boost::mutex> lock(mutex);
    if (finished) {
      return;
    }
    // The mutex is not recursive, so the callback can call cancel() only because the lock is
    // released here.
    lock.unlock();
    if (!callback) {
      throw std::bad_function_call();
    }
    callback(std::move(item));
  }

  void onError(std::exception_ptr e) override {
    boost::unique_lock<boost::mutex> lock(mutex);
    if (finished) {
      return;
    }
    finished = true;
    completion.setException(e);
  }

  void cancel() {
    boost::unique_lock<boost::mutex> lock(mutex);
    if (finished) {
      return;
    }
    finished = true;
    completion.setValue(false);
    // An expired subscription is skipped; the future has already been resolved with false.
    if (auto up = subscription.lock()) {
      lock.unlock();
      up->cancel();
    }
  }

  // Members, in order; the layout is shared with other libraries.
  boost::mutex mutex;
  connector::Promise<bool> completion;
  std::function<void(T&&)> callback;
  // Weak, so the subscriber does not keep its subscription alive.
  std::weak_ptr<Subscription> subscription;
  // Goes from false to true once, under the mutex; whoever sets it resolves completion, which
  // would throw if resolved twice.
  bool finished;
};

// Creates the subscriber around the callback, subscribes it to the publisher
// (which must not be empty) and returns it.
template <typename T>
std::shared_ptr<CallbackSubscriber<T>> subscribe(
    std::shared_ptr<PublisherAPI<T>> publisher,
    std::type_identity_t<std::function<void(T&&)>> callback) {
  auto subscriber = std::make_shared<CallbackSubscriber<T>>(std::move(callback));
  publisher->subscribe(subscriber);
  return subscriber;
}

}  // namespace connector::reactive_streams
