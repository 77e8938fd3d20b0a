#pragma once

// The lifecycle that adds a connector service provider to the connector once
// it is built and removes it before it is dropped. Not synchronised of its
// own: its service constructor calls it under the constructor's lock. A
// missing connector, or a failure of the connector, passes out as thrown.

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "connector/connector.h"
#include "connector/service_provider.h"
#include "connector/us_common/dependency.h"

namespace connector {

// Adds a provider to the connector service under `name` once it is built and
// removes it before it is dropped. The connector is looked up at the first
// onCreate and kept until onDestroy.
class ConnectorLifecycle {
 public:
  explicit ConnectorLifecycle(std::string name) : name(std::move(name)) {}

  // Throws "Expected service to exist but it doesn't: class
  // connector::Connector" when no connector is registered.
  template <typename T>
  void onCreate(us::BundleContext* context, const std::shared_ptr<T>& provider) {
    if (!connector) connector = connectorDependency.get(context);
    if (!connector) throw std::runtime_error("Connector pointer was null!");
    connector->addServiceProvider(name, std::static_pointer_cast<ServiceProvider>(provider));
  }

  // Forgets the connector even when its removal fails, then passes the
  // failure on.
  template <typename T>
  void onDestroy(us::BundleContext* context, const std::shared_ptr<T>&) {
    if (!connector) throw std::runtime_error("Connector pointer was null!");
    std::exception_ptr failure;
    try {
      connector->removeServiceProvider(name);
    } catch (...) {
      failure = std::current_exception();
    }
    connectorDependency.release(context);
    connector = nullptr;
    if (failure) std::rethrow_exception(failure);
  }

  const std::string& getName() const { return name; }

 private:
  std::string name;
  us_common::Dependency<Connector> connectorDependency;
  std::shared_ptr<Connector> connector;
};

}  // namespace connector
