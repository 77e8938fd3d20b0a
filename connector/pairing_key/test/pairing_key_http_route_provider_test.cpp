/*
 * Checks that a provider's two routes are in the router for exactly as long as the provider
 * exists, also when adding or removing one of them fails. The router is a subclass of the real one
 * that notes each call before it acts or throws, so the tests can compare both the routes left in
 * the table and the order of the calls. Each test holds the router itself and can still look at it
 * once the provider is gone.
 */
#include "connector/pairing_key/pairing_key_http_route_provider.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace connector::pairing_key {
namespace {

const std::string kJson = "/messageservice/json/pairingkey";
const std::string kAsync = "/messageservice/async/pairingkey";

const Address kJsonChain("connector/http/session", "connector/v1/pairingKey", "connector/v1/http");
const Address kSocketChain("connector/http/session", "connector/v1/pairingKey/bayeux",
                           "connector/bayeux/webSocket");

// A router that records the calls in order and can be told to fail.
class RecordingRouter : public http::HttpRouterImpl {
 public:
  void addRoute(const std::string& path, Address address) override {
    calls.push_back("add " + path);
    if (path == failAdd) throw std::runtime_error("router refused");
    HttpRouterImpl::addRoute(path, std::move(address));
  }
  bool removeRoute(const std::string& path) override {
    calls.push_back("remove " + path);
    if (failRemove) throw std::runtime_error("router refused");
    return HttpRouterImpl::removeRoute(path);
  }
  std::vector<std::string> calls;
  std::string failAdd;
  bool failRemove = false;
};

TEST(PairingKeyHttpRouteProviderTest, RoutesLiveExactlyAsLongAsTheProvider) {
  auto router = std::make_shared<RecordingRouter>();
  {
    PairingKeyHttpRouteProvider provider(router, kJsonChain, kSocketChain);
    EXPECT_EQ(router->findRoute(kJson), kJsonChain);
    EXPECT_EQ(router->findRoute(kAsync), kSocketChain);
  }
  EXPECT_FALSE(router->findRoute(kJson).has_value());
  EXPECT_FALSE(router->findRoute(kAsync).has_value());
  EXPECT_EQ(router->calls, (std::vector<std::string>{"add " + kJson, "add " + kAsync,
                                                     "remove " + kJson, "remove " + kAsync}));
}

TEST(PairingKeyHttpRouteProviderTest, DestroyingEitherOfTwoProvidersRemovesBothPaths) {
  auto router = std::make_shared<RecordingRouter>();
  auto first = std::make_unique<PairingKeyHttpRouteProvider>(router, kJsonChain, kSocketChain);
  // Registers the same two paths with the chains swapped. Routes are held by path, not by owner,
  // so the end of the first provider takes these away too.
  PairingKeyHttpRouteProvider second(router, kSocketChain, kJsonChain);
  first.reset();
  EXPECT_FALSE(router->findRoute(kJson).has_value());
  EXPECT_FALSE(router->findRoute(kAsync).has_value());
}

TEST(PairingKeyHttpRouteProviderTest, FailingRemovalDoesNotEscapeDestruction) {
  auto router = std::make_shared<RecordingRouter>();
  {
    PairingKeyHttpRouteProvider provider(router, kJsonChain, kSocketChain);
    // Set only after construction, so the throw comes from within the destructor, where an
    // escaping exception would end the process.
    router->failRemove = true;
  }
  // The removal of kJson has thrown by now, and kAsync is still tried after it.
  EXPECT_EQ(router->calls.back(), "remove " + kAsync);
}

TEST(PairingKeyHttpRouteProviderTest, FailedConstructionLeavesNoRouteBehind) {
  auto router = std::make_shared<RecordingRouter>();
  // kJson is added first and succeeds. A constructor that throws gets no destructor call, so it
  // has to take that route back itself.
  router->failAdd = kAsync;
  EXPECT_THROW(PairingKeyHttpRouteProvider(router, kJsonChain, kSocketChain), std::runtime_error);
  EXPECT_FALSE(router->findRoute(kJson).has_value());
}

}  // namespace
}  // namespace connector::pairing_key
