#include "connector/container/v1/container_service_provider.h"

#include <stdexcept>
#include <typeinfo>

#include "connector/detail/type_name.h"

namespace connector::container::v1 {

Future<std::unique_ptr<Message>> ContainerServiceProvider::deliver(
    std::unique_ptr<Message>&& message, Address&& address, std::shared_ptr<Context>&& context) {
  if (!running.load()) {
    return makeFailedFuture(std::runtime_error("Service exists but is not running."));
  }
  if (!message) return makeExceptionalFuture(std::invalid_argument("No message to deliver."));
  if (dynamic_cast<ContainerRequest*>(message.get()) != nullptr) {
    std::unique_ptr<ContainerRequest> request(static_cast<ContainerRequest*>(message.release()));
    return handle(std::move(request), std::move(address), std::move(context));
  }
  if (dynamic_cast<ContainerResponse*>(message.get()) != nullptr) {
    std::unique_ptr<ContainerResponse> response(static_cast<ContainerResponse*>(message.release()));
    return handle(std::move(response), std::move(address), std::move(context));
  }
  const Message& found = *message;
  return makeExceptionalFuture(std::invalid_argument(
      "Incorrect message type. Expected: " + detail::typeName(typeid(ContainerRequest)) + " or " +
      detail::typeName(typeid(ContainerResponse)) + " but found " +
      detail::typeName(typeid(found))));
}

Future<std::unique_ptr<Message>> ContainerServiceProvider::handle(
    std::unique_ptr<ContainerResponse>&& response, Address&& address,
    std::shared_ptr<Context>&& context) {
  return makeReadyFuture(std::unique_ptr<Message>(std::move(response)));
}

}  // namespace connector::container::v1
