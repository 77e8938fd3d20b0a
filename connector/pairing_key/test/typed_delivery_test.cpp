// The pairing-key providers are reached through the typed delivery of their
// bases: a message of another kind, or none, is refused the same way as by
// every other provider of the connector.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "connector/pairing_key/bayeux_pairing_key_service_provider.h"
#include "connector/pairing_key/v1/length_check_service_provider.h"
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"

namespace connector::pairing_key {
namespace {

struct StrayMessage : Message {};

struct DeliveryCase {
  const char* expected;
  std::function<std::shared_ptr<ServiceProvider>()> make;
};

const std::string kKey = "mobile-key-16byt";

TEST(PairingKeyTypedDelivery, RefusesOtherMessagesWithTheTypedText) {
  const DeliveryCase cases[] = {
      {"class connector::ServiceMessage<class connector::http::HttpServiceProvider>",
       [] { return std::make_shared<v1::PairingKeyHttpServiceProvider>(kKey); }},
      {"class connector::ServiceMessage<class connector::http::HttpServiceProvider>",
       [] { return std::make_shared<BayeuxPairingKeyServiceProvider>(nullptr); }},
      {"class connector::ServiceMessage<class connector::container::v1::ContainerServiceProvider>",
       [] { return std::make_shared<v1::LengthCheckServiceProvider>(kKey); }},
  };
  for (const DeliveryCase& c : cases) {
    SCOPED_TRACE(c.expected);
    std::shared_ptr<ServiceProvider> provider = c.make();
    std::unique_ptr<Message> stray = std::make_unique<StrayMessage>();
    auto refused = provider->deliver(std::move(stray), Address("next"), nullptr);
    EXPECT_NE(stray, nullptr);  // the caller keeps a refused message
    try {
      refused.get();
      ADD_FAILURE() << "delivered";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Incorrect message type. Expected: ") +
                                           c.expected +
                                           " but found class connector::pairing_key::(anonymous "
                                           "namespace)::StrayMessage");
    }
    // No message is a caller error, raised before any future exists.
    EXPECT_THROW(provider->deliver(nullptr, Address("next"), nullptr), std::bad_typeid);
  }
}

}  // namespace
}  // namespace connector::pairing_key
