// Group routines: the login client, the environment's REST interface, and
// security (nonces, the compute resource, user login).

#include <string>
#include <utility>

#include "endpoint_settings.h"
#include "wiring.h"

namespace quillmere {
namespace {

constexpr std::uint32_t kRefusalLogLevel = 2;

std::string loginEndpoint(const EndpointSetting& setting) {
  EndpointValue endpoint = readEndpoint(setting);
  if (endpoint.refusal) hostLogger.log(kRefusalLogLevel, *endpoint.refusal);
  return endpoint.address;
}

}  // namespace

void createLoginServices() {
  auto& s = objectSlots;
  build(s.loginServiceClient, s.connectorImpl2,
        connector::Address("connector/login", "connector/http/client"), std::string("en"),
        std::string("embeddedConnector"));
  // Read one after the other, so that their refusals are logged in this order
  // (the arguments of one call may be evaluated in any order).
  std::string first = loginEndpoint(kLoginEndpoint);
  std::string second = loginEndpoint(kLoginSecondEndpoint);
  build(s.loginServiceProviderClient, std::move(first), std::move(second));

  addProvider("connector/login", s.loginServiceProviderClient);
}

// Needs the router from createHttpServices. Both chains put the local host filter and the nonce
// check ahead of the provider that does the work.
void createRestServices() {
  using connector::Address;
  auto& s = objectSlots;
  build(s.restOstrelServiceProvider, virtualMachine, std::string("/ostrel"), false);
  build(s.ostrelEngineServiceProvider, s.configurationImpl, virtualMachine, std::string("ostrel"),
        false);
  // The nonce check "connector/v1/httpNonce" is added by the security group,
  // right after this one.
  build(s.restOstrelHttpRouteProvider, s.httpRouterImpl,
        Address("connector/http/localhostFilter", "connector/v1/httpNonce",
                "connector/v1/restOstrel"),
        Address("connector/http/localhostFilter", "connector/v1/httpNonce",
                "connector/v1/ostrelEngine"));

  addProvider("connector/v1/restOstrel", s.restOstrelServiceProvider);
  addProvider("connector/v1/ostrelEngine", s.ostrelEngineServiceProvider);
}

// Builds the nonce service first, then the generator helper on top of it, then the providers that
// take one or both. They share one nonce service, so that a nonce issued through the helper is
// known to the check.
void createSecurityServices() {
  using connector::Address;
  auto& s = objectSlots;
  build(s.nonceServiceImpl);
  build(s.nonceGeneratorHelperImpl, s.nonceServiceImpl);
  build(s.computeServiceProviderImpl, s.configurationImpl);
  build(s.nonceGeneratorHttpServiceProvider, s.nonceGeneratorHelperImpl, s.configurationImpl);
  build(s.nonceServiceProviderImpl, s.nonceServiceImpl, s.nonceGeneratorHelperImpl);
  build(s.httpNonceServiceProvider, s.nonceServiceImpl, s.configurationImpl);
  // Takes the login client from createLoginServices and the virtual-machine handle.
  build(s.securityServiceProviderImpl, s.configurationImpl, s.loginServiceClient, virtualMachine);
  build(s.computeJsonSerialization, s.jsonSerializerImpl);
  build(s.nonceJsonSerialization, s.jsonSerializerImpl);
  build(s.securityJsonSerialization, s.jsonSerializerImpl);
  // Unlike the REST routes, this chain has no nonce stage; it leads from the local host filter
  // straight to the generator.
  build(s.nonceGeneratorHttpRouteProvider, s.httpRouterImpl,
        Address("connector/http/localhostFilter", "connector/v1/nonceGenerator"));
  // "connector/v1/worker" is added by the worker group, last of the start.
  build(s.securityMessageMapProvider, s.containerDispatcherImpl, Address("connector/v1/security"),
        Address("connector/v1/security", "connector/v1/worker"),
        Address("connector/v1/compute", "connector/v1/worker"));

  addProvider("connector/v1/nonceGenerator", s.nonceGeneratorHttpServiceProvider);
  // Fills the address that the chains of the HTTP, file upload and REST groups already name.
  addProvider("connector/v1/httpNonce", s.httpNonceServiceProvider);
  addProvider("connector/v1/nonce", s.nonceServiceProviderImpl);
  addProvider("connector/v1/security", s.securityServiceProviderImpl);
  addProvider("connector/v1/compute", s.computeServiceProviderImpl);
}

}  // namespace quillmere
