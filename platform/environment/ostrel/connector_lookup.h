#pragma once

#include <cstddef>
#include <memory>

#include "connector/connector.h"

namespace ostrel {

// The connector that a library registered in the process's micro-services
// framework as "connector.Connector/1.0", and how many are registered there.
// Throws std::runtime_error when there is no framework or no such service.
std::shared_ptr<connector::Connector> registeredConnector(std::size_t* registrations = nullptr);

}  // namespace ostrel
