#pragma once

#include "connector/detail/visibility.h"

namespace connector::common {

// The connector library's process-wide timer. The stand-in records each
// destruction of the instance.
class CONNECTOR_VISIBLE TickManager {
 public:
  static void destructInstance();
};

}  // namespace connector::common
