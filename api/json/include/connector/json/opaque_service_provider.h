#pragma once

// OpaqueServiceProvider, the provider of the opaque JSON messages, implemented
// by the area's implementation library. This library exports the delivery
// templates for it, so every library binds to one copy. Delivery takes no lock
// and may run on several threads at once; the implementation guards its own
// state.

#include <memory>

#include "connector/address.h"
#include "connector/context.h"
#include "connector/future.h"
#include "connector/json/export.h"
#include "connector/json/opaque_message.h"
#include "connector/message.h"
#include "connector/message_api.h"
#include "connector/service_message.h"
#include "connector/service_provider_api.h"

namespace connector::json {

// Provider that decodes an OpaqueMessage's body and passes the decoded
// message on.
class RIVENKELL_EXPORT OpaqueServiceProvider : public ServiceProviderAPI<OpaqueServiceProvider> {
 public:
  ~OpaqueServiceProvider() override;

  // Binding to the rvalue reference takes no ownership yet: a handler that works on after it
  // returns must first move the request out.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<OpaqueMessage>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;

 protected:
  OpaqueServiceProvider();
};

}  // namespace connector::json

// Instantiated and exported by this library.
extern template class connector::ServiceMessage<connector::json::OpaqueServiceProvider>;
extern template class connector::ServiceProviderAPI<connector::json::OpaqueServiceProvider>;
extern template class connector::MessageAPI<connector::json::OpaqueMessage,
                                            connector::json::OpaqueServiceProvider>;
