// A mobile client against the pairing-key providers on hand-assembled
// routes, with stand-ins for the outside hops, the web server's threads
// included. The same session runs over the routes the host builds in
// host/test/wiring/host_wired_session_test.cpp.

#include "connector/configuration/configuration.h"
#include "connector/http/http_router.h"
#include "connector/pairing_key/pairing_key_http_route_provider.h"
#include "connector/pairing_key/v1/length_check_service_provider.h"
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"
#include "mobile_outside_hops.h"
#include "pairing_key_session_cases.h"

namespace connector::pairing_key::session_cases {
namespace {

// Supplies the MobileSession cases with a ready set of routes. It offers them a connector to send
// to, a key setter and the gate, while the configuration, the router and the other providers stay
// private.
class HandAssembledRoutes {
 public:
  // The pool comes from the caller and is passed on to the outside hops. addOutsideHops does not
  // register localhostFilter or httpNonce, which both chains name, so they are added here along
  // with the three pairing-key providers.
  explicit HandAssembledRoutes(const std::shared_ptr<stand_in::WorkerPool>& pool) {
    testing::addOutsideHops(*connector_, router_, pool);
    auto pass = std::make_shared<stand_in::HttpPassThroughProvider>();
    connector_->addServiceProvider("connector/http/localhostFilter", pass);
    connector_->addServiceProvider("connector/v1/httpNonce", pass);
    connector_->addServiceProvider("connector/v1/pairingKey", pairingKey_);
    connector_->addServiceProvider("connector/v1/pairingKey/lengthCheck", lengthCheck_);
    connector_->addServiceProvider("connector/v1/pairingKey/bayeux", gate_);
  }

  std::shared_ptr<Connector> connector() { return connector_; }
  // Writes to the configuration object that was handed to all three pairing-key providers, since
  // they exist before a key can be set.
  void setKey(const std::string& key) {
    configuration_->set("connector.pairingKey.key", std::string(key), "user");
  }
  BayeuxPairingKeyServiceProvider& gate() { return *gate_; }

 private:
  // configuration_ and router_ have to stay above the members whose initialisers use them, because
  // members are built in declaration order.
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
  // The pairing-key names in these chains must equal the addresses registered in the constructor,
  // letter for letter, for the providers above to be reached.
  PairingKeyHttpRouteProvider routes_{
      router_,
      Address("connector/http/localhostFilter", "connector/v1/httpNonce", "connector/http/session",
              "connector/v1/pairingKey", "connector/v1/http", "connector/v1/pairingKey/lengthCheck",
              "connector/v1/clientType", "connector/v1/container"),
      Address("connector/http/localhostFilter", "connector/v1/httpNonce", "connector/http/session",
              "connector/v1/pairingKey/bayeux", "connector/bayeux/webSocket",
              "connector/bayeux/service")};
};

// Runs the MobileSession suite with HandAssembledRoutes as its type. The first argument becomes a
// prefix of the test names and keeps them apart from other instantiations of the suite.
INSTANTIATE_TYPED_TEST_SUITE_P(HandAssembled, MobileSession, HandAssembledRoutes);

}  // namespace
}  // namespace connector::pairing_key::session_cases
