#pragma once

// ServiceProviderAPI<P>, the base of every area's provider: it routes an
// untyped message to P's handler for the message's type. deliver takes no lock
// and may run on many threads at once; refusals are failed futures, while
// exceptions of a handler pass through.

#include <memory>
#include <stdexcept>
#include <string>

#include "connector/detail/type_name.h"
#include "connector/detail/visibility.h"
#include "connector/service_message.h"
#include "connector/service_provider.h"

namespace connector {

// Base of the provider class P of a service area (P derives from
// ServiceProviderAPI<P>). P declares one pure handle(std::unique_ptr<M>&&,
// Address&&, std::shared_ptr<Context>&&) per request M; deliver routes an
// untyped message to the handler for its type.
//
// A provider must be owned by a std::shared_ptr while messages are delivered
// to it: deliver hands the message a shared pointer to it, taken from
// shared_from_this.
template <class P>
class CONNECTOR_VISIBLE ServiceProviderAPI : public ServiceProvider {
 public:
  ~ServiceProviderAPI() override;

  // Checks, in this order, that the provider is running (else a failed
  // future with std::runtime_error "Service exists but is not running.") and
  // that the message is a ServiceMessage<P> (else std::invalid_argument
  // "Incorrect message type. Expected: <type> but found <type>"), then lets
  // the message call P's handler for its type. A refused message, and the
  // address and context, stay with the caller. Exceptions of the handler
  // pass through. An empty message pointer throws std::bad_typeid.
  Future<std::unique_ptr<Message>> deliver(std::unique_ptr<Message>&& message, Address&& address,
                                           std::shared_ptr<Context>&& context) override;

 protected:
  ServiceProviderAPI();
};

template <class P>
ServiceProviderAPI<P>::ServiceProviderAPI() = default;

template <class P>
ServiceProviderAPI<P>::~ServiceProviderAPI() = default;

template <class P>
Future<std::unique_ptr<Message>> ServiceProviderAPI<P>::deliver(
    std::unique_ptr<Message>&& message, Address&& address, std::shared_ptr<Context>&& context) {
  if (!this->running.load()) {
    return makeExceptionalFuture(std::runtime_error("Service exists but is not running."));
  }
  auto* typed = dynamic_cast<ServiceMessage<P>*>(message.get());
  if (typed == nullptr) {
    // typeid of a dereferenced null pointer throws std::bad_typeid; going
    // through the raw pointer keeps that defined.
    const Message* found = message.get();
    return makeExceptionalFuture(std::invalid_argument(
        "Incorrect message type. Expected: " + detail::typeName(typeid(ServiceMessage<P>)) +
        " but found " + detail::typeName(typeid(*found))));
  }
  std::shared_ptr<P> provider = std::static_pointer_cast<P>(this->shared_from_this());
  return typed->deliverToService(std::move(provider), std::move(message), std::move(address),
                                 std::move(context));
}

}  // namespace connector
