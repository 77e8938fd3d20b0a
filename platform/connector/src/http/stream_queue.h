#pragma once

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

namespace connector::http::detail {

// Subscribes to a publisher and queues what it publishes for a connection,
// which takes the items on its own I/O thread. Asks for everything at once: the
// publishers on the server's way back (one-shot bodies, transforms, frame
// streams) hand on items as they come. The wake callback runs (outside the
// lock, on the publishing thread) when something arrives for a connection
// that had taken everything, so that one wake stands for many items.
template <typename T>
class StreamQueue : public reactive_streams::SubscriberAPI<T> {
 public:
  enum class Next { kItem, kEnd, kEmpty };

  explicit StreamQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  void onSubscribe(std::weak_ptr<reactive_streams::Subscription> subscription) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      subscription_ = subscription;
    }
    if (auto s = subscription.lock()) s->request(~std::uint64_t{0});
  }
  void onNext(T&& item) override {
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ended_) return;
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

  // Takes the next item, or reports the end, or (with nothing queued)
  // re-arms the wake.
  Next take(T& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!items_.empty()) {
      out = std::move(items_.front());
      items_.pop_front();
      return Next::kItem;
    }
    if (ended_ && !cancelled_) return Next::kEnd;
    armed_ = false;
    return Next::kEmpty;
  }

  // Whether the stream has ended, by its publisher (items may be queued).
  bool ended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_ && !cancelled_;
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
      if (ended_) return;
      ended_ = true;
      cancelled_ = true;
      items_.clear();
      s = subscription_.lock();
    }
    if (s) s->cancel();
  }

 private:
  void endWith(std::exception_ptr error) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ended_) return;
      ended_ = true;
      error_ = error;
      wake = !armed_;
      armed_ = true;
    }
    if (wake) wake_();
  }

  const std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::deque<T> items_;
  bool ended_ = false;
  bool cancelled_ = false;
  bool armed_ = false;  // a wake is on its way and not yet taken up
  std::exception_ptr error_;
  std::weak_ptr<reactive_streams::Subscription> subscription_;
};

}  // namespace connector::http::detail
