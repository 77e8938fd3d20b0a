#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>

#include "connector/detail/visibility.h"
#include "connector/json/json_serializer.h"
#include "connector/stand_in/recorder.h"

namespace connector::json {

// The working serialiser: each registered type is written as
//   {"type": "<type name>", "value": <what the type's conversion makes>}
// and read back from the same form. Thread-safe.
//
// Errors: std::invalid_argument "No JSON conversion for type: <type name>"
// for a message or name with no registered conversion, and "Malformed JSON
// message." for input without a text "type" and an object "value", with an
// integer outside -2^63 to 2^64-1, or with a value that the type's conversion
// cannot read as the kind it asks for (POCO's error, such as a null where it
// asks for text).
class CONNECTOR_VISIBLE JsonSerializerImpl
    : public JsonSerializer,
      public std::enable_shared_from_this<JsonSerializerImpl> {
 public:
  JsonSerializerImpl();
  ~JsonSerializerImpl() override;

  void registerType(const std::string& typeName, const std::type_info& type, ToJson toJson,
                    FromJson fromJson) override;
  void deregisterType(const std::string& typeName) override;
  void deregisterType(const std::type_info& type) override;

  std::unique_ptr<connector::Message> deserialize(JsonObject&& object) override;
  std::unique_ptr<connector::Message> deserialize(const std::string& typeName,
                                                  JsonObject&& object) override;
  Future<std::unique_ptr<connector::Message>> deserialize(const std::string& typeName,
                                                          ByteStream body) override;
  Future<std::unique_ptr<connector::Message>> deserialize(ByteStream body) override;

  void serialize(const std::unique_ptr<connector::Message>& message, std::ostream& out) override;
  ByteStream serialize(const std::unique_ptr<connector::Message>& message) override;
  void serializeValue(const std::unique_ptr<connector::Message>& message,
                      std::ostream& out) override;
  ByteStream serializeValue(const std::unique_ptr<connector::Message>& message) override;
  JsonObject serializeToJsonObject(const std::unique_ptr<connector::Message>& message) override;
  // The value of the message alone, under the given type name's conversion.
  JsonObject serializeToJsonObject(const std::string& typeName,
                                   const std::unique_ptr<connector::Message>& message);

  std::shared_ptr<JsonSerializer> getPtr() override;

 private:
  struct Conversion {
    std::type_index type;
    ToJson toJson;
    FromJson fromJson;
  };
  Conversion find(const std::string& typeName) const;
  std::pair<std::string, Conversion> find(const connector::Message& message) const;

  stand_in::RecordedObject recorded_;
  mutable std::mutex mutex_;
  std::map<std::string, Conversion> byName_;
};

}  // namespace connector::json
