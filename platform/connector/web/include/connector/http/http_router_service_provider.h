#pragma once

#include <memory>

#include "connector/http/http_router.h"
#include "connector/http/http_service_provider.h"
#include "connector/stand_in/recorder.h"

namespace connector::http {

// The entry of the web side: looks the request path up in the router and
// sends the request along the route's chain. A path without a route is
// answered with 404 "Not found.".
class HttpRouterServiceProvider final : public HttpServiceProvider {
 public:
  explicit HttpRouterServiceProvider(std::shared_ptr<HttpRouter> router);

  Future<std::unique_ptr<Message>> handle(std::unique_ptr<HttpRequest>&& request, Address&& address,
                                          std::shared_ptr<Context>&& context) override;

  const std::shared_ptr<HttpRouter>& router() const { return router_; }

 private:
  std::shared_ptr<HttpRouter> router_;
  // Last, so that its release is written before the router is let go of, as
  // for every recorded class.
  stand_in::RecordedObject recorded_;
};

}  // namespace connector::http
