#include "connector_registration.h"

// The micro-services framework is not part of the process yet: the
// connector is built but not registered anywhere.

namespace quillmere {

void registerConnector(const std::shared_ptr<connector::Connector>&) {}

bool connectorRegistered() { return false; }

void withdrawConnectorRegistration() {}

}  // namespace quillmere
