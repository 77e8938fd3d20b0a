#pragma once

// MessageAPI<M, P>, the base every request derives from so that typed delivery
// reaches P's handler for M without code in the request. A template compiled
// into every library; each message-API library exports its own instances. Takes
// no lock; a refusal is a failed future, never an exception.

#include <memory>
#include <stdexcept>
#include <string>

#include "connector/detail/type_name.h"
#include "connector/detail/visibility.h"
#include "connector/service_message.h"

namespace connector {

// Base of the request M of provider P (M derives from MessageAPI<M, P>). It
// picks P's handler for M by overloading, so a request needs no code of its
// own to be delivered. M may put other bases before this one: the handler
// always receives a pointer to the whole M.
template <class M, class P>
class CONNECTOR_VISIBLE MessageAPI : public ServiceMessage<P> {
 public:
  ~MessageAPI() override;

  // When `message` owns this object, moves it into a std::unique_ptr<M> and
  // returns P's handle(std::unique_ptr<M>&&, ...). A handler that does not
  // take the request leaves it to be destroyed here, also when it throws.
  // When `message` owns another object, nothing moves and the result is a
  // failed future (std::invalid_argument) naming both types. Exceptions of
  // the handler pass through.
  Future<std::unique_ptr<Message>> deliverToService(std::shared_ptr<P> provider,
                                                    std::unique_ptr<Message>&& message,
                                                    Address&& address,
                                                    std::shared_ptr<Context>&& context) override;

 protected:
  MessageAPI();
};

template <class M, class P>
MessageAPI<M, P>::MessageAPI() = default;

template <class M, class P>
MessageAPI<M, P>::~MessageAPI() = default;

template <class M, class P>
Future<std::unique_ptr<Message>> MessageAPI<M, P>::deliverToService(
    std::shared_ptr<P> provider, std::unique_ptr<Message>&& message, Address&& address,
    std::shared_ptr<Context>&& context) {
  const Message* found = message.get();
  if (found != static_cast<Message*>(this)) {
    return makeExceptionalFuture(std::invalid_argument(
        "Unable to deliver to service. Incorrect message type. Expected: " +
        detail::typeName(typeid(*this)) + " but found " + detail::typeName(typeid(*found))));
  }
  std::unique_ptr<M> typed(static_cast<M*>(message.release()));
  return provider->handle(std::move(typed), std::move(address), std::move(context));
}

}  // namespace connector
