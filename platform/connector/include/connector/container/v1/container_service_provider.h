#pragma once

#include <memory>

#include "connector/container/v1/container_request.h"
#include "connector/service_provider.h"

namespace connector::container::v1 {

// Base of the stages of a container request's hop chain. deliver() refuses
// while not running ("Service exists but is not running.") and fails any
// message that is neither a ContainerRequest nor a ContainerResponse with
// std::invalid_argument, leaving it with the caller.
class ContainerServiceProvider : public ServiceProvider {
 public:
  ~ContainerServiceProvider() override = default;

  Future<std::unique_ptr<Message>> deliver(std::unique_ptr<Message>&& message, Address&& address,
                                           std::shared_ptr<Context>&& context) override;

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
