#include "request_body.h"

#include <stdexcept>
#include <utility>

namespace connector::http::detail {

class RequestBody::BodySubscription : public reactive_streams::Subscription {
 public:
  explicit BodySubscription(std::weak_ptr<RequestBody> body) : body_(std::move(body)) {}
  void request(std::uint64_t n) override {
    if (auto body = body_.lock()) body->request(n);
  }
  void cancel() override {
    if (auto body = body_.lock()) body->cancel();
  }

 private:
  std::weak_ptr<RequestBody> body_;
};

RequestBody::RequestBody(std::shared_ptr<Gate> gate, std::weak_ptr<BodySource> source)
    : gate_(std::move(gate)), source_(std::move(source)) {}

RequestBody::~RequestBody() = default;

Future<bool> RequestBody::getFuture() {
  std::lock_guard<std::mutex> lock(mutex_);
  return completion_.getFuture();
}

void RequestBody::subscribe(
    std::shared_ptr<reactive_streams::SubscriberAPI<common::DataBuffer>> subscriber) {
  std::exception_ptr endedWith;
  bool ended = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (subscribed_) throw std::invalid_argument("Only one subscription allowed.");
    subscribed_ = true;
    ended = finished_;
    endedWith = error_;
    if (!ended) subscriber_ = subscriber;
  }
  subscriber->onSubscribe(std::make_shared<BodySubscription>(weak_from_this()));
  if (!ended) return;
  // The connection ended before anyone asked for the body.
  if (endedWith) {
    subscriber->onError(endedWith);
  } else {
    subscriber->onComplete();
  }
}

void RequestBody::preload(common::DataBuffer&& whole) {
  std::lock_guard<std::mutex> lock(mutex_);
  preloaded_.emplace(std::move(whole));
}

void RequestBody::request(std::uint64_t n) {
  std::optional<common::DataBuffer> whole;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_ || finished_) return;
    const std::uint64_t sum = demand_ + n;
    demand_ = sum < demand_ ? ~std::uint64_t{0} : sum;
    whole = std::exchange(preloaded_, std::nullopt);
  }
  if (whole) {
    deliver(std::move(*whole));
    finish(nullptr);
    return;
  }
  gate_->run([&] {
    if (auto source = source_.lock()) source->bodyDemanded();
  });
}

void RequestBody::cancel() {
  std::shared_ptr<reactive_streams::SubscriberAPI<common::DataBuffer>> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_ || finished_) return;
    cancelled_ = true;
    released = std::move(subscriber_);
  }
  gate_->run([&] {
    if (auto source = source_.lock()) source->bodyCancelled();
  });
}

bool RequestBody::wanted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return demand_ > 0 && !cancelled_ && !finished_;
}

void RequestBody::deliver(common::DataBuffer&& chunk) {
  std::shared_ptr<reactive_streams::SubscriberAPI<common::DataBuffer>> subscriber;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_ || finished_ || !subscriber_) return;
    if (demand_ != ~std::uint64_t{0}) --demand_;
    subscriber = subscriber_;
  }
  subscriber->onNext(std::move(chunk));
}

void RequestBody::finish(std::exception_ptr error) {
  std::shared_ptr<reactive_streams::SubscriberAPI<common::DataBuffer>> subscriber;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
    finished_ = true;
    error_ = error;
    subscriber = std::move(subscriber_);
    if (cancelled_) {
      completion_.setValue(false);
    } else if (error) {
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

bool RequestBody::finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

}  // namespace connector::http::detail
