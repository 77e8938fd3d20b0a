#pragma once

// Futures, promises and continuations.
//
// connector::detail::SharedFutureState<T>  the shared state (fixed layout)
// connector::Future<T>                     the reading side
// connector::Promise<T>                    the writing side
// connector::detail::ContinuationBase<T>, connector::detail::Continuation<T,F>
// connector::makeReadyFuture, makeExceptionalFuture, makeFailedFuture
//
// A state carries one result: read once by get, which blocks until the state
// is resolved, or handed to the one continuation attached with then, which
// runs on the thread that resolves the state (inside then when it already
// is). Producer, reader and continuation may be on different threads. Misuse
// throws std::runtime_error; a promise dropped unresolved fails its future.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

#include "connector/detail/visibility.h"

// Only the reply futures name Message, and only in templates: its
// definition is needed where they are used, not here.
namespace connector {
class Message;
}

namespace connector {

template <typename T>
class Future;
template <typename T>
class Promise;

namespace detail {

template <typename T>
class SharedFutureState;

// Reaches the private fields of the state machines; defined by the tests only.
class StateTestPeer;

// The status of a shared state. Its value crosses library boundaries as the
// 32-bit signed field that every copy of these templates reads:
//   kPending -> kValue | kException
// kCancelled is entered only by other libraries' copies; all but kPending are
// final.
enum class FutureStatus : std::int32_t { kPending = 0, kValue = 1, kException = 2, kCancelled = 3 };
static_assert(sizeof(FutureStatus) == sizeof(std::int32_t) &&
              alignof(FutureStatus) == alignof(std::int32_t));
static_assert(std::atomic_ref<FutureStatus>::is_always_lock_free);

// Result type of a continuation callable F attached to a Future<T>.
template <typename T, typename F>
using ContinuationResult = std::remove_cvref_t<std::invoke_result_t<F&, Future<T>&>>;

// Abstract continuation record: [0] destructor, [1] invoke.
template <typename T>
class CONNECTOR_VISIBLE ContinuationBase {
 public:
  virtual ~ContinuationBase() = default;
  virtual void invoke(Future<T>& future) = 0;
};

// The continuation record: a copy of the callable and the result state.
template <typename T, typename F>
class CONNECTOR_VISIBLE Continuation : public ContinuationBase<T> {
 public:
  using R = ContinuationResult<T, F>;

  explicit Continuation(const F& f)
      : callable(f), resultState(std::make_shared<SharedFutureState<R>>()) {}
  ~Continuation() override = default;

  Future<R> getFuture() { return resultState->getFuture(); }

  void invoke(Future<T>& future) override {
    try {
      R result = callable(future);
      resultState->setValue(std::move(result));
    } catch (...) {
      try {
        resultState->setException(std::current_exception());
      } catch (...) {
        // The result state was already resolved by the setValue that threw
        // afterwards; nothing more can be reported.
      }
    }
  }

