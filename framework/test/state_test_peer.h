#pragma once

// StateTestPeer: the tests' way to the private fields of the future state and
// of the stream parties, whose layout other libraries' copies rely on. The
// accessors hand out the fields themselves; callers take the object's lock
// where another thread may be using it.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

#include "connector/future.h"
#include "connector/reactive_streams/reducing_subscriber.h"
#include "connector/reactive_streams/transform_processor.h"

namespace connector::detail {

class StateTestPeer {
 public:
  template <typename T>
  static std::mutex& mutex(SharedFutureState<T>& s) {
    return s.mutex;
  }
  template <typename T>
  static std::condition_variable& condition(SharedFutureState<T>& s) {
    return s.condition;
  }
  template <typename T>
  static void*& result(SharedFutureState<T>& s) {
    return s.result;
  }
  template <typename T>
  static std::unique_ptr<ContinuationBase<T>>& continuation(SharedFutureState<T>& s) {
    return s.continuation;
  }
  template <typename T>
  static FutureStatus& status(SharedFutureState<T>& s) {
    return s.status;
  }
  template <typename T>
  static bool& futureRetrieved(SharedFutureState<T>& s) {
    return s.futureRetrieved;
  }
  template <typename T>
  static bool& valueRetrieved(SharedFutureState<T>& s) {
    return s.valueRetrieved;
  }

  template <typename T, typename U>
  static reactive_streams::StreamState& state(reactive_streams::TransformProcessor<T, U>& p) {
    return p.state;
  }
  template <typename T, typename U>
  static std::uint64_t& demand(reactive_streams::TransformProcessor<T, U>& p) {
    return p.demand;
  }
  template <typename T, typename U>
  static std::shared_ptr<reactive_streams::SubscriberAPI<U>>& subscriber(
      reactive_streams::TransformProcessor<T, U>& p) {
    return p.subscriber;
  }
  template <typename T, typename U>
  static std::exception_ptr& error(reactive_streams::TransformProcessor<T, U>& p) {
    return p.error;
  }

  template <typename T, typename U>
  static reactive_streams::StreamState& state(reactive_streams::ReducingSubscriber<T, U>& r) {
    return r.state;
  }
  template <typename T, typename U>
  static std::weak_ptr<reactive_streams::Subscription>& upstream(
      reactive_streams::ReducingSubscriber<T, U>& r) {
    return r.upstream;
  }
};

}  // namespace connector::detail
