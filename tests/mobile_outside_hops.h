#pragma once

// Stand-ins for the hops of the mobile clients' routes that other libraries
// provide: the HTTP router and session, the container stages with a
// dispatcher that sends "Echo" entries to an echo service, and the Bayeux
// websocket provider that echoes frames.

#include <memory>

#include "connector/connector.h"
#include "connector/container/v1/container_dispatcher.h"
#include "connector/http/http_router.h"
#include "connector/http/http_router_service_provider.h"
#include "connector/stand_in/mobile_route_hops.h"

namespace connector::pairing_key::testing {

inline void addOutsideHops(Connector& connector, const std::shared_ptr<http::HttpRouter>& router,
                           const std::shared_ptr<stand_in::WorkerPool>& pool) {
  auto dispatcher = std::make_shared<container::v1::ContainerDispatcherImpl>();
  dispatcher->registerMessageMapping("Echo", Address("test/echo"), 0);
  dispatcher->registerMessageFactory("Echo", [](const container::v1::ContainerEntry& entry) {
    return std::make_unique<stand_in::TextMessage>(entry.content);
  });
  connector.addServiceProvider("connector/http/router",
                               std::make_shared<http::HttpRouterServiceProvider>(router));
  connector.addServiceProvider("connector/http/session",
                               std::make_shared<stand_in::HttpPassThroughProvider>());
  connector.addServiceProvider("connector/v1/http",
                               std::make_shared<stand_in::ContainerHttpProvider>(pool));
  connector.addServiceProvider(
      "connector/v1/clientType",
      std::make_shared<stand_in::ContainerPassThroughProvider>("ClientType"));
  connector.addServiceProvider(
      "connector/v1/container",
      std::make_shared<container::v1::ContainerDispatcherServiceProvider>(dispatcher));
  connector.addServiceProvider("test/echo", std::make_shared<stand_in::EchoServiceProvider>());
  connector.addServiceProvider("connector/bayeux/webSocket",
                               std::make_shared<stand_in::EchoWebSocketProvider>());
}

}  // namespace connector::pairing_key::testing
