// The property map a service is registered with.
#pragma once

#include <string>
#include <unordered_map>

#include "usAny.h"

namespace us {

// Keys are matched by filters and GetProperty without regard to case; a map
// holding two keys that differ only in case is refused at registration.
using ServiceProperties = std::unordered_map<std::string, Any>;

}  // namespace us
