/*
 * Turns a request's input stream into a publisher of chunks, read on whichever thread calls
 * request(). Demand drives a loop that reads a chunk and hands it to the subscriber, until the
 * demand, the body or the subscription ends. The stream lock covers reading and byte counting, the
 * state lock covers demand and outcome; where both are held, the stream lock is taken first.
 */
#include "web_streams.h"

#include <stdexcept>
#include <utility>

#include <Poco/Exception.h>

namespace connector::http::detail {
namespace {

constexpr std::size_t kChunkBytes = 16 * 1024;

}  // namespace

// Holds the body weakly because the body owns its subscription; a request or cancel after the body
// is gone does nothing.
class SocketRequestBody::BodySubscription : public reactive_streams::Subscription {
 public:
  explicit BodySubscription(std::weak_ptr<SocketRequestBody> body) : body_(std::move(body)) {}
  void request(std::uint64_t n) override {
    if (auto body = body_.lock()) body->pull(n);
  }
  void cancel() override {
    if (auto body = body_.lock()) body->cancel();
  }

 private:
  std::weak_ptr<SocketRequestBody> body_;
};

SocketRequestBody::SocketRequestBody(std::istream& in, std::size_t maxBytes)
    : in_(in), maxBytes_(maxBytes) {
  // A read error (a timeout, a reset) comes out of the stream as the
  // exception that caused it, so that it can be told apart.
  in_.exceptions(std::ios::badbit);
}

SocketRequestBody::~SocketRequestBody() = default;

Future<bool> SocketRequestBody::getFuture() {
  std::lock_guard<std::mutex> lock(mutex_);
  return completion_.getFuture();
}

void SocketRequestBody::subscribe(
    std::shared_ptr<reactive_streams::SubscriberAPI<common::DataBuffer>> subscriber) {
  auto subscription = std::make_shared<BodySubscription>(weak_from_this());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (subscriber_) throw std::invalid_argument("Only one subscription allowed.");
    subscriber_ = subscriber;
    subscription_ = subscription;
  }
  // Called without the lock, since a subscriber may call request() from inside onSubscribe and
  // pull() takes the same non-recursive mutex.
  subscriber->onSubscribe(subscription);
}

void SocketRequestBody::pull(std::uint64_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::uint64_t sum = demand_ + n;
  // Demand saturates instead of wrapping: with the maximum already asked for, one more would give
  // 0, which is below demand_, so it stays at the maximum.
  demand_ = sum < demand_ ? ~std::uint64_t{0} : sum;
  // A request made from inside onNext only adds demand: the loop below,
  // further up the same stack, goes on serving it.
  if (pulling_) return;
  pulling_ = true;
  while (demand_ > 0 && end_ == End::kNone && !cancelled_) {
    lock.unlock();
    std::optional<common::DataBuffer> chunk = readChunk();
    lock.lock();
    // A chunk read while cancel() came in is dropped; subscriber_ is empty by then.
    if (!chunk || cancelled_) break;
    --demand_;
    auto subscriber = subscriber_;
    lock.unlock();
    subscriber->onNext(std::move(*chunk));
    lock.lock();
  }
  pulling_ = false;
}

void SocketRequestBody::cancel() {
  // Declared outside the locked block so that a last reference to the subscriber is dropped after
  // the mutex is released.
  std::shared_ptr<reactive_streams::SubscriberAPI<common::DataBuffer>> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_ || end_ != End::kNone) return;
    cancelled_ = true;
    released = std::move(subscriber_);
    completion_.setValue(false);
  }
}

std::optional<common::DataBuffer> SocketRequestBody::readChunk() {
  End end = End::kNone;
  std::exception_ptr error;
  {
    std::lock_guard<std::mutex> lock(streamMutex_);
    if (closed_) {
      end = End::kBroken;
      error = std::make_exception_ptr(std::runtime_error("The request is over."));
    } else {
      try {
        common::DataBuffer chunk;
        chunk.reserve(kChunkBytes);
        in_.read(reinterpret_cast<char*>(chunk.data), kChunkBytes);
        chunk.size = static_cast<std::size_t>(in_.gcount());
        received_ += chunk.size;
        // A body of exactly maxBytes_ passes. With a limit of 20000, a first read of 16384 is
        // handed on; a second of 3616 still fits, while one of 3617 fails and its chunk is
        // discarded.
        if (received_ > maxBytes_) {
          end = End::kTooLarge;
          error = std::make_exception_ptr(std::length_error("Request body too large."));
        } else if (chunk.size > 0) {
          return chunk;
        } else {
          end = End::kComplete;
        }
      } catch (const Poco::TimeoutException&) {
        end = End::kTimedOut;
        error = std::make_exception_ptr(std::runtime_error("Request body timed out."));
      } catch (const std::exception& e) {
        end = End::kBroken;
        error = std::make_exception_ptr(
            std::runtime_error(std::string("Request body broken: ") + e.what()));
      }
    }
  }
  // Runs after the stream lock is released, so the subscriber's final callback holds neither lock.
  finish(end, error);
  return std::nullopt;
}

void SocketRequestBody::finish(End end, std::exception_ptr error) {
  std::shared_ptr<reactive_streams::SubscriberAPI<common::DataBuffer>> subscriber;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (end_ != End::kNone) return;
    end_ = end;
    // cancel() has already completed the promise with false, so only the end is recorded.
    if (cancelled_) return;
    subscriber = std::move(subscriber_);
    if (error) {
      completion_.setException(error);
    } else {
      completion_.setValue(true);
    }
  }
  if (!subscriber) return;
  if (error) {
    subscriber->onError(error);
  } else {
    subscriber->onComplete();
  }
}

bool SocketRequestBody::close() {
  // Waits for a read in progress on another thread; later ones see closed_ and leave the stream
  // alone.
  std::lock_guard<std::mutex> lock(streamMutex_);
  closed_ = true;
  {
    std::lock_guard<std::mutex> state(mutex_);
    if (end_ == End::kTooLarge || end_ == End::kTimedOut || end_ == End::kBroken) return false;
  }
  try {
    char drop[kChunkBytes];
    // received_ carries on from the chunks already delivered, so both share one limit; passing it
    // returns false.
    while (received_ <= maxBytes_) {
      in_.read(drop, sizeof drop);
      if (in_.gcount() == 0) return true;
      received_ += static_cast<std::size_t>(in_.gcount());
    }
  } catch (const std::exception&) {
  }
  return false;
}

SocketRequestBody::End SocketRequestBody::end() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return end_;
}

}  // namespace connector::http::detail
