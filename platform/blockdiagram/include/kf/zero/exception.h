#pragma once

#include <stdexcept>
#include <string>

namespace kf::zero {

// The one error type of the meta-model framework: misuse of handles and
// collections, and every text the JSON reader refuses.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kf::zero
