#pragma once

// Gives each registration a fresh service factory, so nothing carries over
// from an earlier one. Not synchronised of its own: its registration calls it
// under the registration's lock. The framework may keep a factory after it is
// dropped here.

#include <memory>
#include <utility>

#include "connector/us_common/detail/framework.h"
#include "connector/us_common/service_factory_helper.h"

namespace connector::us_common {

// Makes a fresh service factory for each registration, with a copy of the
// prototype constructor, so that no use count or provider carries over from
// an earlier registration.
template <typename SC, typename M>
class ServiceFactoryConstructor {
 public:
  explicit ServiceFactoryConstructor(SC prototype) : prototype(std::move(prototype)) {}

  std::shared_ptr<us::ServiceFactory> construct(us::BundleContext* context) {
    factory = std::make_shared<ServiceFactoryHelper<SC, M>>(context, prototype);
    return factory;
  }

  // Lets go of the last factory; the framework may still hold it.
  void dropFactory() { factory.reset(); }
  const std::shared_ptr<us::ServiceFactory>& currentFactory() const { return factory; }

 private:
  std::shared_ptr<us::ServiceFactory> factory;
  SC prototype;
};

}  // namespace connector::us_common
