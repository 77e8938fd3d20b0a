#pragma once

// WatchableDependency<T> tells its owner when the first service of T appears
// in a bundle context and when the last one goes. Events arrive on the
// framework's threads and call back with the dependency's lock held; a
// started dependency must not move.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "connector/us_common/detail/framework.h"

namespace connector::us_common {

// Follows the registrations of services of interface T in a bundle context
// and tells its owner, through the callback given to start, when the first
// service of T is registered and when the last one goes; nothing in between.
// Each change is reported at once, on the thread that delivers the event,
// with this object's mutex held.
//
// Services are counted by their service id, so an event delivered twice (a
// registration seen both by the query in start and by the listener added
// just before it) or out of order (an unregistration of a service never
// seen) cannot count one service twice or take the count below zero.
//
// Between start and stop the framework holds this object's address as the
// listener's data key: a started dependency must not move. Copies are made
// only before start, and each copy has a mutex of its own.
template <typename T>
class WatchableDependency {
 public:
  WatchableDependency() = default;
  WatchableDependency(const WatchableDependency& other) {
    std::lock_guard lock(other.mutex);
    available = other.available.load();
    context = other.context;
    count = other.count;
    callback = other.callback;
    serviceIds = other.serviceIds;
  }
  WatchableDependency& operator=(const WatchableDependency&) = delete;
  // Runs stop when the dependency was started. One that only served lookups
  // takes no lock here: its owner may be destroyed while the framework holds
  // a lock of its own (the last release of a service factory), and only the
  // owner's thread ever starts or stops it.
  ~WatchableDependency() {
    if (context != nullptr || callback) {
      stop();
    } else {
      available = false;
    }
  }

  // Begins watching T in the context. The listener is added before the
  // query, so no registration between the two is missed; when a service is
  // available already, the callback runs before start returns.
  void start(us::BundleContext* bundleContext, std::function<void()> notify) {
    std::lock_guard lock(mutex);
    context = bundleContext;
    callback = std::move(notify);
    context->AddServiceListener(listener(), this, filter());
    serviceIds.clear();
    for (const auto& reference : context->template GetServiceReferences<T>("")) {
      serviceIds.insert(detail::serviceId(reference));
    }
    count = serviceIds.size();
    available = count >= 1;
    if (available) callback();
  }

  // Ends watching. The callback runs once more, seeing the dependency as
  // gone, and is then forgotten. The listener is removed after the mutex is
  // let go (and even when the callback throws): removal waits for deliveries
  // running on other threads, which may be waiting for that mutex; they find
  // no callback and change only the count. A second stop calls nothing and
  // removes nothing.
  void stop() {
    us::BundleContext* watched = nullptr;
    std::exception_ptr failure;
    {
      std::lock_guard lock(mutex);
      available = false;
      std::function<void()> notify = std::move(callback);
      callback = nullptr;
      watched = std::exchange(context, nullptr);
      try {
        if (notify) notify();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (watched) watched->RemoveServiceListener(listener(), this);
    if (failure) std::rethrow_exception(failure);
  }

  // The listener: counts REGISTERED and UNREGISTERING events of distinct
  // services and reports the first one coming and the last one going.
  // Modification events change nothing.
  void serviceChanged(const us::ServiceEvent& event) {
    std::lock_guard lock(mutex);
    const auto type = event.GetType();
    bool changed = false;
    if (type == us::ServiceEvent::REGISTERED) {
      changed = serviceIds.insert(detail::serviceId(event.GetServiceReference())).second &&
                serviceIds.size() == 1;
    } else if (type == us::ServiceEvent::UNREGISTERING) {
      changed = serviceIds.erase(detail::serviceId(event.GetServiceReference())) == 1 &&
                serviceIds.empty();
    } else {
      return;
    }
    count = serviceIds.size();
    if (!changed) return;
    available = count >= 1;
    if (callback) callback();
  }

  // Read by the owner from inside a callback, without this object's mutex.
  bool isAvailable() const { return available.load(); }
  std::uint64_t serviceCount() const {
    std::lock_guard lock(mutex);
    return count;
  }

 protected:
  static std::string filter() {
    return std::string("(objectclass=") + detail::interfaceId<T>() + ")";
  }

  us::ServiceListener listener() {
    return us::ServiceListener([this](const us::ServiceEvent& event) { serviceChanged(event); });
  }

  // Written under the mutex, read without it by the owner.
  std::atomic<bool> available{false};
  mutable std::recursive_mutex mutex;
  us::BundleContext* context = nullptr;
  std::uint64_t count = 0;
  std::function<void()> callback;
  std::set<long> serviceIds;
};

}  // namespace connector::us_common
