#pragma once

// ServiceMessage<P>, the typed base that marks a request of provider P's area.
// A message is owned by one std::unique_ptr at a time; delivery hands that
// ownership on to the handler.

#include <memory>

#include "connector/address.h"
#include "connector/context.h"
#include "connector/detail/visibility.h"
#include "connector/future.h"
#include "connector/message.h"

namespace connector {

// Typed base of every request for the provider class P. A message of P's area
// carries this base, which is what typed delivery checks for: a message
// without it (a reply, a request of another area) is refused.
//
// The class has default visibility so that one type identity exists for each
// P across all libraries: the library that defines P instantiates and exports
// ServiceMessage<P>, and a dynamic_cast in any other library finds it.
template <class P>
class CONNECTOR_VISIBLE ServiceMessage : public Message {
 public:
  ~ServiceMessage() override;

  // Hands the message to the handler of `provider` for its own type.
  // `message` must own this very object; it is released to the handler.
  virtual Future<std::unique_ptr<Message>> deliverToService(std::shared_ptr<P> provider,
                                                            std::unique_ptr<Message>&& message,
                                                            Address&& address,
                                                            std::shared_ptr<Context>&& context) = 0;

 protected:
  ServiceMessage();
};

template <class P>
ServiceMessage<P>::ServiceMessage() = default;

template <class P>
ServiceMessage<P>::~ServiceMessage() = default;

}  // namespace connector
