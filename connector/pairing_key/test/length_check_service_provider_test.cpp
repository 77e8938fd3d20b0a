/*
 * Pins how a declared key length decides whether a ContainerRequest travels on to the next
 * provider or is refused. The table drives a provider built from a fixed key, with a
 * ScriptedContext standing in for the rest of the chain and answering with Passed, so the type of
 * the answer shows that the request got through. Two of the fixture tests build the provider from
 * a shared ConfigurationImpl instead and change connector.pairingKey.key while the provider lives
 * or after it is gone. Refusals surface as exceptions from the handle(...).get() expression.
 */
#include "connector/pairing_key/v1/length_check_service_provider.h"

#include <gtest/gtest.h>

#include "connector/configuration/configuration.h"
#include "stream_doubles.h"

namespace connector::pairing_key::v1 {
namespace {

using container::v1::ContainerEntry;
using container::v1::ContainerRequest;
using container::v1::ContainerResponse;
using container::v1::PropertyMap;
using testing::ScriptedContext;

// Defined here alone, so finding it in the answer proves that the scripted context produced the
// answer and not the provider.
struct Passed : Message {};

// The failures differ by exception: a length that disagrees gives std::runtime_error, text without
// a leading number std::invalid_argument, and a number beyond 32 bits std::out_of_range. The last
// two derive from std::logic_error, so a handler for runtime_error does not catch them.
enum class Outcome { kPassed, kIncorrectKey, kInvalidArgument, kOutOfRange };

struct LengthCase {
  const char* name;
  std::string key;
  // A missing ClientType, one with an empty list and one whose entry has no properties are three
  // separate cases in the table.
  std::map<std::string, std::vector<ContainerEntry>> entries;
  Outcome expected;
};

ContainerEntry declaring(PropertyMap properties) {
  return ContainerEntry{"{}", std::move(properties)};
}

// Exactly 16 bytes long. The rows that declare 16 depend on this, so a new text must keep the
// length.
const std::string k16 = "sixteen-byte-key";

class LengthCheckTableTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(LengthCheckTableTest, LetsOnlyTheConfiguredLengthPass) {
  const LengthCase& c = GetParam();
  auto provider = std::make_shared<LengthCheckServiceProvider>(c.key);
  // These expectations run only when the provider forwards the request; they require that the
  // message type and the address arrive unchanged.
  auto context = std::make_shared<ScriptedContext>([](std::unique_ptr<Message>&& m, Address&& a) {
    EXPECT_NE(dynamic_cast<ContainerRequest*>(m.get()), nullptr);
    EXPECT_EQ(a, Address("connector/v1/clientType", "connector/v1/container"));
    return makeReadyFuture<std::unique_ptr<Message>>(std::make_unique<Passed>());
  });
  // Wrapped in a lambda so that each outcome below can place the call inside its own try block or
  // EXPECT_THROW. The get() rethrows a failure stored in the future, so a failure counts the same
  // whether handle throws directly or through its future.
  auto run = [&] {
    return provider
        ->handle(std::make_unique<ContainerRequest>(c.entries),
                 Address("connector/v1/clientType", "connector/v1/container"), context)
        .get();
  };
  switch (c.expected) {
    case Outcome::kPassed:
      EXPECT_NE(dynamic_cast<Passed*>(run().get()), nullptr);
      break;
    case Outcome::kIncorrectKey:
      try {
        run();
        FAIL() << "passed";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Incorrect pairing key.");
      }
      // The exception alone would not show that the request stopped here; the zero count proves
      // that the next provider never saw it.
      EXPECT_EQ(context->calls(), 0);
      break;
    case Outcome::kInvalidArgument:
      EXPECT_THROW(run(), std::invalid_argument);
      break;
    case Outcome::kOutOfRange:
      EXPECT_THROW(run(), std::out_of_range);
      break;
  }
}

// Without a key, a ClientType entry is refused even when it declares 0, which equals the length of
// the empty key. With a key, an entry that declares nothing passes. In Beyond32Bits, 4294967312 is
// 2^32 + 16, so a parser that cut it to 32 bits would get 16 and let it pass. The names become
// part of the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, LengthCheckTableTest,
    ::testing::Values(
        LengthCase{"NoClientTypeWithKey", k16, {{"NewSession", {declaring({})}}}, Outcome::kPassed},
        LengthCase{"NoClientTypeWithoutKey", "", {}, Outcome::kPassed},
        LengthCase{"EmptyClientTypeWithoutKey", "", {{"ClientType", {}}}, Outcome::kPassed},
        LengthCase{"ClientTypeWithoutKey",
                   "",
                   {{"ClientType", {declaring({{"pklen", "0"}})}}},
                   Outcome::kIncorrectKey},
        LengthCase{
            "NothingDeclaredWithKey", k16, {{"ClientType", {declaring({})}}}, Outcome::kPassed},
        LengthCase{"NothingDeclaredWithoutKey",
                   "",
                   {{"ClientType", {declaring({})}}},
                   Outcome::kIncorrectKey},
        LengthCase{"LowerCaseMatches",
                   k16,
                   {{"ClientType", {declaring({{"pklen", "16"}})}}},
                   Outcome::kPassed},
        LengthCase{"UpperCaseMatches",
                   k16,
                   {{"ClientType", {declaring({{"PKLEN", "16"}})}}},
                   Outcome::kPassed},
        LengthCase{"StaleLength",
                   k16,
                   {{"ClientType", {declaring({{"pklen", "15"}})}}},
                   Outcome::kIncorrectKey},
        LengthCase{"DigitsThenLetters",
                   k16,
                   {{"ClientType", {declaring({{"pklen", "16abc"}})}}},
                   Outcome::kPassed},
        LengthCase{"LowerCaseWins",
                   k16,
                   {{"ClientType", {declaring({{"pklen", "16"}, {"PKLEN", "not read"}})}}},
                   Outcome::kPassed},
        LengthCase{"LowerCaseWinsAgainstMatch",
                   k16,
                   {{"ClientType", {declaring({{"pklen", "15"}, {"PKLEN", "16"}})}}},
                   Outcome::kIncorrectKey},
        LengthCase{"OnlyFirstValueCounts",
                   k16,
                   {{"ClientType", {declaring({{"pklen", "16"}}), declaring({{"pklen", "3"}})}}},
                   Outcome::kPassed},
        LengthCase{"OnlyFirstValueCountsAgainst",
                   k16,
                   {{"ClientType", {declaring({{"pklen", "3"}}), declaring({{"pklen", "16"}})}}},
                   Outcome::kIncorrectKey},
        LengthCase{"NotANumber",
                   k16,
                   {{"ClientType", {declaring({{"pklen", "sixteen"}})}}},
                   Outcome::kInvalidArgument},
        LengthCase{"Beyond32Bits",
                   k16,
                   {{"ClientType", {declaring({{"pklen", "4294967312"}})}}},
                   Outcome::kOutOfRange},
        LengthCase{"FixedTwentyByteKey",
                   std::string(20, 'k'),
                   {{"ClientType", {declaring({{"pklen", "20"}})}}},
                   Outcome::kPassed}),
    [](const auto& info) { return std::string(info.param.name); });

class LengthCheckTest : public ::testing::Test {
 protected:
  // Reduces one request to yes or no. Only std::runtime_error counts as a refusal; a parse failure
  // from a malformed length would escape and fail the test, so callers pass plain numbers.
  bool passes(LengthCheckServiceProvider& provider, const std::string& declared) {
    auto context = std::make_shared<ScriptedContext>([](std::unique_ptr<Message>&&, Address&&) {
      return makeReadyFuture<std::unique_ptr<Message>>(std::make_unique<Passed>());
    });
    std::map<std::string, std::vector<ContainerEntry>> entries{
        {"ClientType", {declaring({{"pklen", declared}})}}};
    try {
      provider.handle(std::make_unique<ContainerRequest>(entries), Address("next"), context).get();
      return true;
    } catch (const std::runtime_error&) {
      return false;
    }
  }

