#pragma once

// The service registration that a watcher puts in force and withdraws, with
// the factory maker and the service properties behind it. Serialised by its
// own mutex (lock order below); an error of the framework passes on after the
// factory was dropped again.

#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "connector/us_common/detail/framework.h"

namespace connector::us_common {

// One service registration of a fresh factory at a time, under the
// interface map that M (MakeInterfaceMap<us::ServiceFactory, I>) makes.
// F is the ServiceFactoryConstructor that makes each factory.
//
// Its plain mutex comes after the watcher's; the framework may call into the
// factory (and so take a service constructor's mutex) while it is held.
template <typename F, typename M>
class Registration {
 public:
  Registration(F factoryConstructor, us::ServiceProperties properties)
      : factoryConstructor(std::move(factoryConstructor)), properties(std::move(properties)) {}
  // Taken over by the watcher before anything is registered.
  Registration(Registration&& other)
      : serviceRegistration(std::move(other.serviceRegistration)),
        factoryConstructor(std::move(other.factoryConstructor)),
        properties(std::move(other.properties)) {}
  Registration& operator=(Registration&&) = delete;

  // Registers a new factory. When the framework refuses, the factory is
  // dropped again and the error passed on.
  void registerService(us::BundleContext* context) {
    std::lock_guard lock(mutex);
    std::shared_ptr<us::ServiceFactory> factory = factoryConstructor.construct(context);
    try {
      serviceRegistration =
          context->RegisterService(std::shared_ptr<us::InterfaceMap>(M(factory)), properties);
    } catch (...) {
      factoryConstructor.dropFactory();
      throw;
    }
  }

  // Withdraws the registration; users still holding the service give it back
  // to the framework, which releases their provider. The context is not used.
  void unregisterService(us::BundleContext*) {
    std::lock_guard lock(mutex);
    std::exception_ptr failure;
    try {
      serviceRegistration.Unregister();
    } catch (...) {
      failure = std::current_exception();
    }
    factoryConstructor.dropFactory();
    if (failure) std::rethrow_exception(failure);
  }

 private:
  std::mutex mutex;
  us::ServiceRegistration<void> serviceRegistration;
  F factoryConstructor;
  us::ServiceProperties properties;
};

}  // namespace connector::us_common
