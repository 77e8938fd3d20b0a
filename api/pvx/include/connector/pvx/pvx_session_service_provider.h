#pragma once

// PvxSessionServiceProvider, the provider of the cloud-drive session requests,
// implemented by the area's implementation library. This library exports the
// delivery templates for it, so every library binds to one copy. Delivery takes
// no lock and may run on several threads at once; the implementation guards its
// own state.

#include <memory>

#include "connector/address.h"
#include "connector/context.h"
#include "connector/future.h"
#include "connector/message.h"
#include "connector/message_api.h"
#include "connector/pvx/export.h"
#include "connector/pvx/pvx_session_messages.h"
#include "connector/service_message.h"
#include "connector/service_provider_api.h"

namespace connector::pvx {

// Provider of the cloud-drive session requests. The order of the handlers is
// part of the binary interface with the implementation library.
class PELLENWICK_EXPORT PvxSessionServiceProvider
    : public ServiceProviderAPI<PvxSessionServiceProvider> {
 public:
  ~PvxSessionServiceProvider() override;

  // Compilers derive virtual table slots from the declaration order, so swapping two overloads
  // would send callers built against the old order to the wrong handler.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<Ping>&& request, Address&& address, std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<Logout>&& request, Address&& address, std::shared_ptr<Context>&& context) = 0;
  // All three overloads return a pointer to the base Message, so the static type does not tell a
  // caller which response it holds.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<Login>&& request, Address&& address, std::shared_ptr<Context>&& context) = 0;

 protected:
  PvxSessionServiceProvider();
};

}  // namespace connector::pvx

// Instantiated and exported by this library.
extern template class connector::ServiceMessage<connector::pvx::PvxSessionServiceProvider>;
// With extern template, sources that include this header do not instantiate the non-inline members
// themselves and rely on the library's copy when linking.
extern template class connector::ServiceProviderAPI<connector::pvx::PvxSessionServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::Login,
                                            connector::pvx::PvxSessionServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::Logout,
                                            connector::pvx::PvxSessionServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::Ping,
                                            connector::pvx::PvxSessionServiceProvider>;
