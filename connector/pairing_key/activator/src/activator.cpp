/*
 * Keeps four watchers, one for each service factory of the bundle, and lets their lifetimes decide
 * what can be registered. Start appends them to the list, Stop and the destructor empty it from
 * the front, and in between the watchers react to services coming and going without further calls
 * here. Start does not clear the list, so a repeated Start needs a Stop before it, or two sets of
 * watchers would exist.
 */
#include "connector/pairing_key/activator.h"

#include "connector/address.h"
#include "connector/http/http_route_provider.h"
#include "connector/http/http_router.h"
#include "connector/pairing_key/bayeux_pairing_key_service_provider.h"
#include "connector/pairing_key/pairing_key_http_route_provider.h"
#include "connector/pairing_key/v1/length_check_service_provider.h"
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"
#include "connector/us_common/interface_ids.h"
#include "connector/us_common/make_service_watcher.h"

namespace connector::pairing_key {

namespace {

// The bundle's routes start at the HTTP session: the host's localhost filter
// and nonce check are not on them.
Address jsonChain() {
  return Address("connector/http/session", "connector/v1/pairingKey", "connector/v1/http",
                 "connector/v1/pairingKey/lengthCheck", "connector/v1/clientType",
                 "connector/v1/container");
}

Address asyncChain() {
  return Address("connector/http/session", "connector/v1/pairingKey/bayeux",
                 "connector/bayeux/webSocket", "connector/bayeux/service");
}

}  // namespace

namespace {

// Front to back, so registrations are withdrawn in the order they were made.
void destroyInOrder(std::list<std::shared_ptr<us_common::Watcher>>& watchers) {
  while (!watchers.empty()) watchers.pop_front();
}

}  // namespace

Activator::~Activator() { destroyInOrder(watchers); }

void Activator::Start(us::BundleContext* context) {
  using us_common::makeConnectorServiceWatcher;
  // The first string is the address under which the connector finds the provider, the second the
  // classifier of the registration; here they are equal.
  watchers.push_back(makeConnectorServiceWatcher<v1::PairingKeyHttpServiceProvider>(
      context, "connector/v1/pairingKey", "connector/v1/pairingKey"));
  watchers.push_back(makeConnectorServiceWatcher<v1::LengthCheckServiceProvider>(
      context, "connector/v1/pairingKey/lengthCheck", "connector/v1/pairingKey/lengthCheck"));
  watchers.push_back(makeConnectorServiceWatcher<BayeuxPairingKeyServiceProvider>(
      context, "connector/v1/pairingKey/bayeux", "connector/v1/pairingKey/bayeux"));
  // Both chains have the type Address, so swapping them would still compile but put each on the
  // other's path: JSON first, then async.
  watchers.push_back(
      us_common::makeServiceWatcher<PairingKeyHttpRouteProvider, http::HttpRouteProvider>(
          context, "connector/v1/pairingKey", us_common::Dependency<http::HttpRouter>(),
          us_common::Value<Address>(jsonChain()), us_common::Value<Address>(asyncChain()),
          us_common::NoOpLifecycle<PairingKeyHttpRouteProvider>()));
}

void Activator::Stop(us::BundleContext*) { destroyInOrder(watchers); }

}  // namespace connector::pairing_key
