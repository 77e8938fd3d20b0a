#pragma once

// Recording providers for the message APIs: a provider class P with a
// handler per request type M that records the request's type name and
// address and then answers as told.

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "connector/address.h"
#include "connector/context.h"
#include "connector/detail/type_name.h"
#include "connector/future.h"
#include "connector/message.h"

namespace apitest {

class Journal {
 public:
  void record(std::string handler, const void* request) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_.push_back(std::move(handler));
    requests_.push_back(request);
  }
  std::vector<std::string> handlers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handlers_;
  }
  std::vector<const void*> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> handlers_;
  std::vector<const void*> requests_;
};

enum class Answer {
  kReturnRequest,  // takes the request and answers with it
  kLeaveRequest,   // leaves the request and answers with an empty reply
  kThrow,          // leaves the request and throws std::logic_error "handler failed"
};

template <class P>
class RecordingBase : public P {
 public:
  explicit RecordingBase(std::shared_ptr<Journal> journal, Answer answer = Answer::kReturnRequest)
      : journal_(std::move(journal)), answer_(answer) {}

 protected:
  template <class M>
  connector::Future<std::unique_ptr<connector::Message>> answer(std::unique_ptr<M>&& request) {
    journal_->record(connector::detail::typeName<M>(), request.get());
    switch (answer_) {
      case Answer::kReturnRequest:
        return connector::makeReadyFuture(std::unique_ptr<connector::Message>(std::move(request)));
      case Answer::kLeaveRequest:
        return connector::makeReadyFuture(std::unique_ptr<connector::Message>());
      case Answer::kThrow:
        break;
    }
    throw std::logic_error("handler failed");
  }

 private:
  std::shared_ptr<Journal> journal_;
  Answer answer_;
};

template <class Base, class M>
class Handles : public Base {
 public:
  using Base::Base;

  connector::Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<M>&& request, connector::Address&& address,
      std::shared_ptr<connector::Context>&& context) override {
    return this->answer(std::move(request));
  }
};

template <class Base, class... Ms>
struct Chain {
  using type = Base;
};
template <class Base, class M, class... Rest>
struct Chain<Base, M, Rest...> {
  using type = typename Chain<Handles<Base, M>, Rest...>::type;
};

// The recording provider of P for the requests Ms (all of P's requests).
template <class P, class... Ms>
using Recorder = typename Chain<RecordingBase<P>, Ms...>::type;

}  // namespace apitest
