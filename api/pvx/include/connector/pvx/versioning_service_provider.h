#pragma once

// VersioningServiceProvider, the provider of the versioning requests,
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
#include "connector/pvx/versioning_messages.h"
#include "connector/service_message.h"
#include "connector/service_provider_api.h"

namespace connector::pvx {

// Provider of the versioning requests. The order of the handlers is part of
// the binary interface with the implementation library.
class PELLENWICK_EXPORT VersioningServiceProvider
    : public ServiceProviderAPI<VersioningServiceProvider> {
 public:
  ~VersioningServiceProvider() override;

  // A new overload placed before or between these two can shift their virtual table slots, which
  // breaks an implementation library built against the old order.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<VersionList>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<VersionRestore>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;

 protected:
  VersioningServiceProvider();
};

}  // namespace connector::pvx

// Instantiated and exported by this library.
extern template class connector::ServiceMessage<connector::pvx::VersioningServiceProvider>;
extern template class connector::ServiceProviderAPI<connector::pvx::VersioningServiceProvider>;
// Each request has its own MessageAPI specialization, so a further request type needs its own
// declaration here and a matching explicit instantiation in one source.
extern template class connector::MessageAPI<connector::pvx::VersionList,
                                            connector::pvx::VersioningServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::VersionRestore,
                                            connector::pvx::VersioningServiceProvider>;
