/*
 * Checks the JSON serializer with one small message type: a round trip through the wrapped form,
 * then the two error texts. A helper gives each test its own serializer, so deregistering in one
 * cannot affect the other.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "connector/json/json_serializer_impl.h"
#include "connector/reactive_streams/one_shot_publisher.h"

namespace {

struct Greeting : connector::Message {
  explicit Greeting(std::string text = "") : text(std::move(text)) {}
  std::string text;
};

// The static_cast relies on the serializer choosing this converter by the message's exact type.
connector::json::JsonSerializer::ToJson greetingToJson() {
  return [](const std::unique_ptr<connector::Message>& message) {
    connector::json::JsonObject object = new Poco::JSON::Object;
    object->set("text", static_cast<const Greeting&>(*message).text);
    return object;
  };
}

// Receives the inner value object, not the wrapper around it.
connector::json::JsonSerializer::FromJson greetingFromJson() {
  return [](connector::json::JsonObject object) -> std::unique_ptr<connector::Message> {
    return std::make_unique<Greeting>(object->getValue<std::string>("text"));
  };
}

std::shared_ptr<connector::json::JsonSerializerImpl> serializerWithGreeting() {
  auto serializer = std::make_shared<connector::json::JsonSerializerImpl>();
  serializer->registerType("greeting", typeid(Greeting), greetingToJson(), greetingFromJson());
  return serializer;
}

TEST(JsonSerializerImplTest, WritesTypeAndValueAndReadsThemBack) {
  auto serializer = serializerWithGreeting();
  std::unique_ptr<connector::Message> message = std::make_unique<Greeting>("hi");
  std::ostringstream out;
  serializer->serialize(message, out);
  // Compares the exact text, so key order and the absence of spaces count too.
  EXPECT_EQ(out.str(), R"({"type":"greeting","value":{"text":"hi"}})");
  auto back = serializer->deserialize(
      connector::reactive_streams::makeOneShotPublisher(connector::common::DataBuffer(out.str())));
  EXPECT_EQ(dynamic_cast<Greeting&>(*back.get()).text, "hi");
}

TEST(JsonSerializerImplTest, UnknownTypesAndMalformedInputFailWithTheirTexts) {
  auto serializer = serializerWithGreeting();
  // Removal by C++ type also drops the name "greeting".
  serializer->deregisterType(typeid(Greeting));
  std::unique_ptr<connector::Message> message = std::make_unique<Greeting>("hi");
  try {
    serializer->serializeToJsonObject(message);
    FAIL();
  } catch (const std::invalid_argument& error) {
    // rfind with position 0 is a prefix test; the rest of the text is a type name and is left
    // open.
    EXPECT_EQ(std::string(error.what()).rfind("No JSON conversion for type: ", 0), 0u);
  }
  // "[1" is an unclosed array. The call stands outside the try block because the error is expected
  // from get().
  auto malformed = serializer->deserialize(
      connector::reactive_streams::makeOneShotPublisher(connector::common::DataBuffer("[1")));
  try {
    malformed.get();
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Malformed JSON message.");
  }
}

}  // namespace
