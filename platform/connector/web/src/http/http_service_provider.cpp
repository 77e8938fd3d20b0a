#include "connector/http/http_service_provider.h"

#include <stdexcept>

#include "connector/http/http_response.h"
#include "connector/http/http_router_service_provider.h"

namespace connector::http {

HttpRouterServiceProvider::HttpRouterServiceProvider(std::shared_ptr<HttpRouter> router)
    : router_(router),
      recorded_(
          "connector::http::HttpRouterServiceProvider", this,
          stand_in::recorder::recording() ? stand_in::recorder::describe(router) : std::string()) {
  if (!router_) throw std::invalid_argument("HttpRouterServiceProvider needs a router.");
}

Future<std::unique_ptr<Message>> HttpRouterServiceProvider::handle(
    std::unique_ptr<HttpRequest>&& request, Address&& address, std::shared_ptr<Context>&& context) {
  std::optional<Address> route = router_->findRoute(request->path);
  if (!route) return makeReadyHttpResponse(404, "Not found.");
  return context->handle(std::unique_ptr<Message>(std::move(request)), std::move(*route));
}

}  // namespace connector::http
