#pragma once

// The connector's registration in the process's micro-services framework,
// the only service the host registers there.

#include <memory>

#include "connector/connector.h"

namespace quillmere {

inline constexpr const char* kConnectorInterfaceId = "connector.Connector/1.0";

// Registers the connector under kConnectorInterfaceId with no properties and
// keeps the registration, replacing the one held. Throws std::runtime_error
// "Invalid CppMicroServices framework" when the process has no framework.
void registerConnector(const std::shared_ptr<connector::Connector>& connector);
// Withdraws the registration held, if any, and forgets it (also when the
// withdrawal throws).
void withdrawConnectorRegistration();

}  // namespace quillmere
