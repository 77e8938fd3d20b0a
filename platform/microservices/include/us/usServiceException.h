// The error the service layer raises when a service cannot be handed out or
// registered in the way asked for.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

namespace us {

class ServiceException : public std::runtime_error {
 public:
  enum Type {
    UNSPECIFIED = 0,
    UNREGISTERED = 1,
    FACTORY_ERROR = 2,
    FACTORY_EXCEPTION = 3,
    SUBCLASSED = 4,
    REMOTE = 5,
    FACTORY_RECURSION = 6
  };

  explicit ServiceException(const std::string& msg, const Type& type = UNSPECIFIED)
      : std::runtime_error(msg), type_(type) {}

  Type GetType() const { return type_; }

 private:
  Type type_;
};

inline std::ostream& operator<<(std::ostream& os, const ServiceException& exc) {
  return os << "ServiceException: " << exc.what();
}

}  // namespace us
