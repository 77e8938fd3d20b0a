/*
 * Builds the versioned message types by value: a response is a message, with its id and version,
 * plus a list of faults. The constructors only fill members and check nothing.
 */
#include "connector/common/v1/fault.h"
#include "connector/common/v1/message.h"
#include "connector/common/v1/response.h"
#include "connector/common/v1/version.h"

namespace connector::common::v1 {

// Without arguments the version is 1.0.
Version::Version() : majorVersion(1), minorVersion(0) {}
Version::Version(uint32_t majorVersion, uint32_t minorVersion)
    : majorVersion(majorVersion), minorVersion(minorVersion) {}

Fault::Fault() = default;
Fault::Fault(const std::string& faultId, const std::string& message)
    : faultId(faultId), message(message) {}

Message::Message(const Version& version) : version(version) {}
Message::Message(const std::string& messageId, const Version& version)
    : messageId(messageId), version(version) {}
Message::Message(const Message&) = default;
Message& Message::operator=(const Message&) = default;
Message::~Message() = default;

Response::Response(const Version& version) : Message(version) {}
// The caller's fault list is taken over, not copied. Inside the parentheses the name means the
// parameter, outside them the member.
Response::Response(const Version& version, std::vector<Fault>&& faults)
    : Message(version), faults(std::move(faults)) {}
Response::Response(const std::string& messageId, const Version& version,
                   std::vector<Fault>&& faults)
    : Message(messageId, version), faults(std::move(faults)) {}
Response::Response(const Response&) = default;
Response& Response::operator=(const Response&) = default;
Response::~Response() = default;

}  // namespace connector::common::v1
