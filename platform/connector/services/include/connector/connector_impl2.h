#pragma once

#include <memory>
#include <set>
#include <string>

#include "connector/connector.h"
#include "connector/detail/visibility.h"
#include "connector/stand_in/recorder.h"

namespace connector {

// The connector implementation the host builds: the working Connector, with
// each add and removal of a provider also recorded ("add <address>
// <provider>", "remove <address>"), and its construction and release.
class CONNECTOR_VISIBLE ConnectorImpl2 : public Connector,
                                         public std::enable_shared_from_this<ConnectorImpl2> {
 public:
  explicit ConnectorImpl2(const std::string& name);
  ~ConnectorImpl2() override;

  void addServiceProvider(const std::string& address,
                          std::shared_ptr<ServiceProvider> provider) override;
  bool removeServiceProvider(const std::string& address) override;

 private:
  stand_in::RecordedObject recorded_;
};

}  // namespace connector
