#pragma once

// The constructor of the one provider that every user of a registered factory
// shares: built for the first user, torn down with the last. Thread-safe
// under its own mutex; a failed build or teardown leaves no provider behind
// and passes its error on.

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

namespace us {
class BundleContext;
}

namespace connector::us_common {

// Counts the users of one shared provider of class T: the first construct
// looks up each argument (a Dependency<X> yields its service, a Value<V> its
// value), builds the provider from them in order and runs the lifecycle's
// onCreate; the last destroy runs onDestroy, drops the provider and
// releases the lookups. Every caller in between receives the same provider.
//
// A construct that fails gives back its count and drops whatever it built,
// so the next one builds afresh. A destroy whose onDestroy fails still drops
// the provider and releases the lookups before passing the error on.
//
// All of it runs under this object's plain mutex, which comes after the
// watcher's and registration's mutexes and before those of the argument
// dependencies. Copies (the prototype's, handed to each new factory) get a
// mutex of their own.
template <typename T, typename L, typename... Args>
class ServiceConstructor {
 public:
  explicit ServiceConstructor(Args... args, L lifecycle)
      : arguments(std::move(args)...), lifecycle(std::move(lifecycle)) {}
  ServiceConstructor(const ServiceConstructor& other)
      : ServiceConstructor(other, std::lock_guard<std::mutex>(other.mutex)) {}
  ServiceConstructor& operator=(const ServiceConstructor&) = delete;
  // Drops the provider without running any lifecycle hook. No lock: nothing
  // else can reach an object that is being destroyed, and the framework may
  // let go of the last factory while it holds a lock of its own.
  ~ServiceConstructor() = default;

  std::shared_ptr<T> construct(us::BundleContext* context) {
    std::lock_guard lock(mutex);
    if (++useCount == 1) {
      try {
        build(context, std::index_sequence_for<Args...>());
      } catch (...) {
        --useCount;
        instance.reset();
        releaseArguments(context, std::index_sequence_for<Args...>());
        throw;
      }
    }
    return instance;
  }

  // A destroy without a matching construct changes nothing.
  void destroy(us::BundleContext* context) {
    std::lock_guard lock(mutex);
    if (useCount == 0 || --useCount != 0) return;
    std::exception_ptr failure;
    try {
      lifecycle.onDestroy(context, instance);
    } catch (...) {
      failure = std::current_exception();
    }
    instance.reset();
    releaseArguments(context, std::index_sequence_for<Args...>());
    if (failure) std::rethrow_exception(failure);
  }

  std::int32_t users() const {
    std::lock_guard lock(mutex);
    return useCount;
  }

 private:
  // Copies every field while the source's mutex is held.
  ServiceConstructor(const ServiceConstructor& other, const std::lock_guard<std::mutex>&)
      : useCount(other.useCount),
        arguments(other.arguments),
        argumentValues(other.argumentValues),
        lifecycle(other.lifecycle),
        instance(other.instance) {}

  template <std::size_t... N>
  void build(us::BundleContext* context, std::index_sequence<N...>) {
    // The comma fold looks the arguments up in their order.
    ((std::get<N>(argumentValues) = std::get<N>(arguments).get(context)), ...);
    instance = std::shared_ptr<T>(new T(std::get<N>(argumentValues)...));
    lifecycle.onCreate(context, instance);
  }

  template <std::size_t... N>
  void releaseArguments(us::BundleContext* context, std::index_sequence<N...>) {
    (std::get<N>(arguments).release(context), ...);
    argumentValues = {};
  }

  mutable std::mutex mutex;
  std::int32_t useCount = 0;
  std::tuple<Args...> arguments;
  std::tuple<typename Args::value_type...> argumentValues;
  L lifecycle;
  std::shared_ptr<T> instance;
};

// A provider built from one argument.
template <typename T, typename A1, typename L>
using ServiceConstructor1 = ServiceConstructor<T, L, A1>;

// A provider built from three arguments.
template <typename T, typename A1, typename A2, typename A3, typename L>
using ServiceConstructor3 = ServiceConstructor<T, L, A1, A2, A3>;

}  // namespace connector::us_common
