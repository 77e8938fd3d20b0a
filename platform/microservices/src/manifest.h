// Reading the manifest archive appended to a bundle library.
#pragma once

#include <string>

#include "us/usAny.h"

namespace us::detail {

struct Manifest {
  std::string symbolicName;
  AnyMap headers;
};

// std::runtime_error naming `location` and what is wrong when the file
// cannot be read or carries no valid manifest.
Manifest readManifest(const std::string& location);

}  // namespace us::detail
