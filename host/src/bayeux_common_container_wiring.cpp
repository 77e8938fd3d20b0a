// Group routines: the Bayeux messaging server and its entries, the echo and
// logging providers with the command providers, and the container
// dispatcher with its HTTP entry and route.

#include <iostream>

#include "connector/container/v1/container_dispatcher.h"

#include "wiring.h"

namespace quillmere {

void createBayeuxServices() {
  using connector::Address;
  auto& s = objectSlots;
  build(s.bayeuxServerImpl);
  build(s.bayeuxHttpServiceProvider,
        Address("connector/bayeux/longPoll", "connector/bayeux/service"),
        Address("connector/bayeux/webSocket", "connector/bayeux/service"), Address());
  build(s.bayeuxLongPollServiceProvider);
  build(s.bayeuxWebSocketServiceProvider);
  build(s.bayeuxServiceProviderImpl, s.bayeuxServerImpl);

  addProvider("connector/bayeux/http", s.bayeuxHttpServiceProvider);
  addProvider("connector/bayeux/longPoll", s.bayeuxLongPollServiceProvider);
  addProvider("connector/bayeux/webSocket", s.bayeuxWebSocketServiceProvider);
  addProvider("connector/bayeux/service", s.bayeuxServiceProviderImpl);
}

void createCommonServices() {
  auto& s = objectSlots;
  build(s.connectorCommandProvider, s.connectorImpl2, s.administrationImpl);
  build(s.echoServiceProvider);
  build(s.loggingCommandProvider, s.administrationImpl);
  build(s.loggingServiceProvider, s.configurationImpl, std::string("connector.common_services"),
        std::cout);

  // Without the "connector/" prefix, so both sort after every other address.
  addProvider("echo", s.echoServiceProvider);
  addProvider("log", s.loggingServiceProvider);
}

void createContainerServices() {
  auto& s = objectSlots;
  build(s.containerDispatcherImpl);
  build(s.containerDispatcherServiceProviderImpl, s.containerDispatcherImpl);
  build(s.containerHttpServiceProvider, s.jsonSerializerImpl);
  build(s.containerJsonSerialization, s.jsonSerializerImpl);
  // "connector/v1/httpNonce" (security) and "connector/v1/clientType"
  // (information) are added by later groups.
  build(s.containerHttpRouteProvider, s.httpRouterImpl,
        connector::Address("connector/http/localhostFilter", "connector/http/session",
                           "connector/v1/httpNonce", "connector/v1/http", "connector/v1/clientType",
                           "connector/v1/container"));

  addProvider("connector/v1/http", s.containerHttpServiceProvider);
  addProvider("connector/v1/container", s.containerDispatcherServiceProviderImpl);
}

}  // namespace quillmere
