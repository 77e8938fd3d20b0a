/*
 * Defines the provider's constructor and destructor and supplies the instantiations its header
 * declares extern.
 */
#include "connector/shadow_files/v1/shadow_service_provider.h"

namespace connector::shadow_files::v1 {

ShadowServiceProvider::ShadowServiceProvider() = default;
ShadowServiceProvider::~ShadowServiceProvider() = default;

}  // namespace connector::shadow_files::v1

// Placed outside the v1 namespace because an explicit instantiation must stand in a namespace that
// encloses the template.
template class connector::ServiceMessage<connector::shadow_files::v1::ShadowServiceProvider>;
template class connector::ServiceProviderAPI<connector::shadow_files::v1::ShadowServiceProvider>;
template class connector::MessageAPI<connector::shadow_files::v1::LoadClientTypeFile,
                                     connector::shadow_files::v1::ShadowServiceProvider>;