  F callable;
  std::shared_ptr<SharedFutureState<R>> resultState;
};

// The shared state. Always created with std::make_shared. Field order and
// meaning are fixed: states cross library boundaries.
template <typename T>
class CONNECTOR_VISIBLE SharedFutureState
    : public std::enable_shared_from_this<SharedFutureState<T>> {
 public:
  SharedFutureState()
      : result(nullptr),
        continuation(nullptr),
        status(FutureStatus::kPending),
        futureRetrieved(false),
        valueRetrieved(false) {}

  ~SharedFutureState() {
    {
      std::unique_lock<std::mutex> lock(mutex);
      freeResult();
    }
    continuation.reset();
  }

  SharedFutureState(const SharedFutureState&) = delete;
  SharedFutureState& operator=(const SharedFutureState&) = delete;

  Future<T> getFuture() {
    std::unique_lock<std::mutex> lock(mutex);
    if (futureRetrieved) {
      throw std::runtime_error("Promise already returned a future.");
    }
    futureRetrieved = true;
    return Future<T>(this->shared_from_this());
  }

  T get() {
    std::unique_lock<std::mutex> lock(mutex);
    if (valueRetrieved || continuation) {
      throw std::runtime_error(
          "Future already returned it's value or has an associated continuation.");
    }
    valueRetrieved = true;
    wait(lock);
    switch (status) {
      case FutureStatus::kValue: {
        T value(std::move(*static_cast<T*>(result)));
        lock.unlock();
        return value;
      }
      case FutureStatus::kException: {
        std::exception_ptr stored = *static_cast<std::exception_ptr*>(result);
        lock.unlock();
        rethrowStored(stored);
      }
      case FutureStatus::kCancelled:
        throw std::runtime_error("Future has been cancelled.");
      default:
        throw std::runtime_error("Invalid Future state reached.");
    }
  }

  template <typename F>
  Future<ContinuationResult<T, F>> then(const F& f) {
    std::unique_lock<std::mutex> lock(mutex);
    if (valueRetrieved || continuation) {
      throw std::runtime_error(
          "Future already has returned it's value or has an associated continuation.");
    }
    auto record = std::make_unique<Continuation<T, F>>(f);
    Future<ContinuationResult<T, F>> future = record->getFuture();
    continuation = std::move(record);
    complete(lock);
    return future;
  }

  void setValue(T&& value) {
    std::unique_lock<std::mutex> lock(mutex);
    if (status == FutureStatus::kPending) {
      result = new T(std::move(value));
      publishStatus(FutureStatus::kValue);
      complete(lock);
    } else if (status == FutureStatus::kCancelled) {
      return;
    } else {
      throw std::runtime_error("Promise already resolved.");
    }
  }

  void setException(const std::exception_ptr& exception) {
    std::unique_lock<std::mutex> lock(mutex);
    if (status == FutureStatus::kPending) {
      result = new std::exception_ptr(exception);
      publishStatus(FutureStatus::kException);
      complete(lock);
    } else if (status == FutureStatus::kCancelled) {
      return;
    } else {
      throw std::runtime_error("Promise already resolved.");
    }
  }

  // A promise that already resolved its state changes nothing here, so it
  // neither wakes a reader nor yields: the wake-up and yield belong to the
  // resolution that already happened, and paying them twice would slow every
  // producer that lets its promise go right after setValue.
  void breakPromise() {
    std::unique_lock<std::mutex> lock(mutex);
    if (status != FutureStatus::kPending) {
      return;
    }
    result = new std::exception_ptr(std::make_exception_ptr(
        std::runtime_error("Promise destroyed before it provided a value.")));
    publishStatus(FutureStatus::kException);
    complete(lock);
  }

  // Entered with the mutex held; always returns with it released.
  void complete(std::unique_lock<std::mutex>& lock) {
    // A continuation may drop every other holder of this state (the promise
    // resolving it, the future it was attached to); self keeps the state
    // alive for the wake-up that follows.
    std::shared_ptr<SharedFutureState> self;
    if (continuation && (status == FutureStatus::kValue || status == FutureStatus::kException)) {
      std::unique_ptr<ContinuationBase<T>> record(std::move(continuation));
      // futureRetrieved stays set (at most one future per state is handed
      // out by getFuture); the future handed to the continuation may be read
      // once.
      valueRetrieved = false;
      lock.unlock();
      self = this->shared_from_this();
      {
        Future<T> future(self);
        record->invoke(future);
      }
      record.reset();
    } else {
      lock.unlock();
    }
    condition.notify_one();
    std::this_thread::yield();
  }

  // Before blocking on the condition the reader spins briefly on the status,
  // without the mutex: a producer on another core usually resolves within that
  // window, so the reader neither sleeps nor needs a wake-up, and the producer
  // finds the mutex free.
  void wait(std::unique_lock<std::mutex>& lock) {
    if (status == FutureStatus::kPending) {
      lock.unlock();
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
      while (observedStatus() == FutureStatus::kPending &&
             std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 16; ++i) {
          spinPause();
        }
      }
      // The producer publishes the status just before it lets the mutex go:
      // wait for that with a few tries instead of sleeping in lock().
      for (int i = 0; i < 256 && !lock.try_lock(); ++i) {
        spinPause();
      }
      if (!lock.owns_lock()) {
        lock.lock();
      }
    }
    while (status == FutureStatus::kPending) {
      condition.wait(lock);
    }
  }

 private:
  friend class StateTestPeer;

  // status is written only under the mutex, but with an atomic store, so that
  // a reader spinning in wait can watch it without taking the mutex and
  // without slowing down the producer that needs it.
  void publishStatus(FutureStatus value) noexcept {
    std::atomic_ref<FutureStatus>(status).store(value, std::memory_order_release);
  }
  FutureStatus observedStatus() noexcept {
    return std::atomic_ref<FutureStatus>(status).load(std::memory_order_acquire);
  }

  // Upper bound of the spin before a reader blocks on the condition.
  static constexpr int kSpinMicroseconds = 20;

  static void spinPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  // Fields, in order (layout fixed for every copy of these templates).
  std::mutex mutex;
  std::condition_variable condition;
  void* result;  // box: T (kValue) or std::exception_ptr (kException)
  std::unique_ptr<ContinuationBase<T>> continuation;
  FutureStatus status;
  bool futureRetrieved;
  bool valueRetrieved;

  void freeResult() {
    if (result != nullptr) {
      if (status == FutureStatus::kValue) {
        delete static_cast<T*>(result);
      } else {
        delete static_cast<std::exception_ptr*>(result);
      }
      result = nullptr;
    }
  }

