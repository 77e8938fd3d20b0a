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

// Counts, read as a 32-bit int, for the values of the wrong size and kind.
struct Tally : connector::Message {
  explicit Tally(int count) : count(count) {}
  int count;
};

TEST(JsonSerializerImplTest, NumbersOutOfRangeAndValuesOfTheWrongKindAreMalformed) {
  auto serializer = serializerWithGreeting();
  serializer->registerType(
      "tally", typeid(Tally),
      [](const std::unique_ptr<connector::Message>&) -> connector::json::JsonObject {
        throw std::logic_error("not written here");
      },
      [](connector::json::JsonObject object) -> std::unique_ptr<connector::Message> {
        return std::make_unique<Tally>(object->getValue<int>("count"));
      });
  const std::string kMalformed = "Malformed JSON message.";
  struct Case {
    const char* type;
    const char* value;    // its JSON
    std::string outcome;  // the text or count read, or the failure
  };
  const Case cases[] = {
      {"greeting", R"({"text":"hi","n":18446744073709551615})", "hi"},
      {"greeting", R"({"text":"hi","n":-9223372036854775808})", "hi"},
      {"greeting", R"({"text":"hi","n":[-0,0,1.5e3,-18446744073709551616.5,1E+2]})", "hi"},
      {"greeting", R"({"text":"18446744073709551616","n\"":"-9223372036854775809"})",
       "18446744073709551616"},
      {"greeting", R"({"text":"hi","n":18446744073709551616})", kMalformed},
      {"greeting", R"({"text":"hi","n":-9223372036854775809})", kMalformed},
      {"greeting", R"({"text":"hi","n":[{"m":36893488147419103232}]})", kMalformed},
      {"greeting", R"({"text":"hi","n":1e400})", kMalformed},
      {"greeting", R"({"text":null})", kMalformed},
      {"greeting", R"({})", kMalformed},
      {"tally", R"({"count":-2147483648})", "-2147483648"},
      {"tally", R"({"count":2147483648})", kMalformed},
      {"tally", R"({"count":"many"})", kMalformed},
      {"tally", R"({"count":null})", kMalformed},
  };
  auto outcomeOf = [](connector::Future<std::unique_ptr<connector::Message>>&& reply) {
    try {
      std::unique_ptr<connector::Message> message = reply.get();
      if (auto* tally = dynamic_cast<Tally*>(message.get())) return std::to_string(tally->count);
      return dynamic_cast<Greeting&>(*message).text;
    } catch (const std::invalid_argument& error) {
      return std::string(error.what());
    } catch (const std::exception& error) {
      return std::string("not the serializer's error: ") + error.what();
    }
  };
  auto stream = [](const std::string& text) {
    return connector::reactive_streams::makeOneShotPublisher(connector::common::DataBuffer(text));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string wrapped =
        std::string(R"({"type":")") + c.type + R"(","value":)" + c.value + "}";
    EXPECT_EQ(outcomeOf(serializer->deserialize(stream(wrapped))), c.outcome);
    EXPECT_EQ(outcomeOf(serializer->deserialize(c.type, stream(c.value))), c.outcome);
  }
}

}  // namespace
