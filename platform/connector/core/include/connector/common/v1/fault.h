#pragma once

#include <string>

namespace connector::common::v1 {

// One reason a versioned request failed, as carried back in its reply.
class Fault {
 public:
  Fault();
  Fault(const std::string& faultId, const std::string& message);

  std::string faultId;
  std::string message;

  friend bool operator==(const Fault&, const Fault&) = default;
};

}  // namespace connector::common::v1
