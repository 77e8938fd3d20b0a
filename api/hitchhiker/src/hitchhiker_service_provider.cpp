/*
 * Holds the provider's constructor and destructor and the instantiations its header declares
 * extern.
 */
#include "connector/hitchhiker/v1/hitchhiker_service_provider.h"

namespace connector::hitchhiker::v1 {

HitchhikerServiceProvider::HitchhikerServiceProvider() = default;
HitchhikerServiceProvider::~HitchhikerServiceProvider() = default;

}  // namespace connector::hitchhiker::v1

template class connector::ServiceMessage<connector::hitchhiker::v1::HitchhikerServiceProvider>;
template class connector::ServiceProviderAPI<connector::hitchhiker::v1::HitchhikerServiceProvider>;
// Compiles the call to handle for a QueueHitchhiker, so the provider class must be complete at
// this point.
template class connector::MessageAPI<connector::hitchhiker::v1::QueueHitchhiker,
                                     connector::hitchhiker::v1::HitchhikerServiceProvider>;
