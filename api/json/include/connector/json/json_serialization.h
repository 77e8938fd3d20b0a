#pragma once

#include "connector/json/export.h"

namespace connector::json {

// Marker base of each service area's serialisation class.
class RIVENKELL_EXPORT JsonSerialization {
 public:
  virtual ~JsonSerialization() = 0;

 protected:
  JsonSerialization();
};

}  // namespace connector::json
