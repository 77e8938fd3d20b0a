// Group routines: the pairing-key providers and routes that guard mobile
// clients, the session provider, and the worker.

#include "connector/pairing_key/bayeux_pairing_key_service_provider.h"
#include "connector/pairing_key/pairing_key_http_route_provider.h"
#include "connector/pairing_key/v1/length_check_service_provider.h"
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"
#include "wiring.h"

namespace quillmere {

void createPairingKeyServices() {
  using connector::Address;
  auto& s = objectSlots;
  build(s.pairingKeyHttpServiceProvider, s.configurationImpl);
  build(s.lengthCheckServiceProvider, s.configurationImpl);
  build(s.bayeuxPairingKeyServiceProvider, s.configurationImpl);
  // JSON messages on "/messageservice/json/pairingkey", the websocket on
  // "/messageservice/async/pairingkey"; the nonce check is added later, by
  // the security group.
  build(
      s.pairingKeyHttpRouteProvider, s.httpRouterImpl,
      Address("connector/http/localhostFilter", "connector/v1/httpNonce", "connector/http/session",
              "connector/v1/pairingKey", "connector/v1/http", "connector/v1/pairingKey/lengthCheck",
              "connector/v1/clientType", "connector/v1/container"),
      Address("connector/http/localhostFilter", "connector/v1/httpNonce", "connector/http/session",
              "connector/v1/pairingKey/bayeux", "connector/bayeux/webSocket",
              "connector/bayeux/service"));

  addProvider("connector/v1/pairingKey", s.pairingKeyHttpServiceProvider);
  addProvider("connector/v1/pairingKey/lengthCheck", s.lengthCheckServiceProvider);
  addProvider("connector/v1/pairingKey/bayeux", s.bayeuxPairingKeyServiceProvider);
}

void createSessionServices() {
  auto& s = objectSlots;
  build(s.sessionServiceProviderImpl, s.fileServiceImpl, s.configurationImpl, virtualMachine);
  build(s.sessionJsonSerialization, s.jsonSerializerImpl);
  build(s.sessionMessageMapProvider, s.containerDispatcherImpl,
        connector::Address("connector/v1/session"));

  addProvider("connector/v1/session", s.sessionServiceProviderImpl);
}

void createWorkerServices() {
  auto& s = objectSlots;
  build(s.dynamicFilesServiceImpl, virtualMachine);
  build(s.workerServiceImpl, s.shadowServiceImpl, s.pvxSessionClient, virtualMachine);
  build(s.workerServiceProviderImpl, s.workerServiceImpl, s.pathManagerImpl,
        s.dynamicFilesServiceImpl);
  build(s.workerJsonSerialization, s.jsonSerializerImpl);
  build(s.workerMessageMapProvider, s.containerDispatcherImpl,
        connector::Address("connector/v1/worker"));

  // The last provider of the start; the security message map names it.
  addProvider("connector/v1/worker", s.workerServiceProviderImpl);
}

}  // namespace quillmere
