#pragma once

// The lifecycle for providers that need no step of their own after they are
// built or before they are dropped. Stateless.

#include <memory>

namespace us {
class BundleContext;
}

namespace connector::us_common {

// The lifecycle of a provider that needs no step after it is built or before
// it is dropped (a route provider publishes its routes in its constructor).
template <typename T>
class NoOpLifecycle {
 public:
  void onCreate(us::BundleContext*, const std::shared_ptr<T>&) {}
  void onDestroy(us::BundleContext*, const std::shared_ptr<T>&) {}
};

}  // namespace connector::us_common
