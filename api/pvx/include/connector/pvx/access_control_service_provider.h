#pragma once

// AccessControlServiceProvider, the provider of the access-control requests,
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
#include "connector/pvx/access_control_messages.h"
#include "connector/pvx/export.h"
#include "connector/service_message.h"
#include "connector/service_provider_api.h"

namespace connector::pvx {

// Provider of the access-control requests. The order of the handlers is part
// of the binary interface with the implementation library.
class PELLENWICK_EXPORT AccessControlServiceProvider
    : public ServiceProviderAPI<AccessControlServiceProvider> {
 public:
  ~AccessControlServiceProvider() override;

  // A PermissionListResponse fits the result because it derives from Message, whose virtual
  // destructor makes deletion through the base work.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<PermissionList>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<PermissionRevoke>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<PermissionGrant>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;

 protected:
  AccessControlServiceProvider();
};

}  // namespace connector::pvx

// Instantiated and exported by this library.
extern template class connector::ServiceMessage<connector::pvx::AccessControlServiceProvider>;
extern template class connector::ServiceProviderAPI<connector::pvx::AccessControlServiceProvider>;
// A new request type needs a handler, a declaration here and a matching instantiation in the
// library.
extern template class connector::MessageAPI<connector::pvx::PermissionGrant,
                                            connector::pvx::AccessControlServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::PermissionList,
                                            connector::pvx::AccessControlServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::PermissionRevoke,
                                            connector::pvx::AccessControlServiceProvider>;
