// A mobile client against the pairing-key providers on hand-assembled
// routes, with stand-ins for the outside hops, the web server's threads
// included. The same session runs over the routes the host builds in
// host/test/wiring/host_wired_session_test.cpp.

#include "connector/configuration/configuration.h"
#include "connector/container/v1/container_dispatcher.h"
#include "connector/http/http_router.h"
#include "connector/http/http_router_service_provider.h"
#include "connector/pairing_key/pairing_key_http_route_provider.h"
#include "connector/pairing_key/v1/length_check_service_provider.h"
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"
#include "pairing_key_session_cases.h"

namespace connector::pairing_key::session_cases {
namespace {

class HandAssembledRoutes {
 public:
  HandAssembledRoutes() {
    auto pass = std::make_shared<stand_in::HttpPassThroughProvider>();
    auto dispatcher = std::make_shared<container::v1::ContainerDispatcherImpl>();
    dispatcher->registerMessageMapping("Echo", Address("test/echo"), 0);
    dispatcher->registerMessageFactory("Echo", [](const container::v1::ContainerEntry& entry) {
      return std::make_unique<stand_in::TextMessage>(entry.content);
    });
    connector_->addServiceProvider("connector/http/router",
                                   std::make_shared<http::HttpRouterServiceProvider>(router_));
    connector_->addServiceProvider("connector/http/localhostFilter", pass);
    connector_->addServiceProvider("connector/v1/httpNonce", pass);
    connector_->addServiceProvider("connector/http/session", pass);
    connector_->addServiceProvider("connector/v1/http",
                                   std::make_shared<stand_in::ContainerHttpProvider>(pool_));
    connector_->addServiceProvider(
        "connector/v1/clientType",
        std::make_shared<stand_in::ContainerPassThroughProvider>("ClientType"));
    connector_->addServiceProvider(
        "connector/v1/container",
        std::make_shared<container::v1::ContainerDispatcherServiceProvider>(dispatcher));
    connector_->addServiceProvider("test/echo", std::make_shared<stand_in::EchoServiceProvider>());
    connector_->addServiceProvider("connector/bayeux/webSocket",
                                   std::make_shared<stand_in::EchoWebSocketProvider>());
    connector_->addServiceProvider("connector/v1/pairingKey", pairingKey_);
    connector_->addServiceProvider("connector/v1/pairingKey/lengthCheck", lengthCheck_);
    connector_->addServiceProvider("connector/v1/pairingKey/bayeux", gate_);
  }

  std::shared_ptr<Connector> connector() { return connector_; }
  void setKey(const std::string& key) {
    configuration_->set("connector.pairingKey.key", std::string(key), "user");
  }
  BayeuxPairingKeyServiceProvider& gate() { return *gate_; }

 private:
  std::shared_ptr<stand_in::WorkerPool> pool_ = std::make_shared<stand_in::WorkerPool>(4);
  std::shared_ptr<configuration::ConfigurationImpl> configuration_ =
      std::make_shared<configuration::ConfigurationImpl>();
  std::shared_ptr<Connector> connector_ = std::make_shared<Connector>("default");
  std::shared_ptr<http::HttpRouterImpl> router_ = std::make_shared<http::HttpRouterImpl>();
  std::shared_ptr<v1::PairingKeyHttpServiceProvider> pairingKey_ =
      std::make_shared<v1::PairingKeyHttpServiceProvider>(configuration_);
  std::shared_ptr<v1::LengthCheckServiceProvider> lengthCheck_ =
      std::make_shared<v1::LengthCheckServiceProvider>(configuration_);
  std::shared_ptr<BayeuxPairingKeyServiceProvider> gate_ =
      std::make_shared<BayeuxPairingKeyServiceProvider>(configuration_);
  PairingKeyHttpRouteProvider routes_{
      router_,
      Address("connector/http/localhostFilter", "connector/v1/httpNonce", "connector/http/session",
              "connector/v1/pairingKey", "connector/v1/http", "connector/v1/pairingKey/lengthCheck",
              "connector/v1/clientType", "connector/v1/container"),
      Address("connector/http/localhostFilter", "connector/v1/httpNonce", "connector/http/session",
              "connector/v1/pairingKey/bayeux", "connector/bayeux/webSocket",
              "connector/bayeux/service")};
};

INSTANTIATE_TYPED_TEST_SUITE_P(HandAssembled, MobileSession, HandAssembledRoutes);

}  // namespace
}  // namespace connector::pairing_key::session_cases
