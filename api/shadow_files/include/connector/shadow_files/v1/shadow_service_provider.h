#pragma once

// ShadowServiceProvider, the provider of the shadow-files requests, implemented
// by the area's implementation library. This library exports the delivery
// templates for it, so every library binds to one copy. Delivery takes no lock
// and may run on several threads at once; the implementation guards its own
// state.

#include <memory>

#include "connector/address.h"
#include "connector/context.h"
#include "connector/future.h"
#include "connector/message.h"
#include "connector/message_api.h"
#include "connector/service_message.h"
#include "connector/service_provider_api.h"
#include "connector/shadow_files/export.h"
#include "connector/shadow_files/v1/load_client_type_file.h"

namespace connector::shadow_files::v1 {

// The shadow service's provider; its implementation answers a
// LoadClientTypeFile with a LoadClientTypeFileResponse.
class DUNSABLE_EXPORT ShadowServiceProvider : public ServiceProviderAPI<ShadowServiceProvider> {
 public:
  ~ShadowServiceProvider() override;

  // Request, address and context arrive as rvalue references, so an implementation can move them
  // into work that outlives the call. The reply travels as a pointer to the Message base.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<LoadClientTypeFile>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;

 protected:
  ShadowServiceProvider();
};

}  // namespace connector::shadow_files::v1

// Instantiated and exported by this library.
extern template class connector::ServiceMessage<connector::shadow_files::v1::ShadowServiceProvider>;
// extern stops including files from implicitly instantiating the non-inline members.
extern template class connector::ServiceProviderAPI<
    connector::shadow_files::v1::ShadowServiceProvider>;
extern template class connector::MessageAPI<connector::shadow_files::v1::LoadClientTypeFile,
                                            connector::shadow_files::v1::ShadowServiceProvider>;
