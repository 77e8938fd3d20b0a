#pragma once

#include <memory>

#include "connector/detail/visibility.h"
#include "connector/http/http_request.h"
#include "connector/service_provider_api.h"

namespace connector::http {

// Base of providers that handle HTTP requests, reached through typed
// delivery: an HttpRequest goes to handle(), anything else is refused.
class CONNECTOR_VISIBLE HttpServiceProvider : public ServiceProviderAPI<HttpServiceProvider> {
 public:
  ~HttpServiceProvider() override = default;

  virtual Future<std::unique_ptr<Message>> handle(std::unique_ptr<HttpRequest>&& request,
                                                  Address&& address,
                                                  std::shared_ptr<Context>&& context) = 0;

 protected:
  HttpServiceProvider() = default;
};

}  // namespace connector::http
