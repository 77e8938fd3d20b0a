/*
 * Passes the given response straight on as the reply, in a future that is already complete;
 * address and context go unused.
 */
#include "connector/container/v1/container_service_provider.h"

namespace connector::container::v1 {

Future<std::unique_ptr<Message>> ContainerServiceProvider::handle(
    std::unique_ptr<ContainerResponse>&& response, Address&& address,
    std::shared_ptr<Context>&& context) {
  return makeReadyFuture(std::unique_ptr<Message>(std::move(response)));
}

}  // namespace connector::container::v1