  std::shared_ptr<configuration::ConfigurationImpl> configuration_ =
      std::make_shared<configuration::ConfigurationImpl>();
};

// One provider serves the whole sequence, so each answer must come from the setting as it stands
// at that moment, not from the key at construction.
TEST_F(LengthCheckTest, FollowsTheSettingAndTakesValuesThatAreNotTextAsNoKey) {
  LengthCheckServiceProvider provider(configuration_);
  EXPECT_FALSE(passes(provider, "0"));
  configuration_->set("connector.pairingKey.key", std::string(k16), "user");
  EXPECT_TRUE(passes(provider, "16"));
  configuration_->set("connector.pairingKey.key", std::string(20, 'k'), "user");
  EXPECT_FALSE(passes(provider, "16"));
  EXPECT_TRUE(passes(provider, "20"));
  // An integer replaces the 20-byte text. Refusing 20 shows that the old key is not kept, and
  // refusing 0 shows the same behaviour as with no key at all.
  configuration_->set("connector.pairingKey.key", 7, "user");
  EXPECT_FALSE(passes(provider, "20"));
  EXPECT_FALSE(passes(provider, "0"));
}

TEST_F(LengthCheckTest, ResponsesAreRefused) {
  LengthCheckServiceProvider provider(k16);
  // No script is given, because the response must be refused before anything is forwarded.
  auto context = std::make_shared<ScriptedContext>(nullptr);
  try {
    provider.handle(std::make_unique<ContainerResponse>(), Address("next"), context).get();
    FAIL() << "passed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "LengthCheckServiceProvider response handler not implemented.");
  }
}

// Kept so that the asan build catches a key change reaching the destroyed
// provider; what it can observe is that no watch keeps the provider alive and
// that the change still reaches the watches that remain, once.
TEST_F(LengthCheckTest, DestroyedProviderIsNotReachedByKeyChanges) {
  std::weak_ptr<LengthCheckServiceProvider> gone;
  {
    auto provider = std::make_shared<LengthCheckServiceProvider>(configuration_);
    gone = provider;
  }
  EXPECT_TRUE(gone.expired());
  int changes = 0;
  // The callback captures changes by reference; the counter is declared first and therefore
  // outlives the watcher.
  auto watcher = reactive_streams::subscribe<configuration::OptionValue>(
      configuration_->watchOption("connector.pairingKey.key"),
      [&](configuration::OptionValue&&) { ++changes; });
  // Taken after subscribing, so a value delivered by the subscription itself does not count as a
  // change.
  const int before = changes;
  EXPECT_TRUE(configuration_->set("connector.pairingKey.key", std::string(k16), "user").get());
  EXPECT_EQ(changes, before + 1);
}

}  // namespace
}  // namespace connector::pairing_key::v1
