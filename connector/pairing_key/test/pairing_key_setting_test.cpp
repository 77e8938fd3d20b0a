// How each provider that follows the pairing-key setting treats the
// configuration service: the default it puts, the watch it keeps, values that
// are not texts, and the end of the watch with the provider.

#include <gtest/gtest.h>

#include <functional>

#include <boost/variant/get.hpp>

#include "connector/pairing_key/bayeux_pairing_key_service_provider.h"
#include "connector/pairing_key/v1/length_check_service_provider.h"
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"
#include "stream_doubles.h"

namespace connector::pairing_key {
namespace {

using testing::FakeConfiguration;

struct ProviderCase {
  const char* name;
  std::function<std::shared_ptr<ServiceProvider>(std::shared_ptr<configuration::Configuration>)>
      make;
};

class SettingWatchTest : public ::testing::TestWithParam<ProviderCase> {
 protected:
  std::shared_ptr<FakeConfiguration> configuration_ = std::make_shared<FakeConfiguration>();
};

TEST_P(SettingWatchTest, PutsTheEmptyDefaultThenWatchesTheKey) {
  auto provider = GetParam().make(configuration_);
  const auto sets = configuration_->sets();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].key, "connector.pairingKey.key");
  EXPECT_EQ(boost::get<std::string>(sets[0].value), "");
  EXPECT_EQ(sets[0].source, "default");
  EXPECT_EQ(configuration_->watched(), std::vector<std::string>{"connector.pairingKey.key"});
}

TEST_P(SettingWatchTest, ValueThatIsNotATextGoesBackToThePublisherAsBadGet) {
  auto provider = GetParam().make(configuration_);
  EXPECT_TRUE(configuration_->publish(std::string("a-valid-key")));
  EXPECT_THROW(configuration_->publish(42), boost::bad_get);
  EXPECT_THROW(configuration_->publish(std::wstring(L"wide-text-key")), boost::bad_get);
}

TEST_P(SettingWatchTest, DestructionEndsTheWatch) {
  auto provider = GetParam().make(configuration_);
  EXPECT_FALSE(configuration_->watchCancelled());
  provider.reset();
  EXPECT_TRUE(configuration_->watchCancelled());
  EXPECT_FALSE(configuration_->publish(std::string("reaches-nobody")));
}

INSTANTIATE_TEST_SUITE_P(
    Providers, SettingWatchTest,
    ::testing::Values(
        ProviderCase{"HttpProvider",
                     [](std::shared_ptr<configuration::Configuration> c) {
                       return std::make_shared<v1::PairingKeyHttpServiceProvider>(std::move(c));
                     }},
        ProviderCase{"LengthCheck",
                     [](std::shared_ptr<configuration::Configuration> c) {
                       return std::make_shared<v1::LengthCheckServiceProvider>(std::move(c));
                     }},
        ProviderCase{"Gate",
                     [](std::shared_ptr<configuration::Configuration> c) {
                       return std::make_shared<BayeuxPairingKeyServiceProvider>(std::move(c));
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace connector::pairing_key
