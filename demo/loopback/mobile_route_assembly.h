#pragma once

// The mobile clients' routes assembled by hand on the connector stand-in, as
// the host's pairing-key wiring lays them out, with stand-ins for the outside
// hops, ready to be served by the web server. One more route,
// "/messageservice/json/plain", runs the same JSON chain without the
// pairing-key provider, as the yardstick of what that hop costs.

#include <memory>
#include <string>

#include "connector/configuration/configuration.h"
#include "connector/connector.h"
#include "connector/container/v1/container_dispatcher.h"
#include "connector/http/http_router.h"
#include "connector/http/http_router_service_provider.h"
#include "connector/pairing_key/bayeux_pairing_key_service_provider.h"
#include "connector/pairing_key/pairing_key_cipher.h"
#include "connector/pairing_key/pairing_key_http_route_provider.h"
#include "connector/pairing_key/v1/length_check_service_provider.h"
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"
#include "connector/stand_in/mobile_route_hops.h"
#include "mobile_messages.h"

namespace connector::loopback {

inline constexpr const char* kJsonRoute = "/messageservice/json/pairingkey";
inline constexpr const char* kAsyncRoute = "/messageservice/async/pairingkey";
inline constexpr const char* kPlainRoute = "/messageservice/json/plain";

struct MobileRoutes {
  explicit MobileRoutes(std::size_t containerThreads = 4,
                        stand_in::ContainerStageSettings stage = {})
      : pool(std::make_shared<stand_in::WorkerPool>(containerThreads)) {
    auto pass = std::make_shared<stand_in::HttpPassThroughProvider>();
    auto dispatcher = std::make_shared<container::v1::ContainerDispatcherImpl>();
    dispatcher->registerMessageMapping("Echo", Address("test/echo"), 0);
    dispatcher->registerMessageFactory("Echo", [](const container::v1::ContainerEntry& entry) {
      return std::make_unique<stand_in::TextMessage>(entry.content);
    });
    add("connector/http/router", std::make_shared<http::HttpRouterServiceProvider>(router));
    add("connector/http/localhostFilter", pass);
    add("connector/v1/httpNonce", pass);
    add("connector/http/session", pass);
    add("connector/v1/http", std::make_shared<stand_in::ContainerHttpProvider>(pool, stage));
    add("connector/v1/clientType",
        std::make_shared<stand_in::ContainerPassThroughProvider>("ClientType"));
    add("connector/v1/container",
        std::make_shared<container::v1::ContainerDispatcherServiceProvider>(dispatcher));
    add("test/echo", std::make_shared<stand_in::EchoServiceProvider>());
    add("connector/bayeux/webSocket", std::make_shared<stand_in::EchoWebSocketProvider>());
    add("connector/v1/pairingKey", pairingKey);
    add("connector/v1/pairingKey/lengthCheck", lengthCheck);
    add("connector/v1/pairingKey/bayeux", gate);
    router->addRoute(kPlainRoute,
                     Address("connector/http/localhostFilter", "connector/v1/httpNonce",
                             "connector/http/session", "connector/v1/http",
                             "connector/v1/pairingKey/lengthCheck", "connector/v1/clientType",
                             "connector/v1/container"));
  }

  void add(const std::string& address, std::shared_ptr<ServiceProvider> provider) {
    connector->addServiceProvider(address, std::move(provider));
  }

  void setKey(const std::string& key) {
    configuration->set("connector.pairingKey.key", std::string(key), "user");
  }

  std::shared_ptr<stand_in::WorkerPool> pool;
  std::shared_ptr<configuration::ConfigurationImpl> configuration =
      std::make_shared<configuration::ConfigurationImpl>();
  std::shared_ptr<Connector> connector = std::make_shared<Connector>("default");
  std::shared_ptr<http::HttpRouterImpl> router = std::make_shared<http::HttpRouterImpl>();
  std::shared_ptr<pairing_key::v1::PairingKeyHttpServiceProvider> pairingKey =
      std::make_shared<pairing_key::v1::PairingKeyHttpServiceProvider>(configuration);
  std::shared_ptr<pairing_key::v1::LengthCheckServiceProvider> lengthCheck =
      std::make_shared<pairing_key::v1::LengthCheckServiceProvider>(configuration);
  std::shared_ptr<pairing_key::BayeuxPairingKeyServiceProvider> gate =
      std::make_shared<pairing_key::BayeuxPairingKeyServiceProvider>(configuration);
  pairing_key::PairingKeyHttpRouteProvider routes{
      router,
      Address("connector/http/localhostFilter", "connector/v1/httpNonce", "connector/http/session",
              "connector/v1/pairingKey", "connector/v1/http", "connector/v1/pairingKey/lengthCheck",
              "connector/v1/clientType", "connector/v1/container"),
      Address("connector/http/localhostFilter", "connector/v1/httpNonce", "connector/http/session",
              "connector/v1/pairingKey/bayeux", "connector/bayeux/webSocket",
              "connector/bayeux/service")};
};

}  // namespace connector::loopback
