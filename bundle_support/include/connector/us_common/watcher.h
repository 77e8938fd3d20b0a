#pragma once

// Watchers keep one registration in force exactly while every service its
// provider needs is registered. The bundle activator owns them; destroying one
// withdraws its registration. Thread-safe, with the lock order below.

#include <mutex>
#include <utility>

#include "connector/us_common/detail/framework.h"

namespace connector::us_common {

// Ties one service registration to the services its provider needs: the
// registration is in force while every dependency is available and is
// withdrawn as soon as one goes. Made with new and held by
// std::shared_ptr<Watcher>; its dependencies call back into it by a plain
// pointer, which stays valid because it stops them before it goes.
//
// Lock order: a dependency's mutex (held while it calls back), then this
// watcher's, then the registration's.
class Watcher {
 public:
  virtual ~Watcher() = default;
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  bool isRegistered() {
    std::lock_guard lock(mutex);
    return registered;
  }

 protected:
  explicit Watcher(us::BundleContext* context) : context(context) {}

  // Registers on the way into "all available" and withdraws on the way out;
  // a repeated call with the same availability changes nothing. The flag
  // records a registration only once the framework has taken it, so a failed
  // attempt is tried again on the next change.
  template <typename R>
  void update(bool allAvailable, R& registration) {
    std::lock_guard lock(mutex);
    if (allAvailable) {
      if (registered) return;
      registration.registerService(context);
      registered = true;
    } else if (registered) {
      registered = false;
      registration.unregisterService(context);
    }
  }

  // Stops a dependency from a destructor or a failed constructor, where
  // nothing may escape.
  template <typename D>
  static void stopQuietly(D& dependency) noexcept {
    try {
      dependency.stop();
    } catch (...) {
    }
  }

  std::recursive_mutex mutex;
  us::BundleContext* context;
  bool registered = false;
};

// A watcher of one service.
template <typename R, typename D1>
class Watcher1 : public Watcher {
 public:
  // Starts the dependency; when the service exists already, the factory is
  // registered before the constructor returns. When starting fails, the
  // dependency is stopped before the error passes on, so nothing is left to
  // call back into a watcher that never came to be.
  Watcher1(us::BundleContext* context, R registration, D1 dependency1)
      : Watcher(context),
        registration(std::move(registration)),
        dependency1(std::move(dependency1)) {
    try {
      this->dependency1.start(context, [this] { checkDependencies(); });
    } catch (...) {
      stopQuietly(this->dependency1);
      throw;
    }
  }
  ~Watcher1() override { stopQuietly(dependency1); }

  void checkDependencies() { update(dependency1.isAvailable(), registration); }

 private:
  R registration;
  D1 dependency1;
};

// A watcher of two services.
template <typename R, typename D1, typename D2>
class Watcher2 : public Watcher {
 public:
  // As Watcher1; when the second start fails, both dependencies are stopped
  // while both still exist.
  Watcher2(us::BundleContext* context, R registration, D1 dependency1, D2 dependency2)
      : Watcher(context),
        registration(std::move(registration)),
        dependency1(std::move(dependency1)),
        dependency2(std::move(dependency2)) {
    try {
      this->dependency1.start(context, [this] { checkDependencies(); });
      this->dependency2.start(context, [this] { checkDependencies(); });
    } catch (...) {
      stopQuietly(this->dependency1);
      stopQuietly(this->dependency2);
      throw;
    }
  }
  // The first stop withdraws a registration in force; the second finds
  // nothing to do. The watcher's mutex is not held around them.
  ~Watcher2() override {
    stopQuietly(dependency1);
    stopQuietly(dependency2);
  }

  void checkDependencies() {
    update(dependency1.isAvailable() && dependency2.isAvailable(), registration);
  }

 private:
  R registration;
  D1 dependency1;
  D2 dependency2;
};

}  // namespace connector::us_common
