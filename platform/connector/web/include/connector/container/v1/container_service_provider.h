#pragma once

#include <memory>

#include "connector/container/v1/container_request.h"
#include "connector/detail/visibility.h"
#include "connector/service_provider_api.h"

namespace connector::container::v1 {

// Base of the stages of a container request's hop chain, reached through
// typed delivery: a ContainerRequest or ContainerResponse goes to its
// handle(), anything else is refused.
class CONNECTOR_VISIBLE ContainerServiceProvider
    : public ServiceProviderAPI<ContainerServiceProvider> {
 public:
  ~ContainerServiceProvider() override = default;

  // By default a response passes back unchanged.
  virtual Future<std::unique_ptr<Message>> handle(std::unique_ptr<ContainerResponse>&& response,
                                                  Address&& address,
                                                  std::shared_ptr<Context>&& context);
  virtual Future<std::unique_ptr<Message>> handle(std::unique_ptr<ContainerRequest>&& request,
                                                  Address&& address,
                                                  std::shared_ptr<Context>&& context) = 0;

 protected:
  ContainerServiceProvider() = default;
};

}  // namespace connector::container::v1
