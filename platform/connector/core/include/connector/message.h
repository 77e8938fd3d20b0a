#pragma once

#include <boost/noncopyable.hpp>

#include "connector/detail/visibility.h"

namespace connector {

// Base of every message. A message travels owned by exactly one
// std::unique_ptr, so it is neither copied nor assigned.
class CONNECTOR_VISIBLE Message : private boost::noncopyable {
 public:
  Message() = default;
  virtual ~Message() = default;
};

}  // namespace connector
