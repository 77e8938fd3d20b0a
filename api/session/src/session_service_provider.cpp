/*
 * Defines the provider's constructor and destructor, and instantiates the messaging templates for
 * it and its five requests to match the extern declarations in the header.
 */
#include "connector/session/v1/session_service_provider.h"

namespace connector::session::v1 {

SessionServiceProvider::SessionServiceProvider() = default;
SessionServiceProvider::~SessionServiceProvider() = default;

}  // namespace connector::session::v1

// An explicit instantiation must stand in a namespace that encloses its template, so these are
// outside session::v1. A new request needs a MessageAPI line here and its extern counterpart in
// the header.
template class connector::ServiceMessage<connector::session::v1::SessionServiceProvider>;
template class connector::ServiceProviderAPI<connector::session::v1::SessionServiceProvider>;
template class connector::MessageAPI<connector::session::v1::NewSession,
                                     connector::session::v1::SessionServiceProvider>;
template class connector::MessageAPI<connector::session::v1::LoadSession,
                                     connector::session::v1::SessionServiceProvider>;
template class connector::MessageAPI<connector::session::v1::DeleteSession,
                                     connector::session::v1::SessionServiceProvider>;
template class connector::MessageAPI<connector::session::v1::ListSession,
                                     connector::session::v1::SessionServiceProvider>;
template class connector::MessageAPI<connector::session::v1::SaveSession,
                                     connector::session::v1::SessionServiceProvider>;
