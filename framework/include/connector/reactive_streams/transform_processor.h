#pragma once

// TransformProcessor applies a function to each item on its way from one
// upstream publisher to one downstream subscriber, passing demand upstream.
// Items, requests, cancel and the end may come from any thread: the transform
// runs under its lock, calls to the other parties outside it, and the
// downstream never sees an item after its end. Cancelling or destroying it
// completes the downstream. Build it only with makeTransform.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

#include "connector/detail/visibility.h"
#include "connector/future.h"
#include "connector/reactive_streams/interfaces.h"
#include "connector/reactive_streams/stream_state.h"

namespace connector::reactive_streams {

template <typename T, typename U>
class TransformProcessor;

template <typename T, typename U>
std::shared_ptr<TransformProcessor<T, U>> makeTransform(std::function<U(T&&)> f);

template <typename T, typename U>
class CONNECTOR_VISIBLE TransformProcessor : public ProcessorAPI<T, U> {
  // Only makeTransform can name it: a processor built any other way would
  // never get its subscription's link back and ignore request and cancel.
  struct FactoryKey {
    explicit FactoryKey() = default;
  };
  friend std::shared_ptr<TransformProcessor> makeTransform<T, U>(std::function<U(T&&)> f);

 public:
  static constexpr std::uint64_t kUnbounded = ~std::uint64_t{0};

  // The processor's own subscription, handed to the downstream subscriber as
  // a weak reference. It refers back to its processor through a weak
  // reference (set by makeTransform), so a downstream call racing with the
  // processor's destruction never reaches freed memory.
  class CONNECTOR_VISIBLE TransformSubscription : public Subscription {
   public:
    TransformSubscription() = default;
    ~TransformSubscription() override = default;

    void request(std::uint64_t n) override {
      if (auto p = processor.lock()) {
        p->request(n);
      }
    }

    void cancel() override {
      if (auto p = processor.lock()) {
        p->cancel();
      }
    }

    std::weak_ptr<TransformProcessor> processor;
  };

  TransformProcessor(FactoryKey, std::function<U(T&&)> f)
      : transform(std::move(f)),
        subscription(std::make_shared<TransformSubscription>()),
        demand(0),
        state(StreamState::kActive) {}

  TransformProcessor(const TransformProcessor&) = delete;
  TransformProcessor& operator=(const TransformProcessor&) = delete;

  // A downstream onComplete that throws here is dropped: the processor still
  // resolves its completion and goes away.
  ~TransformProcessor() override {
    boost::unique_lock<boost::mutex> lock(mutex);
    if (state == StreamState::kActive) {
      state = StreamState::kCompleted;
      if (auto sub = subscriber) {
        lock.unlock();
        try {
          sub->onComplete();
        } catch (...) {
        }
        lock.lock();
      }
      try {
        completion.setValue(true);
      } catch (...) {
      }
    }
  }

  // SubscriberAPI<T> side.
  void onSubscribe(std::weak_ptr<Subscription> s) override {
    boost::unique_lock<boost::mutex> lock(mutex);
    upstream = s;
    if (state == StreamState::kActive) {
      if (auto up = s.lock()) {
        const std::uint64_t d = demand;
        lock.unlock();
        up->request(d);
      }
    } else if (state == StreamState::kCancelled) {
      if (auto up = s.lock()) {
        lock.unlock();
        up->cancel();
      }
    }
  }

  void onComplete() override {
    boost::unique_lock<boost::mutex> lock(mutex);
    if (state != StreamState::kActive) {
      return;
    }
    state = StreamState::kCompleted;
    resolveAfter(
        lock, [&] { endDownstream(lock, DownstreamEnd::kComplete, nullptr); },
        [&] { completion.setValue(true); });
  }

  connector::Future<bool> getFuture() override {
    boost::unique_lock<boost::mutex> lock(mutex);
    return completion.getFuture();
  }

  // Items that arrive while no downstream subscriber is attached, or after
  // completion, cancellation or failure, are dropped. The demand never goes
  // below 0. An end that comes while an item is on its way downstream (a
  // cancel from another thread) is handed on only once that item has been
  // delivered, so the downstream never sees an item after its end.
  void onNext(T&& item) override {
    boost::unique_lock<boost::mutex> lock(mutex);
    if (state != StreamState::kActive || !subscriber) {
      return;
    }
    U out = transform(std::move(item));
    if (demand != 0) {
      --demand;
    }
    std::shared_ptr<SubscriberAPI<U>> sub = subscriber;
    callDownstream(lock, sub, [&] { sub->onNext(std::move(out)); });
  }

  void onError(std::exception_ptr e) override {
    boost::unique_lock<boost::mutex> lock(mutex);
    if (state != StreamState::kActive) {
      return;
    }
    state = StreamState::kFailed;
    if (!subscriber) {
      error = e;
    }
    resolveAfter(
        lock, [&] { endDownstream(lock, DownstreamEnd::kError, e); },
        [&] { completion.setException(e); });
  }

  // Own slot [6].
  virtual void request(std::uint64_t n) {
    boost::unique_lock<boost::mutex> lock(mutex);
    if (n != 0) {
      const std::uint64_t sum = demand + n;
      demand = sum < demand ? kUnbounded : sum;
    }
    if (state == StreamState::kActive) {
      if (auto up = upstream.lock()) {
        const std::uint64_t d = demand;
        lock.unlock();
        up->request(d);
      }
    }
  }

