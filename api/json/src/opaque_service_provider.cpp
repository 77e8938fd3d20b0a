/*
 * Gives the provider its constructor and destructor and emits its templates into this library.
 */
#include "connector/json/opaque_service_provider.h"

namespace connector::json {

OpaqueServiceProvider::OpaqueServiceProvider() = default;
OpaqueServiceProvider::~OpaqueServiceProvider() = default;

}  // namespace connector::json

// The header's extern declarations rely on these definitions; without one, its users can fail to
// link.
template class connector::ServiceMessage<connector::json::OpaqueServiceProvider>;
template class connector::ServiceProviderAPI<connector::json::OpaqueServiceProvider>;
template class connector::MessageAPI<connector::json::OpaqueMessage,
                                     connector::json::OpaqueServiceProvider>;
