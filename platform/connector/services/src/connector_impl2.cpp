#include "connector/connector_impl2.h"

namespace connector {

ConnectorImpl2::ConnectorImpl2(const std::string& name)
    : Connector(name),
      recorded_("connector::ConnectorImpl2", this, stand_in::recorder::describe(name)) {}

ConnectorImpl2::~ConnectorImpl2() = default;

void ConnectorImpl2::addServiceProvider(const std::string& address,
                                        std::shared_ptr<ServiceProvider> provider) {
  std::string identity = stand_in::recorder::describe(provider);
  Connector::addServiceProvider(address, std::move(provider));
  stand_in::recorder::line("add " + address + " " + identity);
}

bool ConnectorImpl2::removeServiceProvider(const std::string& address) {
  bool removed = Connector::removeServiceProvider(address);
  stand_in::recorder::line("remove " + address);
  return removed;
}

}  // namespace connector
