/*
 * Builds the messages for listing and restoring the versions of a resource, their replies and the
 * provider they are bound to. Both requests name their target with a Resource. The list reply
 * holds VersionSummary entries, while a restore request and its reply each carry a version text
 * and a version number.
 */
#include "connector/pvx/versioning.h"

#include "connector/pvx/versioning_service_provider.h"

namespace connector::pvx {

VersionSummary::VersionSummary(const std::string& versionText, uint64_t number1, int64_t number2)
    : versionText(versionText), number1(number1), number2(number2) {}
VersionSummary::VersionSummary(const VersionSummary& other) = default;
VersionSummary& VersionSummary::operator=(const VersionSummary& other) = default;
VersionSummary::~VersionSummary() = default;

VersionList::VersionList(const Resource& resource) : resource(resource) {}
VersionList::~VersionList() = default;

VersionRestore::VersionRestore(const Resource& resource, const std::string& versionText,
                               int64_t versionNumber, bool flag)
    : resource(resource), versionText(versionText), versionNumber(versionNumber), flag(flag) {}
VersionRestore::~VersionRestore() = default;

// The list is taken over and the caller's vector is left empty; the wide text is copied.
VersionListResponse::VersionListResponse(const std::wstring& wideText,
                                         std::vector<VersionSummary>&& versions)
    : wideText(wideText), versions(std::move(versions)) {}
VersionListResponse::~VersionListResponse() = default;

VersionRestoreResponse::VersionRestoreResponse(const std::string& versionText,
                                               int64_t versionNumber)
    : versionText(versionText), versionNumber(versionNumber) {}
VersionRestoreResponse::~VersionRestoreResponse() = default;

Versioning::Versioning() = default;
// Copies nothing from `other`, and the assignment below leaves its target unchanged, so a new
// field would need code in both.
Versioning::Versioning(const Versioning& other) {}
Versioning& Versioning::operator=(const Versioning& other) { return *this; }
Versioning::~Versioning() = default;

VersioningServiceProvider::VersioningServiceProvider() = default;
VersioningServiceProvider::~VersioningServiceProvider() = default;

}  // namespace connector::pvx

// Instantiating these needs the provider's complete type, which its own header above supplies.
template class connector::ServiceMessage<connector::pvx::VersioningServiceProvider>;
template class connector::ServiceProviderAPI<connector::pvx::VersioningServiceProvider>;
template class connector::MessageAPI<connector::pvx::VersionList,
                                     connector::pvx::VersioningServiceProvider>;
template class connector::MessageAPI<connector::pvx::VersionRestore,
                                     connector::pvx::VersioningServiceProvider>;
