/*
 * Turns messages into JSON and back through a table of conversions keyed by type name. Reading
 * looks a conversion up by name, while writing finds it from the message's runtime type, unless
 * the caller passes a name. The stream forms of reading first gather the whole body, then parse it
 * and continue in the object forms; the stream forms of writing render into a string and publish
 * that. One mutex guards the table and is held only while the table is searched or changed, never
 * while a conversion runs.
 */
#include "connector/json/json_serializer_impl.h"

#include <sstream>
#include <stdexcept>
#include <string_view>

#include <Poco/JSON/Parser.h>

#include "connector/detail/type_name.h"
#include "connector/reactive_streams/one_shot_publisher.h"
#include "connector/reactive_streams/reducing_subscriber.h"

namespace connector::json {
namespace {

std::string noConversion(const std::string& name) { return "No JSON conversion for type: " + name; }

std::invalid_argument malformed() { return std::invalid_argument("Malformed JSON message."); }

ByteStream toStream(const std::string& text) {
  return reactive_streams::makeOneShotPublisher(common::DataBuffer(text));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// What stands between the digits of a number's fraction and exponent.
bool isNumberMark(char c) { return c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }

// Whether the digits of an integer, with its sign, lie within what POCO holds
// of one: -2^63 to 2^64-1. (JSON allows no leading zeros.)
bool fitsInteger(std::string_view digits, bool negative) {
  // Digit strings of equal length sort as text just as they do as numbers, so nothing is converted
  // and nothing can overflow. For example, 18446744073709551616 has the same 20 digits as the
  // limit but compares greater, so it is refused; with a minus sign the limit has 19 digits, so
  // any 20-digit value fails on length alone.
  const std::string_view most = negative ? "9223372036854775808" : "18446744073709551615";
  return digits.size() < most.size() || (digits.size() == most.size() && digits <= most);
}

// Whether every integer of a JSON text that POCO has parsed fits: its parser
// reads some beyond the range (2^64 as 0, -2^63-1 as -2^63) as other numbers,
// without a word.
bool integersFit(std::string_view text) {
  // Digits inside strings are not numbers, so the scan tracks whether it is between quotes.
  bool inString = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so that an escaped quote does not end the string early.
        ++at;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    if (c != '-' && !isDigit(c)) continue;
    const std::size_t first = c == '-' ? at + 1 : at;
    std::size_t end = first;
    while (end < text.size() && isDigit(text[end])) ++end;
    // A number such as 12.5 or 1e30 is not held to the integer range; only a run of digits with no
    // fraction or exponent is.
    const bool integer =
        end == text.size() || (text[end] != '.' && text[end] != 'e' && text[end] != 'E');
    if (integer && !fitsInteger(text.substr(first, end - first), c == '-')) return false;
    // The fraction and exponent, if any, hold no integer of their own.
    while (end < text.size() && (isDigit(text[end]) || isNumberMark(text[end]))) ++end;
    // Leaves the index on the number's last character, because the loop's own increment then moves
    // past it.
    at = end - 1;
  }
  return true;
}

JsonObject parseObject(const std::string& text) {
  JsonObject object;
  try {
    Poco::JSON::Parser parser;
    // Valid JSON whose top level is not an object, such as an array, fails in extract with a POCO
    // exception and so counts as malformed too.
    object = parser.parse(text).extract<Poco::JSON::Object::Ptr>();
  } catch (const Poco::Exception&) {
    throw malformed();
  }
  // Runs after the parse because the scan does no syntax checking of its own and relies on
  // well-formed text.
  if (!integersFit(text)) throw malformed();
  return object;
}

// A conversion that finds a value of a kind it cannot read (a null where it
// asks for text, text where it asks for a number, a number too large for its
// type) fails in POCO: it is the message that is malformed.
std::unique_ptr<connector::Message> converted(const JsonSerializer::FromJson& fromJson,
                                              JsonObject&& object) {
  try {
    // Only POCO's exceptions are translated; anything else the conversion throws reaches the
    // caller unchanged.
    return fromJson(std::move(object));
  } catch (const Poco::Exception&) {
    throw malformed();
  }
}

}  // namespace

JsonSerializerImpl::JsonSerializerImpl()
    : recorded_("connector::json::JsonSerializerImpl", this, "") {}

JsonSerializerImpl::~JsonSerializerImpl() = default;

void JsonSerializerImpl::registerType(const std::string& typeName, const std::type_info& type,
                                      ToJson toJson, FromJson fromJson) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Registering a name again replaces its earlier conversion. Several names may share one type.
  byName_.insert_or_assign(
      typeName, Conversion{std::type_index(type), std::move(toJson), std::move(fromJson)});
}

