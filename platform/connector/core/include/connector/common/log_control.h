#pragma once

#include <string>

#include "connector/detail/visibility.h"

// Log control of the connector framework: where its log goes and which
// records it keeps. The texts are read only by the framework; the stand-in
// records each call with its text.
namespace connector::common {

CONNECTOR_VISIBLE void setLogDestination(const std::string& destination);
CONNECTOR_VISIBLE void setLogSpecification(const std::string& specification);

}  // namespace connector::common
