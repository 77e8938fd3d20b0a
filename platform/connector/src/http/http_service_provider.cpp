#include "connector/http/http_service_provider.h"

#include <stdexcept>
#include <typeinfo>

#include "connector/detail/type_name.h"
#include "connector/http/http_response.h"
#include "connector/http/http_router_service_provider.h"

namespace connector::http {

Future<std::unique_ptr<Message>> HttpServiceProvider::deliver(std::unique_ptr<Message>&& message,
                                                              Address&& address,
                                                              std::shared_ptr<Context>&& context) {
  if (!running.load()) {
    return makeFailedFuture(std::runtime_error("Service exists but is not running."));
  }
  if (!message) {
    return makeExceptionalFuture(std::invalid_argument("No message to deliver."));
  }
  if (dynamic_cast<HttpRequest*>(message.get()) == nullptr) {
    const Message& found = *message;
    return makeExceptionalFuture(std::invalid_argument(
        "Incorrect message type. Expected: " + detail::typeName(typeid(HttpRequest)) +
        " but found " + detail::typeName(typeid(found))));
  }
  std::unique_ptr<HttpRequest> request(static_cast<HttpRequest*>(message.release()));
  return handle(std::move(request), std::move(address), std::move(context));
}

HttpRouterServiceProvider::HttpRouterServiceProvider(std::shared_ptr<HttpRouter> router)
    : router_(router),
      recorded_(
          "connector::http::HttpRouterServiceProvider", this,
          stand_in::recorder::recording() ? stand_in::recorder::describe(router) : std::string()) {
  if (!router_) throw std::invalid_argument("HttpRouterServiceProvider needs a router.");
}

// Request and context must not be null. The address argument is not read: the router alone decides
// where the request goes.
Future<std::unique_ptr<Message>> HttpRouterServiceProvider::handle(
    std::unique_ptr<HttpRequest>&& request, Address&& address, std::shared_ptr<Context>&& context) {
  std::optional<Address> route = router_->findRoute(request->path);
  if (!route) return makeReadyHttpResponse(404, "Not found.");
  return context->handle(std::move(request), std::move(*route));
}

}  // namespace connector::http
