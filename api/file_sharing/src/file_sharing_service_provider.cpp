/*
 * Holds the provider's constructor and destructor and the template instantiations promised by the
 * extern declarations in its header.
 */
#include "connector/file_sharing/v1/file_sharing_service_provider.h"

namespace connector::file_sharing::v1 {

FileSharingServiceProvider::FileSharingServiceProvider() = default;
FileSharingServiceProvider::~FileSharingServiceProvider() = default;

}  // namespace connector::file_sharing::v1

// These stand outside the namespace above because an explicit instantiation must appear in a
// namespace that encloses the template, here connector or the global one.
template class connector::ServiceMessage<connector::file_sharing::v1::FileSharingServiceProvider>;
template class connector::ServiceProviderAPI<
    connector::file_sharing::v1::FileSharingServiceProvider>;
// Instantiating this compiles deliverToService, which calls handle with a
// std::unique_ptr<CreateShare>; the provider must be complete and declare that overload.
template class connector::MessageAPI<connector::file_sharing::v1::CreateShare,
                                     connector::file_sharing::v1::FileSharingServiceProvider>;
template class connector::MessageAPI<connector::file_sharing::v1::UpdateShare,
                                     connector::file_sharing::v1::FileSharingServiceProvider>;
template class connector::MessageAPI<connector::file_sharing::v1::DeleteShare,
                                     connector::file_sharing::v1::FileSharingServiceProvider>;
template class connector::MessageAPI<connector::file_sharing::v1::GetShareInfo,
                                     connector::file_sharing::v1::FileSharingServiceProvider>;