  [[noreturn]] static void rethrowStored(const std::exception_ptr& stored) {
    if (!stored) {
      throw std::bad_exception();
    }
    try {
      std::rethrow_exception(stored);
    } catch (const std::exception_ptr& inner) {
      if (!inner) {
        throw std::bad_exception();
      }
      std::rethrow_exception(inner);
    }
  }
};

}  // namespace detail

// The reading side of a state. Moved, never copied.
template <typename T>
class CONNECTOR_VISIBLE Future {
 public:
  using State = detail::SharedFutureState<T>;

  Future() noexcept : state(), valid(false) {}
  explicit Future(std::shared_ptr<State> s) noexcept
      : state(std::move(s)), valid(static_cast<bool>(state)) {}
  Future(Future&& other) noexcept
      : state(std::move(other.state)), valid(other.valid.exchange(false)) {}
  // The flag of the future being assigned or destroyed is touched by its
  // owner alone, so plain stores do; only the source's exchange must be
  // atomic, so that a racing then on it cannot also proceed. (A sequentially
  // consistent store is a locked instruction on every assignment and
  // destruction of a future.)
  Future& operator=(Future&& other) noexcept {
    if (this != &other) {
      valid.store(false, std::memory_order_relaxed);
      state = std::move(other.state);
      valid.store(other.valid.exchange(false), std::memory_order_relaxed);
    }
    return *this;
  }
  Future(const Future&) = delete;
  Future& operator=(const Future&) = delete;

  ~Future() {
    valid.store(false, std::memory_order_relaxed);
    state.reset();
  }

  T get() {
    if (!valid.load()) {
      throw std::runtime_error("Future state isn't valid!");
    }
    std::shared_ptr<State> s = state;
    return s->get();
  }

  template <typename F>
  Future<detail::ContinuationResult<T, F>> then(const F& f) {
    if (!valid.exchange(false)) {
      throw std::runtime_error("Future state isn't valid!");
    }
    return state->then(f);
  }

  bool isValid() const noexcept { return valid.load(); }

  std::shared_ptr<State> state;
  std::atomic<bool> valid;
};

// The writing side of a state.
template <typename T>
class CONNECTOR_VISIBLE Promise {
 public:
  using State = detail::SharedFutureState<T>;

  Promise() : state(std::make_shared<State>()), valid(true) {}
  Promise(Promise&& other) noexcept
      : state(std::move(other.state)), valid(other.valid.exchange(false)) {}
  Promise& operator=(Promise&& other) noexcept {
    if (this != &other) {
      release();
      state = std::move(other.state);
      valid.store(other.valid.exchange(false));
    }
    return *this;
  }
  Promise(const Promise&) = delete;
  Promise& operator=(const Promise&) = delete;

  ~Promise() { release(); }

  Future<T> getFuture() {
    check();
    return state->getFuture();
  }

  void setValue(T&& value) {
    check();
    state->setValue(std::move(value));
  }

  void setException(const std::exception_ptr& exception) {
    check();
    state->setException(exception);
  }

  std::shared_ptr<State> state;
  std::atomic<bool> valid;

 private:
  void check() const {
    if (!valid.load()) {
      throw std::runtime_error("Promise state isn't valid!");
    }
  }

  void release() noexcept {
    if (valid.exchange(false)) {
      std::shared_ptr<State> copy = state;
      state.reset();
      if (copy) {
        copy->breakPromise();
      }
    } else {
      state.reset();
    }
  }
};

// A future that already holds the value.
template <typename T>
Future<std::remove_cvref_t<T>> makeReadyFuture(T&& value) {
  using V = std::remove_cvref_t<T>;
  auto state = std::make_shared<detail::SharedFutureState<V>>();
  V v(std::forward<T>(value));
  state->setValue(std::move(v));
  return state->getFuture();
}

// A reply future that already failed with a copy of the given exception.
template <typename E>
Future<std::unique_ptr<connector::Message>> makeExceptionalFuture(const E& exception) {
  auto state = std::make_shared<detail::SharedFutureState<std::unique_ptr<connector::Message>>>();
  state->setException(std::make_exception_ptr<E>(exception));
  return state->getFuture();
}

// (A template only so that connector::Message may still be incomplete where
// this header is included; call it as makeFailedFuture(error).)
template <typename M = connector::Message>
requires std::is_same_v<M, connector::Message> Future<std::unique_ptr<M>> makeFailedFuture(
    const std::runtime_error& exception) {
  return makeExceptionalFuture<std::runtime_error>(exception);
}

// The stored exception is the std::exception_ptr object itself; get unwraps it.
template <typename T>
Future<T> makeFailedFuture(const std::exception_ptr& exception) {
  auto state = std::make_shared<detail::SharedFutureState<T>>();
  state->setException(std::make_exception_ptr(exception));
  return state->getFuture();
}

}  // namespace connector
