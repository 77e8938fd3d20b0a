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

void RequestBody::subscribe(std::shared_ptr<Subscriber> subscriber) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (phase_ != Phase::kWaiting) throw std::invalid_argument("Only one subscription allowed.");
  phase_ = Phase::kSubscribing;
  subscriber_ = std::move(subscriber);
  subscription_ = std::make_shared<BodySubscription>(weak_from_this());
  if (std::exception_ptr fault = drain(std::move(lock))) tellFault(fault);
}

void RequestBody::request(std::uint64_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (phase_ != Phase::kSubscribing && phase_ != Phase::kFlowing) return;
  if (n == 0) {
    if (!refusal_) {
      refusal_ = std::make_exception_ptr(
          std::invalid_argument("Requests must ask for at least one chunk."));
    }
  } else {
    const std::uint64_t sum = demand_ + n;
    demand_ = sum < demand_ ? ~std::uint64_t{0} : sum;
  }
  const bool readMore = !refusal_ && !end_ && demand_ > kept_.size();
  if (std::exception_ptr fault = drain(std::move(lock))) {
    tellFault(fault);
  } else if (n == 0) {
    tellSource(&BodySource::bodyCancelled);
  } else if (readMore) {
    tellSource(&BodySource::bodyDemanded);
  }
}

void RequestBody::cancel() {
  std::vector<std::shared_ptr<void>> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (phase_ != Phase::kSubscribing && phase_ != Phase::kFlowing) return;
    phase_ = Phase::kCancelled;
    letGo(released);
  }
  tellSource(&BodySource::bodyCancelled);
}

bool RequestBody::wanted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return (phase_ == Phase::kSubscribing || phase_ == Phase::kFlowing) && !end_ && !refusal_ &&
         demand_ > kept_.size();
}

std::exception_ptr RequestBody::deliver(common::DataBuffer&& chunk) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (end_ || phase_ == Phase::kEnded || phase_ == Phase::kCancelled) return nullptr;
  kept_.push_back(std::move(chunk));
  return drain(std::move(lock));
}

std::exception_ptr RequestBody::finish(std::exception_ptr error) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (end_) return nullptr;
  end_ = error;
  const bool cancelled = phase_ == Phase::kCancelled;
  std::exception_ptr fault = drain(std::move(lock));
  if (cancelled) {
    completion_.setValue(false);
  } else if (error) {
    completion_.setException(error);
  } else {
    completion_.setValue(true);
  }
  return fault;
}

std::exception_ptr RequestBody::drain(std::unique_lock<std::mutex> lock) {
  if (calling_) return nullptr;
  calling_ = true;
  enum class Call { kNone, kSubscribe, kNext, kError, kComplete };
  std::vector<std::shared_ptr<void>> released;
  std::exception_ptr fault;
  for (;;) {
    Call call = Call::kNone;
    common::DataBuffer chunk;
    std::exception_ptr error;
    if (phase_ == Phase::kSubscribing) {
      call = Call::kSubscribe;
      phase_ = Phase::kFlowing;
    } else if (phase_ == Phase::kFlowing) {
      if (refusal_) {
        call = Call::kError;
        error = refusal_;
        phase_ = Phase::kCancelled;
      } else if (end_ && *end_) {
        call = Call::kError;
        error = *end_;
        phase_ = Phase::kEnded;
      } else if (!kept_.empty() && demand_ > 0) {
        call = Call::kNext;
        chunk = std::move(kept_.front());
        kept_.pop_front();
        if (demand_ != ~std::uint64_t{0}) --demand_;
      } else if (kept_.empty() && end_) {
        call = Call::kComplete;
        phase_ = Phase::kEnded;
      }
    }
    if (call == Call::kNone) break;
    const std::shared_ptr<Subscriber> subscriber = subscriber_;
    const std::weak_ptr<reactive_streams::Subscription> subscription = subscription_;
    if (phase_ == Phase::kEnded || phase_ == Phase::kCancelled) letGo(released);
    lock.unlock();
    try {
      switch (call) {
        case Call::kSubscribe:
          subscriber->onSubscribe(subscription);
          break;
        case Call::kNext:
          subscriber->onNext(std::move(chunk));
          break;
        case Call::kError:
          subscriber->onError(error);
          break;
        case Call::kComplete:
          subscriber->onComplete();
          break;
        case Call::kNone:
          break;
      }
    } catch (...) {
      fault = std::current_exception();
    }
    lock.lock();
    if (fault) {
      if (phase_ == Phase::kSubscribing || phase_ == Phase::kFlowing) phase_ = Phase::kCancelled;
      letGo(released);
      break;
    }
  }
  calling_ = false;
  lock.unlock();
  released.clear();
  return fault;
}

void RequestBody::letGo(std::vector<std::shared_ptr<void>>& released) {
  if (subscriber_) released.push_back(std::move(subscriber_));
  if (subscription_) released.push_back(std::move(subscription_));
  while (!kept_.empty()) kept_.pop_front();
}

void RequestBody::tellFault(const std::exception_ptr& fault) {
  gate_->run([&] {
    if (auto source = source_.lock()) source->bodyFaulted(weak_from_this(), fault);
  });
}

void RequestBody::tellSource(void (BodySource::*what)(std::weak_ptr<RequestBody>)) {
  gate_->run([&] {
    if (auto source = source_.lock()) ((*source).*what)(weak_from_this());
  });
}

}  // namespace connector::http::detail
