#pragma once

// JsonSerialization, the marker base of each area's JSON conversions. Abstract
// and without state.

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
