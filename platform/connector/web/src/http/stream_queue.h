#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "connector/future.h"
#include "connector/reactive_streams/interfaces.h"
#include "fault_log.h"

namespace connector::http::detail {

// How many items a connection asks its publisher for ahead of what it has
// taken: what one connection holds of a reply body or of a websocket's
// outgoing frames, from a publisher that keeps to the demand.
constexpr std::uint64_t kStreamWindow = 16;

// Subscribes to a publisher and queues what it publishes for a connection,
// which takes the items on its own I/O thread. Asks for kStreamWindow items
// at first and for more as they are taken, half a window at a time, so that
// no more than a window is asked for and not yet taken. A publisher that
// publishes beyond the demand is queued all the same: full() tells the
// connection to hold back what makes it publish. The wake callback runs
// (outside the lock, on the publishing thread) when something arrives for a
// connection that had taken everything, so that one wake stands for many
// items. A request or cancel that throws is caught (and logged): the stream
// ends with that error.
template <typename T>
class StreamQueue : public reactive_streams::SubscriberAPI<T> {
 public:
  enum class Next { kItem, kEnd, kEmpty };

  explicit StreamQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  // A queue cancelled before it was subscribed cancels the subscription.
  void onSubscribe(std::weak_ptr<reactive_streams::Subscription> subscription) override {
    bool cancelled = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      subscription_ = subscription;
      cancelled = state_ == State::kCancelled;
    }
    if (cancelled) return cancelSubscription(subscription.lock());
    ask(subscription.lock(), kStreamWindow);
  }
  void onNext(T&& item) override {
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (state_ != State::kOpen) return;
      items_.push_back(std::move(item));
      wake = !armed_;
      armed_ = true;
    }
    if (wake) wake_();
  }
  void onComplete() override { endWith(nullptr); }
  void onError(std::exception_ptr error) override {
    endWith(error ? error : std::make_exception_ptr(std::runtime_error("Stream failed.")));
  }
  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }

  // For a taker that takes right after subscribing: what arrives before
  // that take wakes nobody, as the take finds it anyway.
  void takeAfterSubscribing() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
  }

  // Takes the next item (asking for more once half a window has been
  // taken), or reports the end, or (with nothing queued) re-arms the wake.
  Next take(T& out) {
    std::shared_ptr<reactive_streams::Subscription> more;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (items_.empty()) {
        if (state_ == State::kEnded) return Next::kEnd;
        armed_ = false;
        return Next::kEmpty;
      }
      out = std::move(items_.front());
      items_.pop_front();
      if (++taken_ < kStreamWindow / 2 || state_ != State::kOpen) return Next::kItem;
      taken_ = 0;
      more = subscription_.lock();
    }
    ask(std::move(more), kStreamWindow / 2);
    return Next::kItem;
  }

  // Whether a window of items waits to be taken.
  bool full() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size() >= kStreamWindow;
  }

  // Whether the stream has ended, by its publisher (items may be queued).
  bool ended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == State::kEnded;
  }

  std::exception_ptr error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

  // Takes no more items and cancels the subscription.
  void cancel() {
    std::shared_ptr<reactive_streams::Subscription> s;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (state_ != State::kOpen) return;
      state_ = State::kCancelled;
      items_.clear();
      s = subscription_.lock();
    }
    cancelSubscription(std::move(s));
  }

 private:
  // Where the stream stands; both ends are final:
  //   kOpen -> kEnded      (onComplete, onError, or a request that threw)
  //   kOpen -> kCancelled  (cancel: what is queued is dropped)
  enum class State { kOpen, kEnded, kCancelled };

  void ask(std::shared_ptr<reactive_streams::Subscription> subscription, std::uint64_t n) {
    if (!subscription) return;
    try {
      subscription->request(n);
    } catch (...) {
      logProviderFault("Subscription::request", std::current_exception());
      endWith(std::current_exception());
    }
  }

  static void cancelSubscription(std::shared_ptr<reactive_streams::Subscription> subscription) {
    if (!subscription) return;
    try {
      subscription->cancel();
    } catch (...) {
      logProviderFault("Subscription::cancel", std::current_exception());
    }
  }

  void endWith(std::exception_ptr error) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (state_ != State::kOpen) return;
      state_ = State::kEnded;
      error_ = error;
      wake = !armed_;
      armed_ = true;
    }
    if (wake) wake_();
  }

  const std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::deque<T> items_;
  State state_ = State::kOpen;
  bool armed_ = false;       // a wake is on its way and not yet taken up
  std::uint64_t taken_ = 0;  // since the last request
  std::exception_ptr error_;
  std::weak_ptr<reactive_streams::Subscription> subscription_;
};

}  // namespace connector::http::detail
