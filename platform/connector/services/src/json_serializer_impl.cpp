/*
 * Converts messages to and from JSON through a table that maps a type name to a C++ type and a
 * pair of converters. Writing finds the entry by the message's dynamic type or by a given name;
 * reading finds it by a name that comes from the caller or from the wrapper {"type": ..., "value":
 * ...}. Stream input is first reduced to one buffer and then parsed. The table is guarded by a
 * mutex, which find releases before a converter runs.
 */
#include "connector/json/json_serializer_impl.h"

#include <sstream>
#include <stdexcept>

#include <Poco/JSON/Parser.h>

#include "connector/detail/type_name.h"
#include "connector/reactive_streams/one_shot_publisher.h"
#include "connector/reactive_streams/reducing_subscriber.h"

namespace connector::json {
namespace {

std::string noConversion(const std::string& name) { return "No JSON conversion for type: " + name; }

ByteStream toStream(const std::string& text) {
  return reactive_streams::makeOneShotPublisher(common::DataBuffer(text));
}

JsonObject parseObject(const std::string& text) {
  try {
    Poco::JSON::Parser parser;
    // Text that is valid JSON but not an object, such as [1], fails in extract with a Poco
    // exception and so ends in the same error as broken syntax.
    return parser.parse(text).extract<Poco::JSON::Object::Ptr>();
  } catch (const Poco::Exception&) {
    throw std::invalid_argument("Malformed JSON message.");
  }
}

}  // namespace

JsonSerializerImpl::JsonSerializerImpl()
    : recorded_("connector::json::JsonSerializerImpl", this, "") {}

JsonSerializerImpl::~JsonSerializerImpl() = default;

void JsonSerializerImpl::registerType(const std::string& typeName, const std::type_info& type,
                                      ToJson toJson, FromJson fromJson) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Registering a name again replaces its entry. One C++ type may stand under several names.
  byName_.insert_or_assign(
      typeName, Conversion{std::type_index(type), std::move(toJson), std::move(fromJson)});
}

void JsonSerializerImpl::deregisterType(const std::string& typeName) {
  std::lock_guard<std::mutex> lock(mutex_);
  byName_.erase(typeName);
}

void JsonSerializerImpl::deregisterType(const std::type_info& type) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Removes every name registered for the type, whereas the overload above removes a single name.
  std::erase_if(byName_, [&](const auto& entry) { return entry.second.type == type; });
}

JsonSerializerImpl::Conversion JsonSerializerImpl::find(const std::string& typeName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = byName_.find(typeName);
  if (it == byName_.end()) throw std::invalid_argument(noConversion(typeName));
  // Returns a copy, so the converter runs without the lock: it may call back into the serializer,
  // and the entry may be deregistered meanwhile.
  return it->second;
}

std::pair<std::string, JsonSerializerImpl::Conversion> JsonSerializerImpl::find(
    const connector::Message& message) const {
  // typeid of the reference gives the dynamic type. The match is exact, so a class derived from a
  // registered one is not found.
  std::type_index type(typeid(message));
  std::lock_guard<std::mutex> lock(mutex_);
  // The table is keyed by name, so a search by type walks it. With two names for one type, the
  // first in iteration order is written.
  for (const auto& [name, conversion] : byName_) {
    if (conversion.type == type) return {name, conversion};
  }
  throw std::invalid_argument(noConversion(connector::detail::typeName(typeid(message))));
}

std::unique_ptr<connector::Message> JsonSerializerImpl::deserialize(JsonObject&& object) {
  // The null test comes first because the others dereference the object.
  // {"type":"greeting","value":5} is refused, as the value must itself be an object.
  if (object.isNull() || !object->isObject("value") || !object->has("type") ||
      !object->get("type").isString()) {
    throw std::invalid_argument("Malformed JSON message.");
  }
  std::string typeName = object->getValue<std::string>("type");
  return find(typeName).fromJson(object->getObject("value"));
}

// Takes the bare value: no wrapper is expected, and the object goes to the converter unchecked.
std::unique_ptr<connector::Message> JsonSerializerImpl::deserialize(const std::string& typeName,
                                                                    JsonObject&& object) {
  return find(typeName).fromJson(std::move(object));
}

Future<std::unique_ptr<connector::Message>> JsonSerializerImpl::deserialize(
    const std::string& typeName, ByteStream body) {
  // The continuation holds self, so the serializer outlives a body that completes late. This needs
  // a std::shared_ptr owner.
  std::shared_ptr<JsonSerializerImpl> self = shared_from_this();
  return reactive_streams::reduceBody(std::move(body))
      .then([self, typeName](Future<common::DataBuffer>& text) {
        // text.get() rethrows a failed body, so that error takes the same way out as a parse
        // error: through the returned future.
        return self->deserialize(typeName, parseObject(text.get().toString()));
      });
}

Future<std::unique_ptr<connector::Message>> JsonSerializerImpl::deserialize(ByteStream body) {
  std::shared_ptr<JsonSerializerImpl> self = shared_from_this();
  return reactive_streams::reduceBody(std::move(body))
      .then([self](Future<common::DataBuffer>& text) {
        return self->deserialize(parseObject(text.get().toString()));
      });
}

JsonObject JsonSerializerImpl::serializeToJsonObject(
    const std::unique_ptr<connector::Message>& message) {
  // Must precede find, which dereferences the message.
  if (!message) throw std::invalid_argument("Malformed JSON message.");
  auto [name, conversion] = find(*message);
  JsonObject wrapped = new Poco::JSON::Object;
  wrapped->set("type", name);
  wrapped->set("value", conversion.toJson(message));
  return wrapped;
}

// Yields the bare value under the named conversion; the message's own type is not compared with
// the registered one.
JsonObject JsonSerializerImpl::serializeToJsonObject(
    const std::string& typeName, const std::unique_ptr<connector::Message>& message) {
  return find(typeName).toJson(message);
}

void JsonSerializerImpl::serialize(const std::unique_ptr<connector::Message>& message,
                                   std::ostream& out) {
  serializeToJsonObject(message)->stringify(out);
}

ByteStream JsonSerializerImpl::serialize(const std::unique_ptr<connector::Message>& message) {
  // The whole text is built before the stream exists, so a conversion error is thrown from this
  // call and not delivered through the stream.
  std::ostringstream out;
  serialize(message, out);
  return toStream(out.str());
}

void JsonSerializerImpl::serializeValue(const std::unique_ptr<connector::Message>& message,
                                        std::ostream& out) {
  if (!message) throw std::invalid_argument("Malformed JSON message.");
  // Uses only the converter of the pair, so the name is not written; a reader has to supply it.
  JsonObject value = find(*message).second.toJson(message);
  value->stringify(out);
}

ByteStream JsonSerializerImpl::serializeValue(const std::unique_ptr<connector::Message>& message) {
  std::ostringstream out;
  serializeValue(message, out);
  return toStream(out.str());
}

std::shared_ptr<JsonSerializer> JsonSerializerImpl::getPtr() { return shared_from_this(); }

}  // namespace connector::json
