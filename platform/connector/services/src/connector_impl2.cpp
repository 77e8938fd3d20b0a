#include "connector/connector_impl2.h"

namespace connector {

ConnectorImpl2::ConnectorImpl2(const std::string& name)
    : Connector(name),
      recorded_("connector::ConnectorImpl2", this, stand_in::recorder::describe(name)) {}

ConnectorImpl2::~ConnectorImpl2() = default;

void ConnectorImpl2::addServiceProvider(const std::string& address,
                                        std::shared_ptr<ServiceProvider> provider) {
  // With recording off no failure can fire and nothing is written, so the
  // names of the armed call are not even built.
  if (!stand_in::recorder::recording()) {
    Connector::addServiceProvider(address, std::move(provider));
    return;
  }
  // Armed per address, so that a test can make any one add of a start fail.
  stand_in::recorder::throwIfCallFails("connector::ConnectorImpl2::addServiceProvider " + address);
  std::string identity = stand_in::recorder::describe(provider);
  Connector::addServiceProvider(address, std::move(provider));
  stand_in::recorder::line("add " + address + " " + identity);
}

bool ConnectorImpl2::removeServiceProvider(const std::string& address) {
  if (!stand_in::recorder::recording()) return Connector::removeServiceProvider(address);
  stand_in::recorder::throwIfCallFails("connector::ConnectorImpl2::removeServiceProvider");
  bool removed = Connector::removeServiceProvider(address);
  stand_in::recorder::line("remove " + address);
  return removed;
}

}  // namespace connector
