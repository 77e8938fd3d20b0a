#pragma once

#include <cstdint>

namespace connector::common::v1 {

// Version of the message format a versioned message was written in. A message
// built without one carries the default, the current format 1.0.
class Version {
 public:
  Version();
  Version(uint32_t majorVersion, uint32_t minorVersion);

  uint32_t majorVersion;
  uint32_t minorVersion;

  friend bool operator==(const Version&, const Version&) = default;
};

}  // namespace connector::common::v1
