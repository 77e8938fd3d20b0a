/*
 * Defines how requests and replies are built and destroyed. Each constructor hands a default-built
 * Version, with the id or faults if it has them, to its common::v1 base and then fills its own
 * list, if it has one. The provider header is included so that the provider is a complete type and
 * the extern template declarations of the MessageAPI bases are seen before the constructors that
 * use them.
 */
#include "connector/file_sharing/v1/file_sharing_messages.h"

#include "connector/file_sharing/v1/file_sharing_service_provider.h"

namespace connector::file_sharing::v1 {

using common::v1::Fault;
using common::v1::Version;

// Inside the parentheses `shares` is the parameter, which hides the member. A named rvalue
// reference is an lvalue, so without std::move the list would be copied.
CreateShare::CreateShare(std::vector<Share>&& shares)
    : common::v1::Message(Version()), shares(std::move(shares)) {}
CreateShare::CreateShare(const std::string& messageId, std::vector<Share>&& shares)
    : common::v1::Message(messageId, Version()), shares(std::move(shares)) {}
// Defaulted here and not in the header, which ties the class's vtable to this library. The same
// holds for the other destructors below.
CreateShare::~CreateShare() = default;

UpdateShare::UpdateShare(std::vector<Share>&& shares)
    : common::v1::Message(Version()), shares(std::move(shares)) {}
UpdateShare::UpdateShare(const std::string& messageId, std::vector<Share>&& shares)
    : common::v1::Message(messageId, Version()), shares(std::move(shares)) {}
UpdateShare::~UpdateShare() = default;

// `items` without std::move is an lvalue and is therefore copied: a caller passing {a, b} still
// has {a, b} afterwards. The unit test relies on this.
DeleteShare::DeleteShare(std::vector<std::wstring>&& items)
    : common::v1::Message(Version()), items(items) {}
// Moves, unlike the constructor above, so the caller's vector is empty afterwards.
DeleteShare::DeleteShare(const std::string& messageId, std::vector<std::wstring>&& items)
    : common::v1::Message(messageId, Version()), items(std::move(items)) {}
DeleteShare::~DeleteShare() = default;

GetShareInfo::GetShareInfo(std::vector<std::wstring>&& items)
    : common::v1::Message(Version()), items(std::move(items)) {}
GetShareInfo::GetShareInfo(const std::string& messageId, std::vector<std::wstring>&& items)
    : common::v1::Message(messageId, Version()), items(std::move(items)) {}
GetShareInfo::~GetShareInfo() = default;

CreateShareResponse::CreateShareResponse() : common::v1::Response(Version()) {}
CreateShareResponse::CreateShareResponse(std::vector<Fault>&& faults)
    : common::v1::Response(Version(), std::move(faults)) {}
CreateShareResponse::CreateShareResponse(const std::string& messageId, std::vector<Fault>&& faults)
    : common::v1::Response(messageId, Version(), std::move(faults)) {}
CreateShareResponse::~CreateShareResponse() = default;

DeleteShareResponse::DeleteShareResponse() : common::v1::Response(Version()) {}
DeleteShareResponse::DeleteShareResponse(std::vector<Fault>&& faults)
    : common::v1::Response(Version(), std::move(faults)) {}
DeleteShareResponse::DeleteShareResponse(const std::string& messageId, std::vector<Fault>&& faults)
    : common::v1::Response(messageId, Version(), std::move(faults)) {}
DeleteShareResponse::~DeleteShareResponse() = default;

UpdateShareResponse::UpdateShareResponse(std::vector<Share>&& shares)
    : common::v1::Response(Version()), shares(std::move(shares)) {}
// Does not mention `shares`, which is therefore default-built and empty.
UpdateShareResponse::UpdateShareResponse(std::vector<Fault>&& faults)
    : common::v1::Response(Version(), std::move(faults)) {}
// The faults go to the base and the shares to the member, each just as given.
UpdateShareResponse::UpdateShareResponse(const std::string& messageId, std::vector<Share>&& shares,
                                         std::vector<Fault>&& faults)
    : common::v1::Response(messageId, Version(), std::move(faults)), shares(std::move(shares)) {}
UpdateShareResponse::~UpdateShareResponse() = default;

GetShareInfoResponse::GetShareInfoResponse(std::vector<Share>&& shares)
    : common::v1::Response(Version()), shares(std::move(shares)) {}
GetShareInfoResponse::GetShareInfoResponse(std::vector<Fault>&& faults)
    : common::v1::Response(Version(), std::move(faults)) {}
GetShareInfoResponse::GetShareInfoResponse(const std::string& messageId,
                                           std::vector<Share>&& shares, std::vector<Fault>&& faults)
    : common::v1::Response(messageId, Version(), std::move(faults)), shares(std::move(shares)) {}
GetShareInfoResponse::~GetShareInfoResponse() = default;

}  // namespace connector::file_sharing::v1
