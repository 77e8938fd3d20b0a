#pragma once

// SessionServiceProvider, the provider of the session store, implemented by the
// area's implementation library. This library exports the delivery templates
// for it, so every library binds to one copy. Delivery takes no lock and may
// run on several threads at once; the implementation guards its own state.

#include <memory>

#include "connector/address.h"
#include "connector/context.h"
#include "connector/future.h"
#include "connector/message.h"
#include "connector/message_api.h"
#include "connector/service_message.h"
#include "connector/service_provider_api.h"
#include "connector/session/export.h"
#include "connector/session/v1/session_messages.h"

namespace connector::session::v1 {

// The session store's provider. Its implementation answers each request with
// the reply of the same name. The order of the handlers is part of the
// binary interface with the implementation library.
class TOLLBERRY_EXPORT SessionServiceProvider : public ServiceProviderAPI<SessionServiceProvider> {
 public:
  ~SessionServiceProvider() override;

  // The rvalue references move nothing by themselves. A handler whose work goes on after it
  // returns must first move the request and the context into that work.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<ListSession>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<LoadSession>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<DeleteSession>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<NewSession>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  // The session can be moved out of the request but not copied, as SessionData is movable only.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<SaveSession>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;

 protected:
  // Protected, so a provider can only be built as the base of an implementation.
  SessionServiceProvider();
};

}  // namespace connector::session::v1

// Instantiated and exported by this library.
extern template class connector::ServiceMessage<connector::session::v1::SessionServiceProvider>;
extern template class connector::ServiceProviderAPI<connector::session::v1::SessionServiceProvider>;
// Each request needs such a declaration here and a matching instantiation in the provider's source
// file; without the second, code that uses the template may fail to link.
extern template class connector::MessageAPI<connector::session::v1::NewSession,
                                            connector::session::v1::SessionServiceProvider>;
extern template class connector::MessageAPI<connector::session::v1::LoadSession,
                                            connector::session::v1::SessionServiceProvider>;
extern template class connector::MessageAPI<connector::session::v1::DeleteSession,
                                            connector::session::v1::SessionServiceProvider>;
extern template class connector::MessageAPI<connector::session::v1::ListSession,
                                            connector::session::v1::SessionServiceProvider>;
extern template class connector::MessageAPI<connector::session::v1::SaveSession,
                                            connector::session::v1::SessionServiceProvider>;
