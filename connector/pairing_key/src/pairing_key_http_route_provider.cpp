/*
 * Binds the JSON and WebSocket pairing-key paths to their handler chains while the provider object
 * lives.
 */
#include "connector/pairing_key/pairing_key_http_route_provider.h"

#include <utility>

namespace connector::pairing_key {
namespace {

const char* const kJsonRoute = "/messageservice/json/pairingkey";
const char* const kWebSocketRoute = "/messageservice/async/pairingkey";

// Failures are swallowed because the callers are a destructor and a handler that still has to
// rethrow the original exception.
void removeQuietly(http::HttpRouter& router, const char* path) noexcept {
  try {
    router.removeRoute(path);
  } catch (...) {
  }
}

}  // namespace

PairingKeyHttpRouteProvider::PairingKeyHttpRouteProvider(std::shared_ptr<http::HttpRouter> router,
                                                         Address jsonChain, Address webSocketChain)
    : router_(std::move(router)),
      jsonChain_(std::move(jsonChain)),
      webSocketChain_(std::move(webSocketChain)) {
  // The routes go in one after the other, so a failure of the second has to undo the first.
  router_->addRoute(kJsonRoute, jsonChain_);
  try {
    router_->addRoute(kWebSocketRoute, webSocketChain_);
  } catch (...) {
    // No destructor will run, so no route may outlive this failed construction.
    removeQuietly(*router_, kJsonRoute);
    throw;
  }
}

PairingKeyHttpRouteProvider::~PairingKeyHttpRouteProvider() {
  removeQuietly(*router_, kJsonRoute);
  removeQuietly(*router_, kWebSocketRoute);
}

}  // namespace connector::pairing_key
