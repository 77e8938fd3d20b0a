#pragma once

// HitchhikerServiceProvider, the provider of the hitchhiker queue, implemented
// by the area's implementation library. This library exports the delivery
// templates for it, so every library binds to one copy. Delivery takes no lock
// and may run on several threads at once; the implementation guards its own
// state.

#include <memory>

#include "connector/address.h"
#include "connector/context.h"
#include "connector/future.h"
#include "connector/hitchhiker/export.h"
#include "connector/hitchhiker/v1/queue_hitchhiker.h"
#include "connector/message.h"
#include "connector/message_api.h"
#include "connector/service_message.h"
#include "connector/service_provider_api.h"

namespace connector::hitchhiker::v1 {

// The hitchhiker queue's provider; its implementation answers a
// QueueHitchhiker with a message of its own choosing.
class BRACKWHISTLE_EXPORT HitchhikerServiceProvider
    : public ServiceProviderAPI<HitchhikerServiceProvider> {
 public:
  ~HitchhikerServiceProvider() override;

  // A request left in place is destroyed when deliverToService returns, along with the message it
  // carries. To keep that message, move request->message out or take the whole request.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<QueueHitchhiker>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;

 protected:
  HitchhikerServiceProvider();
};

}  // namespace connector::hitchhiker::v1

// Instantiated and exported by this library.
extern template class connector::ServiceMessage<
    connector::hitchhiker::v1::HitchhikerServiceProvider>;
extern template class connector::ServiceProviderAPI<
    connector::hitchhiker::v1::HitchhikerServiceProvider>;
// Must match the instantiation in the source file, which provides deliverToService for this
// request.
extern template class connector::MessageAPI<connector::hitchhiker::v1::QueueHitchhiker,
                                            connector::hitchhiker::v1::HitchhikerServiceProvider>;
