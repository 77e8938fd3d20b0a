#pragma once

// The route provider that keeps the mobile clients' two routes on the HTTP
// router for as long as it exists. Construction and destruction are its only
// operations, so it needs no lock.

#include <memory>

#include "connector/address.h"
#include "connector/http/http_route_provider.h"
#include "connector/http/http_router.h"
#include "connector/pairing_key/orbisan_export.h"

namespace connector::pairing_key {

// Publishes the two routes of mobile clients for as long as it exists:
// "/messageservice/json/pairingkey" (JSON messages) and
// "/messageservice/async/pairingkey" (the websocket channel). The hop chains
// behind them are the builder's choice.
class ORBISAN_API PairingKeyHttpRouteProvider : public http::HttpRouteProvider {
 public:
  // Adds the JSON route, then the websocket route; an exception of the router
  // passes out. The router must not be empty.
  PairingKeyHttpRouteProvider(std::shared_ptr<http::HttpRouter> router, Address jsonChain,
                              Address webSocketChain);
  // Removes both paths, whatever another provider may have put there since;
  // a failing removal is swallowed.
  ~PairingKeyHttpRouteProvider() override;

 private:
  std::shared_ptr<http::HttpRouter> router_;
  Address jsonChain_;
  Address webSocketChain_;
};

}  // namespace connector::pairing_key
