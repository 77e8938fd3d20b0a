// How each provider that follows the pairing-key setting treats the
// configuration service: the default it puts, the watch it keeps, values that
// are not texts, and the end of the watch with the provider.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/variant/get.hpp>

#include "ostrel/diagnostic_logger.h"

#include "connector/container/v1/container_request.h"
#include "connector/http/http_request.h"
#include "connector/pairing_key/bayeux_pairing_key_service_provider.h"
#include "connector/pairing_key/pairing_key_cipher.h"
#include "connector/pairing_key/v1/length_check_service_provider.h"
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"
#include "stream_doubles.h"

namespace connector::pairing_key {
namespace {

using testing::FakeConfiguration;
using testing::ScriptedContext;

// Eleven characters long, which is the length that the LengthCheck probe declares.
const std::string kKey = "a-valid-key";

// Sends the provider a request that passes with kKey and counts whether it
// reached the next hop.
using Probe = std::function<void(ServiceProvider&, std::shared_ptr<Context>)>;

// Hides the differences between the providers, so that each test below runs unchanged on all of
// them. make builds one on the given configuration, and probe knows which request that provider
// lets through.
struct ProviderCase {
  const char* name;
  std::function<std::shared_ptr<ServiceProvider>(std::shared_ptr<configuration::Configuration>)>
      make;
  Probe probe;
};

// The failure ends each probe at this hop; the tests look only at how often it was called.
std::shared_ptr<ScriptedContext> countingHop() {
  return std::make_shared<ScriptedContext>([](std::unique_ptr<Message>&&, Address&&) {
    return makeFailedFuture(std::runtime_error("end of the chain"));
  });
}

// Swallows what the future holds, be it the hop's deliberate failure or a refusal. An exception
// thrown by handle itself arises while the argument is built, outside this try, and so still fails
// the test.
void ignoreFailure(Future<std::unique_ptr<Message>> reply) {
  try {
    reply.get();
  } catch (const std::exception&) {
  }
}

class SettingWatchTest : public ::testing::TestWithParam<ProviderCase> {
 protected:
  std::shared_ptr<FakeConfiguration> configuration_ = std::make_shared<FakeConfiguration>();
};

TEST_P(SettingWatchTest, PutsTheEmptyDefaultThenWatchesTheKey) {
  auto provider = GetParam().make(configuration_);
  const auto sets = configuration_->sets();
  // The fake records each set but does not pass it to the watcher, so in these tests a key reaches
  // the provider only through publish.
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].key, "connector.pairingKey.key");
  EXPECT_EQ(boost::get<std::string>(sets[0].value), "");
  EXPECT_EQ(sets[0].source, "default");
  EXPECT_EQ(configuration_->watched(), std::vector<std::string>{"connector.pairingKey.key"});
}

// A revocation must not fail silently: a value of another kind withdraws the
// key, and the warning never carries the key.
TEST_P(SettingWatchTest, ValueThatIsNotATextWithdrawsTheKeyWithAWarning) {
  // One value each of four other kinds the setting can hold. The list contains the key itself, so
  // a warning that printed the value would differ from the expected text.
  const configuration::OptionValue notTexts[] = {42, std::wstring(L"wide-text-key"),
                                                 std::vector<std::string>{kKey}, true};
  auto provider = GetParam().make(configuration_);
  for (const auto& value : notTexts) {
    SCOPED_TRACE(value.which());
    // Puts a good key back for each round, so that every value has one to withdraw. The true
    // result also shows that the watch survived the bad value of the round before.
    EXPECT_TRUE(configuration_->publish(kKey));
    auto before = countingHop();
    GetParam().probe(*provider, before);
    // Proves that the probe passes with the key, so that the zero further down can only come from
    // the published value.
    EXPECT_EQ(before->calls(), 1);

    std::vector<std::string> logged;
    {
      // Captures only what publish causes, as the probes run outside this block. The fake delivers
      // on the calling thread, so the warning is there once publish returns, and it is copied out
      // before the sink goes away.
      fl::log::capturing_sink log;
      EXPECT_NO_THROW(configuration_->publish(value));
      logged = log.messages("connector::pairing_key::bayeux");
    }
    EXPECT_EQ(logged, std::vector<std::string>{
                          "The setting connector.pairingKey.key holds a value that is not a "
                          "text; pairing is refused until a text is set"});
    auto after = countingHop();
    GetParam().probe(*provider, after);
    EXPECT_EQ(after->calls(), 0);
  }
}

TEST_P(SettingWatchTest, DestructionEndsTheWatch) {
  auto provider = GetParam().make(configuration_);
  EXPECT_FALSE(configuration_->watchCancelled());
  provider.reset();
  // Dropping the last reference has to cancel the subscription. The source then lets go of its
  // subscriber, and the publish below reports that nobody took the value.
  EXPECT_TRUE(configuration_->watchCancelled());
  EXPECT_FALSE(configuration_->publish(std::string("reaches-nobody")));
}

INSTANTIATE_TEST_SUITE_P(
    Providers, SettingWatchTest,
    ::testing::Values(
        ProviderCase{"HttpProvider",
                     [](std::shared_ptr<configuration::Configuration> c) {
                       return std::make_shared<v1::PairingKeyHttpServiceProvider>(std::move(c));
                     },
                     [](ServiceProvider& p, std::shared_ptr<Context> context) {
                       // A lower-case get needs no sealed body, so whether it is forwarded depends
                       // only on a key being set. The cast to a reference throws if make and probe
                       // do not belong together.
                       ignoreFailure(dynamic_cast<v1::PairingKeyHttpServiceProvider&>(p).handle(
                           std::make_unique<http::HttpRequest>("get", "/"), Address("next"),
                           std::move(context)));
                     }},
        ProviderCase{"LengthCheck",
                     [](std::shared_ptr<configuration::Configuration> c) {
                       return std::make_shared<v1::LengthCheckServiceProvider>(std::move(c));
                     },
                     [](ServiceProvider& p, std::shared_ptr<Context> context) {
                       auto request = std::make_unique<container::v1::ContainerRequest>();
                       // Declares the key's length as decimal text, here "11"; the key itself is
                       // not part of the request.
                       request->entries["ClientType"].push_back(
                           {"mobile", {{"pklen", std::to_string(kKey.size())}}});
                       ignoreFailure(dynamic_cast<v1::LengthCheckServiceProvider&>(p).handle(
                           std::move(request), Address("next"), std::move(context)));
                     }},
        ProviderCase{"Gate",
                     [](std::shared_ptr<configuration::Configuration> c) {
                       return std::make_shared<BayeuxPairingKeyServiceProvider>(std::move(c));
                     },
                     [](ServiceProvider& p, std::shared_ptr<Context> context) {
                       auto request = std::make_unique<http::HttpRequest>("get", "/bayeux");
                       request->headers.emplace("upgrade", "websocket");
                       // The token is made from the same key that the test publishes, so the
                       // upgrade passes while that key is in force and stops at the gate once it
                       // is withdrawn.
                       request->cookies.emplace("pem", makePairingToken(kKey));
                       ignoreFailure(dynamic_cast<BayeuxPairingKeyServiceProvider&>(p).handle(
                           std::move(request), Address("next"), std::move(context)));
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace connector::pairing_key
