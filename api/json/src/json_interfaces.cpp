/*
 * Holds the bodies of the JSON base classes' constructors and destructors.
 */
#include "connector/json/json_serialization.h"
#include "connector/json/json_serializer.h"

namespace connector::json {

JsonSerialization::JsonSerialization() = default;
// Pure virtual, yet derived destructors still call it, so it needs this body.
JsonSerialization::~JsonSerialization() = default;

JsonSerializer::JsonSerializer() = default;
JsonSerializer::~JsonSerializer() = default;

}  // namespace connector::json
