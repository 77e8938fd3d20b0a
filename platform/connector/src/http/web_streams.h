#pragma once

// The stream ends of the web server: the request body that reads from the
// socket, and the queue that carries reply chunks and websocket frames from
// whichever thread publishes them to the server thread that writes them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "connector/common/data_buffer.h"
#include "connector/future.h"
#include "connector/reactive_streams/interfaces.h"

namespace connector::http::detail {

// A request body read from the request stream on the thread that asks for
// chunks. The stream belongs to the server thread's request: once that
// thread calls close(), the body fails every later read with "The request
// is over." instead of touching the stream.
class SocketRequestBody : public reactive_streams::PublisherAPI<common::DataBuffer>,
                          public std::enable_shared_from_this<SocketRequestBody> {
 public:
  enum class End { kNone, kComplete, kTooLarge, kTimedOut, kBroken };

  SocketRequestBody(std::istream& in, std::size_t maxBytes);
  ~SocketRequestBody() override;

  Future<bool> getFuture() override;
  void subscribe(
      std::shared_ptr<reactive_streams::SubscriberAPI<common::DataBuffer>> subscriber) override;

  // Ends the body's use of the stream. When nobody read the body to its
  // end, reads and drops the rest (at most maxBytes in all) so that the
  // connection can take its next request. True when the stream is at the
  // end of the body.
  bool close();
  End end() const;

 private:
  class BodySubscription;

  void pull(std::uint64_t n);
  void cancel();
  // Reads one chunk under the stream lock; an empty result with end() set
  // when the body is over.
  std::optional<common::DataBuffer> readChunk();
  void finish(End end, std::exception_ptr error);

  std::istream& in_;
  const std::size_t maxBytes_;

  std::mutex streamMutex_;  // taken while reading: guards the stream and closed_
  bool closed_ = false;
  std::size_t received_ = 0;

  mutable std::mutex mutex_;  // guards the rest
  std::shared_ptr<reactive_streams::SubscriberAPI<common::DataBuffer>> subscriber_;
  std::shared_ptr<BodySubscription> subscription_;
  std::uint64_t demand_ = 0;
  bool pulling_ = false;
  bool cancelled_ = false;
  End end_ = End::kNone;
  Promise<bool> completion_;
};

// Subscribes to a publisher and queues what it publishes for one reading
// thread. Asks for everything at once: the publishers on the server's way
// back (one-shot bodies, transforms) hand on items as they come.
template <typename T>
class QueueSubscriber : public reactive_streams::SubscriberAPI<T> {
 public:
  enum class Next { kItem, kEnd, kTimeout };

  void onSubscribe(std::weak_ptr<reactive_streams::Subscription> subscription) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      subscription_ = subscription;
    }
    if (auto s = subscription.lock()) s->request(~std::uint64_t{0});
  }
  void onNext(T&& item) override {
    std::function<void()> wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ended_) return;
      items_.push_back(std::move(item));
      wake = wake_;
    }
    ready_.notify_one();
    if (wake) wake();
  }
  void onComplete() override { endWith(nullptr); }
  void onError(std::exception_ptr error) override {
    endWith(error ? error : std::make_exception_ptr(std::runtime_error("Stream failed.")));
  }
  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }

  // Called (outside the lock) after each item and at the end, for a reader
  // that waits on something other than this queue.
  void setWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = std::move(wake);
  }

  // Takes the next item into out, or reports the end (error() tells how it
  // ended) or that nothing came within the wait.
  Next next(T& out, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_for(lock, wait, [&] { return !items_.empty() || ended_; });
    if (!items_.empty()) {
      out = std::move(items_.front());
      items_.pop_front();
      return Next::kItem;
    }
    return ended_ ? Next::kEnd : Next::kTimeout;
  }

  // Whether the stream has ended (items may still be queued).
  bool ended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
  }

  std::exception_ptr error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

  // Stops taking items and cancels the subscription.
  void cancel() {
    std::shared_ptr<reactive_streams::Subscription> s;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ended_) return;
      ended_ = true;
      s = subscription_.lock();
    }
    ready_.notify_all();
    if (s) s->cancel();
  }

 private:
  void endWith(std::exception_ptr error) {
    std::function<void()> wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ended_) return;
      ended_ = true;
      error_ = error;
      wake = wake_;
    }
    ready_.notify_all();
    if (wake) wake();
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool ended_ = false;
  std::exception_ptr error_;
  std::weak_ptr<reactive_streams::Subscription> subscription_;
  std::function<void()> wake_;
};

}  // namespace connector::http::detail