void JsonSerializerImpl::deregisterType(const std::string& typeName) {
  std::lock_guard<std::mutex> lock(mutex_);
  byName_.erase(typeName);
}

void JsonSerializerImpl::deregisterType(const std::type_info& type) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Removes every name registered for the type, not just the first.
  std::erase_if(byName_, [&](const auto& entry) { return entry.second.type == type; });
}

JsonSerializerImpl::Conversion JsonSerializerImpl::find(const std::string& typeName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = byName_.find(typeName);
  if (it == byName_.end()) throw std::invalid_argument(noConversion(typeName));
  // Returns a copy, so the conversion can run after the lock is released. It may then call back
  // into this serialiser without deadlock, and a concurrent deregistration does not pull it away.
  return it->second;
}

std::pair<std::string, JsonSerializerImpl::Conversion> JsonSerializerImpl::find(
    const connector::Message& message) const {
  std::type_index type(typeid(message));
  std::lock_guard<std::mutex> lock(mutex_);
  // The match is on the exact runtime type, so a message of a class derived from a registered one
  // is not found. When a type has several names, the first in the map's sorted order is the one
  // written.
  for (const auto& [name, conversion] : byName_) {
    if (conversion.type == type) return {name, conversion};
  }
  throw std::invalid_argument(noConversion(connector::detail::typeName(typeid(message))));
}

std::unique_ptr<connector::Message> JsonSerializerImpl::deserialize(JsonObject&& object) {
  // The null check must come first, since the others dereference the object. A "value" that is an
  // array, text or null is refused here, before any lookup.
  if (object.isNull() || !object->isObject("value") || !object->has("type") ||
      !object->get("type").isString()) {
    throw malformed();
  }
  std::string typeName = object->getValue<std::string>("type");
  // The temporary returned by find() lives until the end of this statement, so the reference to
  // its fromJson stays valid throughout the conversion.
  return converted(find(typeName).fromJson, object->getObject("value"));
}

std::unique_ptr<connector::Message> JsonSerializerImpl::deserialize(const std::string& typeName,
                                                                    JsonObject&& object) {
  return converted(find(typeName).fromJson, std::move(object));
}

Future<std::unique_ptr<connector::Message>> JsonSerializerImpl::deserialize(
    const std::string& typeName, ByteStream body) {
  // The continuation may run after the caller has dropped its pointer, so it holds a share of the
  // serialiser. The type name is captured by copy for the same reason, and is looked up only once
  // the body is complete.
  std::shared_ptr<JsonSerializerImpl> self = shared_from_this();
  return reactive_streams::reduceBody(std::move(body))
      .then([self, typeName](Future<common::DataBuffer>& text) {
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
  // Must precede find(), which takes the message by reference.
  if (!message) throw malformed();
  auto [name, conversion] = find(*message);
  JsonObject wrapped = new Poco::JSON::Object;
  wrapped->set("type", name);
  wrapped->set("value", conversion.toJson(message));
  return wrapped;
}

JsonObject JsonSerializerImpl::serializeToJsonObject(
    const std::string& typeName, const std::unique_ptr<connector::Message>& message) {
  // The given name alone picks the conversion; the message's own type is not compared with it, so
  // the caller must pair them correctly.
  return find(typeName).toJson(message);
}

void JsonSerializerImpl::serialize(const std::unique_ptr<connector::Message>& message,
                                   std::ostream& out) {
  // The whole object is built before anything is written, so a missing or failing conversion
  // leaves the stream untouched.
  serializeToJsonObject(message)->stringify(out);
}

ByteStream JsonSerializerImpl::serialize(const std::unique_ptr<connector::Message>& message) {
  std::ostringstream out;
  serialize(message, out);
  return toStream(out.str());
}

void JsonSerializerImpl::serializeValue(const std::unique_ptr<connector::Message>& message,
                                        std::ostream& out) {
  if (!message) throw malformed();
  // Without the "type" wrapper the output does not say what it is; reading it back takes the
  // deserialize() overloads that are given a type name.
  JsonObject value = find(*message).second.toJson(message);
  value->stringify(out);
}

ByteStream JsonSerializerImpl::serializeValue(const std::unique_ptr<connector::Message>& message) {
  std::ostringstream out;
  serializeValue(message, out);
  return toStream(out.str());
}

// Needs the serialiser to be owned by a std::shared_ptr already; otherwise shared_from_this()
// throws std::bad_weak_ptr.
std::shared_ptr<JsonSerializer> JsonSerializerImpl::getPtr() { return shared_from_this(); }

}  // namespace connector::json
