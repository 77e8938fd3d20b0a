#pragma once

// Dependency<T>, the constructor argument that looks up the service of T when
// a provider is built and forgets it when the provider goes, and that a
// watcher can also follow. Lookups run under the dependency's own lock; no
// service of T throws std::runtime_error naming T.

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "connector/detail/type_name.h"
#include "connector/us_common/detail/framework.h"
#include "connector/us_common/watchable_dependency.h"

namespace connector::us_common {

// A watchable dependency that also looks the service up. Constructors and
// lifecycles hold dependencies that they never start and use for lookups
// only; such a dependency never calls back.
template <typename T>
class Dependency : public WatchableDependency<T> {
 public:
  using value_type = std::shared_ptr<T>;

  Dependency() = default;
  Dependency(const Dependency& other) : WatchableDependency<T>(other) {
    std::lock_guard lock(other.mutex);
    reference = other.reference;
  }
  Dependency& operator=(const Dependency&) = delete;

  // The service that the framework ranks first, now. Throws
  // std::runtime_error "Expected service to exist but it doesn't: " with the
  // type name of T when there is none or the framework hands out nothing.
  std::shared_ptr<T> get(us::BundleContext* bundleContext) {
    std::lock_guard lock(this->mutex);
    reference = bundleContext->template GetServiceReference<T>();
    if (reference) {
      if (std::shared_ptr<T> service = bundleContext->GetService(reference)) return service;
    }
    reference = us::ServiceReference<T>();
    throw std::runtime_error("Expected service to exist but it doesn't: " +
                             connector::detail::typeName<T>());
  }

  // Forgets the last lookup; the service object itself goes back to the
  // framework when the last copy of what get returned is dropped.
  void release(us::BundleContext*) {
    std::lock_guard lock(this->mutex);
    reference = us::ServiceReference<T>();
  }

 private:
  us::ServiceReference<T> reference;
};

}  // namespace connector::us_common
