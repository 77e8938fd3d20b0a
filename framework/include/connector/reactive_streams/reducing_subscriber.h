#pragma once

// ReducingSubscriber folds every item of a stream into one value handed out as
// a future; reduce() and reduceBody() read a whole stream that way. A stream
// that fails, a reducer that throws, or a subscriber dropped before the end
// fails the futures rather than yield a truncated value; a cancel yields what
// was folded so far. Thread-safe; the reducer runs under its lock.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "connector/common/data_buffer.h"
#include "connector/detail/visibility.h"
#include "connector/future.h"
#include "connector/reactive_streams/interfaces.h"
#include "connector/reactive_streams/stream_state.h"

namespace connector::reactive_streams {

template <typename T, typename U>
class CONNECTOR_VISIBLE ReducingSubscriber : public SubscriberAPI<T> {
 public:
  ReducingSubscriber(std::function<U(T&&, U&&)> r, const U& initial)
      : reducer(std::move(r)), value(initial), state(StreamState::kActive) {}
  ReducingSubscriber(const ReducingSubscriber&) = delete;
  ReducingSubscriber& operator=(const ReducingSubscriber&) = delete;

  // A subscriber that goes away while active was let go by its publisher
  // before the end of the stream: what was folded so far is not the whole
  // value (a truncated body), so both futures fail instead of yielding it.
  ~ReducingSubscriber() override {
    try {
      std::unique_lock<std::mutex> lock(mutex);
      if (state == StreamState::kActive) {
        fail(std::make_exception_ptr(std::runtime_error("Stream ended before it completed.")), lock,
             true);
      }
    } catch (...) {
    }
  }

  void onSubscribe(std::weak_ptr<Subscription> s) override {
    std::unique_lock<std::mutex> lock(mutex);
    upstream = s;
    std::shared_ptr<Subscription> up = s.lock();
    if (!up) {
      throw std::runtime_error("Subscription went away!");
    }
    lock.unlock();
    up->request(~std::uint64_t{0});
  }

  void onComplete() override {
    std::unique_lock<std::mutex> lock(mutex);
    if (state != StreamState::kActive) {
      return;
    }
    state = StreamState::kCompleted;
    if (valuePromise) {
      valuePromise->setValue(std::move(value));
    }
    if (completionPromise) {
      completionPromise->setValue(true);
    }
  }

  connector::Future<bool> getFuture() override {
    std::unique_lock<std::mutex> lock(mutex);
    switch (state) {
      case StreamState::kActive:
        completionPromise = std::make_unique<connector::Promise<bool>>();
        return completionPromise->getFuture();
      case StreamState::kCompleted:
        return connector::makeReadyFuture<bool>(true);
      case StreamState::kCancelled:
        return connector::makeReadyFuture<bool>(false);
      default:
        return connector::makeFailedFuture<bool>(error);
    }
  }

  // A reducer that throws fails the stream with its exception (a truncated
  // value is never reported as success) and cancels upstream.
  void onNext(T&& item) override {
    std::unique_lock<std::mutex> lock(mutex);
    if (state != StreamState::kActive) {
      return;
    }
    try {
      value = reducer(std::move(item), std::move(value));
    } catch (...) {
      fail(std::current_exception(), lock, true);
    }
  }

  void onError(std::exception_ptr e) override {
    std::unique_lock<std::mutex> lock(mutex);
    if (state != StreamState::kActive) {
      return;
    }
    fail(e, lock, false);
  }

  // Own slot [6].
  virtual void cancel() { cancelStep(); }

  connector::Future<U> getValueFuture() {
    std::unique_lock<std::mutex> lock(mutex);
    switch (state) {
      case StreamState::kActive:
        valuePromise = std::make_unique<connector::Promise<U>>();
        return valuePromise->getFuture();
      case StreamState::kCompleted:
      case StreamState::kCancelled:
        return connector::makeReadyFuture<U>(std::move(value));
      default:
        return connector::makeFailedFuture<U>(error);
    }
  }

 private:
  friend class connector::detail::StateTestPeer;

  // Members, in order; the layout is shared with other libraries.
  std::mutex mutex;
  std::unique_ptr<connector::Promise<U>> valuePromise;
  std::unique_ptr<connector::Promise<bool>> completionPromise;
  std::function<U(T&&, U&&)> reducer;
  U value;
  std::exception_ptr error;
  std::weak_ptr<Subscription> upstream;
  StreamState state;

  void cancelStep() {
    std::unique_lock<std::mutex> lock(mutex);
    if (state != StreamState::kActive) {
      return;
    }
    state = StreamState::kCancelled;
    if (auto up = upstream.lock()) {
      lock.unlock();
      up->cancel();
      lock.lock();
    }
    if (valuePromise) {
      valuePromise->setValue(std::move(value));
    }
    if (completionPromise) {
      completionPromise->setValue(false);
    }
  }

  // Entered in kActive with the lock held.
  void fail(const std::exception_ptr& e, std::unique_lock<std::mutex>& lock, bool cancelUpstream) {
    state = StreamState::kFailed;
    error = e;
    if (cancelUpstream) {
      if (auto up = upstream.lock()) {
        lock.unlock();
        up->cancel();
        lock.lock();
      }
    }
    if (valuePromise) {
      valuePromise->setException(e);
    }
    if (completionPromise) {
      completionPromise->setException(e);
    }
  }
};

// Folds every item of the stream into one value. An empty stream pointer
// yields the initial value.
template <typename T, typename U>
connector::Future<U> reduce(std::shared_ptr<PublisherAPI<T>> stream,
                            std::type_identity_t<std::function<U(T&&, U&&)>> reducer, U&& initial) {
  connector::Future<U> future;
  {
    auto subscriber = std::make_shared<ReducingSubscriber<T, U>>(std::move(reducer), initial);
    if (stream) {
      stream->subscribe(subscriber);
    } else {
      subscriber->onComplete();  // no stream is an empty stream, ended at once
    }
    future = subscriber->getValueFuture();
  }
  return future;
}

// The reducer of body streams: joins the chunks in the order of arrival.
inline common::DataBuffer appendChunk(common::DataBuffer&& chunk, common::DataBuffer&& folded) {
  folded.append(std::move(chunk));
  return std::move(folded);
}

// A whole body read into one buffer.
inline connector::Future<common::DataBuffer> reduceBody(
    std::shared_ptr<PublisherAPI<common::DataBuffer>> body) {
  return reduce<common::DataBuffer, common::DataBuffer>(std::move(body), appendChunk,
                                                        common::DataBuffer());
}

}  // namespace connector::reactive_streams
