#pragma once

#include <memory>

#include "connector/http/http_request.h"
#include "connector/service_provider.h"

namespace connector::http {

// Base of providers that handle HTTP requests. deliver() refuses while the
// provider is not running ("Service exists but is not running.") and fails
// any message that is not an HttpRequest with std::invalid_argument; both
// leave the message with the caller. Everything else goes to handle().
class HttpServiceProvider : public ServiceProvider {
 public:
  ~HttpServiceProvider() override = default;

  Future<std::unique_ptr<Message>> deliver(std::unique_ptr<Message>&& message, Address&& address,
                                           std::shared_ptr<Context>&& context) override;

  virtual Future<std::unique_ptr<Message>> handle(std::unique_ptr<HttpRequest>&& request,
                                                  Address&& address,
                                                  std::shared_ptr<Context>&& context) = 0;

 protected:
  HttpServiceProvider() = default;
};

}  // namespace connector::http
