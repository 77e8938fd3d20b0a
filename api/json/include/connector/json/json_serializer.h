#pragma once

// JsonSerializer, the interface of the connector's JSON service: each area
// registers its message types with a pair of conversions, and messages of any
// area are turned into JSON and back. The stream forms answer through futures
// once the whole body is read. The order of the operations is a binary
// interface: implementations may only add after them.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>

#include <Poco/JSON/Object.h>
#include <Poco/SharedPtr.h>

#include "connector/common/data_buffer.h"
#include "connector/future.h"
#include "connector/json/export.h"
#include "connector/message.h"
#include "connector/reactive_streams/publisher.h"

namespace connector::json {

using JsonObject = Poco::SharedPtr<Poco::JSON::Object>;
using ByteStream = std::shared_ptr<reactive_streams::PublisherAPI<common::DataBuffer>>;

// Converts the messages of every area to and from JSON. Each area registers
// its message types under a type name with a pair of conversions.
// Implementations may add operations after these.
class RIVENKELL_EXPORT JsonSerializer {
 public:
  using ToJson = std::function<JsonObject(const std::unique_ptr<connector::Message>&)>;
  using FromJson = std::function<std::unique_ptr<connector::Message>(JsonObject)>;

  virtual ~JsonSerializer();

  virtual void registerType(const std::string& typeName, const std::type_info& type, ToJson toJson,
                            FromJson fromJson) = 0;
  virtual void deregisterType(const std::string& typeName) = 0;
  virtual void deregisterType(const std::type_info& type) = 0;

  virtual std::unique_ptr<connector::Message> deserialize(JsonObject&& object) = 0;
  // The caller supplies the type name here, where the overload above has only the object to tell
  // the type by.
  virtual std::unique_ptr<connector::Message> deserialize(const std::string& typeName,
                                                          JsonObject&& object) = 0;
  virtual Future<std::unique_ptr<connector::Message>> deserialize(const std::string& typeName,
                                                                  ByteStream body) = 0;
  virtual Future<std::unique_ptr<connector::Message>> deserialize(ByteStream body) = 0;

  virtual void serialize(const std::unique_ptr<connector::Message>& message, std::ostream& out) = 0;
  virtual ByteStream serialize(const std::unique_ptr<connector::Message>& message) = 0;
  virtual void serializeValue(const std::unique_ptr<connector::Message>& message,
                              std::ostream& out) = 0;
  virtual ByteStream serializeValue(const std::unique_ptr<connector::Message>& message) = 0;
  virtual JsonObject serializeToJsonObject(const std::unique_ptr<connector::Message>& message) = 0;

  virtual std::shared_ptr<JsonSerializer> getPtr() = 0;

 protected:
  // Protected, as the class can only be built as the base of an implementation.
  JsonSerializer();
};

}  // namespace connector::json
