#pragma once

#include <memory>

#include "connector/address.h"
#include "connector/common/lifecycle.h"
#include "connector/context.h"
#include "connector/detail/visibility.h"
#include "connector/future.h"
#include "connector/message.h"

namespace connector {

// Base of everything that can be added to a connector under an address. The
// connector calls deliver() when a message reaches the provider's hop, with
// the rest of the address and the request's context. Providers are always
// owned by a std::shared_ptr.
class CONNECTOR_VISIBLE ServiceProvider : public common::Lifecycle,
                                          public std::enable_shared_from_this<ServiceProvider> {
 public:
  ~ServiceProvider() override = default;

  virtual Future<std::unique_ptr<Message>> deliver(std::unique_ptr<Message>&& message,
                                                   Address&& address,
                                                   std::shared_ptr<Context>&& context) = 0;

 protected:
  ServiceProvider() = default;
};

}  // namespace connector