  // PublisherAPI<U> side. On a processor that was cancelled before, the new
  // subscriber gets onSubscribe and then onComplete, as a cancelled processor
  // ends its downstream. An end that comes from another thread while the
  // subscriber is still in its onSubscribe waits for it to return, as it
  // waits for an item on its way.
  void subscribe(std::shared_ptr<SubscriberAPI<U>> sub) override {
    boost::unique_lock<boost::mutex> lock(mutex);
    if (subscriber) {
      throw std::invalid_argument("Only one subscription is supported");
    }
    subscriber = sub;
    const StreamState s = state;
    const std::exception_ptr e = error;
    std::weak_ptr<Subscription> weak = subscription;
    if (s == StreamState::kActive) {
      callDownstream(lock, sub, [&] { sub->onSubscribe(weak); });
      return;
    }
    lock.unlock();
    sub->onSubscribe(weak);
    if (s == StreamState::kCompleted || s == StreamState::kCancelled) {
      sub->onComplete();
    } else if (s == StreamState::kFailed) {
      sub->onError(e);
    }
  }

  void cancel() {
    boost::unique_lock<boost::mutex> lock(mutex);
    if (state != StreamState::kActive) {
      return;
    }
    state = StreamState::kCancelled;
    // The subscriber attached now is the one to end; one that subscribes
    // later is ended by subscribe.
    std::shared_ptr<SubscriberAPI<U>> sub = subscriber;
    resolveAfter(
        lock,
        [&] {
          if (auto up = upstream.lock()) {
            lock.unlock();
            up->cancel();
            lock.lock();
          }
          if (sub) {
            endDownstream(lock, DownstreamEnd::kComplete, nullptr);
          }
        },
        [&] { completion.setValue(false); });
  }

  // Whether the stream has ended: completed, cancelled or failed.
  bool ended() {
    boost::unique_lock<boost::mutex> lock(mutex);
    return state != StreamState::kActive;
  }

 private:
  friend class connector::detail::StateTestPeer;

  // The end held back while a call into the downstream is in flight:
  //   kNone -> kComplete | kError -> kNone (handed on once the call returns)
  enum class DownstreamEnd : std::uint32_t { kNone = 0, kComplete = 1, kError = 3 };

  // Members, in order; the layout is shared with other libraries.
  boost::mutex mutex;
  std::shared_ptr<SubscriberAPI<U>> subscriber;
  std::function<U(T&&)> transform;
  connector::Promise<bool> completion;
  std::shared_ptr<TransformSubscription> subscription;
  std::weak_ptr<Subscription> upstream;
  std::exception_ptr error;
  std::uint64_t demand;
  StreamState state;
  // Calls into the downstream (onNext, and onSubscribe) that have not
  // returned yet, and the end (with its exception) waiting for them.
  std::uint32_t inFlight = 0;
  DownstreamEnd deferredEnd = DownstreamEnd::kNone;
  std::exception_ptr deferredError;

  // Runs `end` (which may release and take the lock again), then `resolve`
  // with the lock held; the completion is resolved also when a party called
  // by `end` throws, and the exception then goes on to the caller.
  template <typename End, typename Resolve>
  static void resolveAfter(boost::unique_lock<boost::mutex>& lock, End&& end, Resolve&& resolve) {
    try {
      end();
    } catch (...) {
      if (!lock.owns_lock()) {
        lock.lock();
      }
      resolve();
      throw;
    }
    resolve();
  }

  // Ends the downstream side now, or leaves the end to the last item still
  // on its way. Entered and left with the lock held.
  void endDownstream(boost::unique_lock<boost::mutex>& lock, DownstreamEnd end,
                     std::exception_ptr e) {
    std::shared_ptr<SubscriberAPI<U>> sub = subscriber;
    if (!sub) {
      return;
    }
    if (inFlight != 0) {
      deferredEnd = end;
      deferredError = e;
      return;
    }
    lock.unlock();
    if (end == DownstreamEnd::kError) {
      sub->onError(e);
    } else {
      sub->onComplete();
    }
    lock.lock();
  }

  // Makes `call` to the downstream outside the lock, counted as in flight so
  // that an end arriving meanwhile waits for it. Entered and left with the
  // lock held, also when `call` throws.
  template <typename Call>
  void callDownstream(boost::unique_lock<boost::mutex>& lock,
                      const std::shared_ptr<SubscriberAPI<U>>& sub, Call&& call) {
    ++inFlight;
    lock.unlock();
    try {
      call();
    } catch (...) {
      lock.lock();
      finishDelivery(lock, sub);
      throw;
    }
    lock.lock();
    finishDelivery(lock, sub);
  }

  // Entered with the lock held after a counted call to the downstream.
  void finishDelivery(boost::unique_lock<boost::mutex>& lock,
                      const std::shared_ptr<SubscriberAPI<U>>& sub) {
    if (--inFlight != 0 || deferredEnd == DownstreamEnd::kNone) {
      return;
    }
    const DownstreamEnd end = deferredEnd;
    const std::exception_ptr e = deferredError;
    deferredEnd = DownstreamEnd::kNone;
    deferredError = nullptr;
    lock.unlock();
    if (end == DownstreamEnd::kError) {
      sub->onError(e);
    } else {
      sub->onComplete();
    }
    lock.lock();
  }
};

// Creates the processor in a single allocation and links its subscription
// back to it.
template <typename T, typename U>
std::shared_ptr<TransformProcessor<T, U>> makeTransform(std::function<U(T&&)> f) {
  auto processor = std::make_shared<TransformProcessor<T, U>>(
      typename TransformProcessor<T, U>::FactoryKey{}, std::move(f));
  processor->subscription->processor = processor;
  return processor;
}

}  // namespace connector::reactive_streams
