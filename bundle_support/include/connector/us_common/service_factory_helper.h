#pragma once

// The micro-services factory behind every registration of the bundle support.
// The framework may call it on any thread; its service constructor serialises
// the work. A standard exception is reported on standard output, then passed
// on.

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "connector/detail/type_name.h"
#include "connector/us_common/detail/framework.h"

namespace connector::us_common {

// The service factory that a registration hands to the framework. Every
// bundle that gets the service receives the one provider that its service
// constructor SC builds, as the interface map that M makes of it.
//
// A standard exception while building or releasing the provider is reported
// with one line on standard output, naming the bundle that asked and M's
// type name, and then passed on unchanged.
template <typename SC, typename M>
class ServiceFactoryHelper : public us::ServiceFactory {
 public:
  ServiceFactoryHelper(us::BundleContext* context, SC constructor)
      : context(context), constructor(std::move(constructor)) {}
  ~ServiceFactoryHelper() override = default;

  us::InterfaceMapConstPtr GetService(us::Bundle* bundle,
                                      const us::ServiceRegistrationBase& registration) override {
    try {
      return std::shared_ptr<us::InterfaceMap>(M(constructor.construct(context)));
    } catch (const std::exception& error) {
      report("Error while constructing service for bundle: ", bundle, error);
      throw;
    }
  }

  void UngetService(us::Bundle* bundle, const us::ServiceRegistrationBase& registration,
                    const us::InterfaceMapConstPtr& service) override {
    try {
      constructor.destroy(context);
    } catch (const std::exception& error) {
      report("Error while destructing service for bundle: ", bundle, error);
      throw;
    }
  }

  // The constructor's current number of users.
  int users() const { return constructor.users(); }

 private:
  // One write of the whole line, so that lines of concurrent failures do not
  // interleave; std::endl flushes it.
  static void report(const char* what, us::Bundle* bundle, const std::exception& error) {
    std::cout << (what + bundle->GetName() + ", service: " + connector::detail::typeName<M>() +
                  ", error: " + error.what())
              << std::endl;
  }

  us::BundleContext* context;
  SC constructor;
};

}  // namespace connector::us_common
