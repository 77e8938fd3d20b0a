#include "connector/connector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "connector/context_handle.h"

namespace connector {
namespace {

class TextMessage : public Message {
 public:
  explicit TextMessage(std::string text) : text(std::move(text)) {}
  std::string text;
};

// Appends its name to the message's text and passes it on to the rest of the
// address; at the end of the chain it answers with the text.
class RelayProvider : public ServiceProvider {
 public:
  explicit RelayProvider(std::string name) : name_(std::move(name)) {}

  Future<std::unique_ptr<Message>> deliver(std::unique_ptr<Message>&& message, Address&& address,
                                           std::shared_ptr<Context>&& context) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      receivedRest_ = address;
    }
    auto& text = dynamic_cast<TextMessage&>(*message).text;
    text += (text.empty() ? "" : ",") + name_;
    if (address.empty()) return makeReadyFuture(std::move(message));
    return context->handle(std::move(message), std::move(address));
  }

  Address receivedRest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return receivedRest_;
  }

 private:
  std::string name_;
  mutable std::mutex mutex_;
  Address receivedRest_;
};

std::string replyText(Future<std::unique_ptr<Message>>&& future) {
  return dynamic_cast<TextMessage&>(*future.get()).text;
}

std::string failureText(Future<std::unique_ptr<Message>>&& future) {
  try {
    future.get();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no failure";
}

class ConnectorTest : public ::testing::Test {
 protected:
  std::shared_ptr<RelayProvider> add(const std::string& address) {
    auto provider = std::make_shared<RelayProvider>(address);
    connector->addServiceProvider(address, provider);
    return provider;
  }

  Future<std::unique_ptr<Message>> send(Address address) {
    return connector->handle(std::make_unique<TextMessage>(""), std::move(address));
  }

  std::shared_ptr<Connector> connector = std::make_shared<Connector>();
};

TEST_F(ConnectorTest, DeliversAlongTheChainWithTheRestOfTheAddress) {
  auto a = add("a");
  auto b = add("b");
  auto c = add("c");
  EXPECT_EQ(replyText(send(Address("a", "b", "c"))), "a,b,c");
  EXPECT_EQ(a->receivedRest(), Address("b", "c"));
  EXPECT_EQ(b->receivedRest(), Address("c"));
  EXPECT_TRUE(c->receivedRest().empty());
}

TEST_F(ConnectorTest, MissingHopFailsTheFutureNamingTheAddress) {
  add("a");
  EXPECT_EQ(failureText(send(Address("a", "missing"))),
            "No service provider at address \"missing\" (route \"missing\").");
  EXPECT_EQ(failureText(send(Address("missing", "a"))),
            "No service provider at address \"missing\" (route \"missing -> a\").");
  EXPECT_EQ(failureText(send(Address("?skipped", "missing", "a"))),
            "No service provider at address \"missing\" (route \"?skipped -> missing -> a\").");
}

TEST_F(ConnectorTest, EmptyAddressFails) {
  EXPECT_EQ(failureText(send(Address())), "Cannot deliver a message along an empty address.");
}

TEST_F(ConnectorTest, OptionalHopIsSkippedWhenAbsent) {
  add("a");
  add("c");
  EXPECT_EQ(replyText(send(Address("a", "?b", "c"))), "a,c");
  EXPECT_EQ(failureText(send(Address("?b"))), "No service provider left on route \"?b\".");
}

TEST_F(ConnectorTest, OptionalHopIsUsedWhenPresent) {
  add("a");
  auto b = add("b");
  add("c");
  EXPECT_EQ(replyText(send(Address("a", "?b", "c"))), "a,b,c");
  EXPECT_EQ(b->receivedRest(), Address("c"));
}

TEST_F(ConnectorTest, RemovedProviderIsUnreachableAndReleased) {
  std::weak_ptr<RelayProvider> weak = add("a");
  EXPECT_EQ(connector->listServiceProviders(), std::set<std::string>{"a"});
  EXPECT_TRUE(connector->removeServiceProvider("a"));
  EXPECT_FALSE(connector->removeServiceProvider("a"));
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(connector->listServiceProviders().empty());
  EXPECT_EQ(failureText(send(Address("a"))), "No service provider at address \"a\" (route \"a\").");
}

// Adds, replacements and removals in a scrambled order, with removed
// addresses added again, against a plain map: every address must find the
// provider added last under it, the list must be in address order, and each
// removed or replaced provider must be released.
TEST_F(ConnectorTest, TableFollowsAddsReplacementsAndRemovalsInAnyOrder) {
  std::map<std::string, std::shared_ptr<RelayProvider>> model;
  std::vector<std::weak_ptr<RelayProvider>> dropped;
  auto put = [&](const std::string& address) {
    if (auto it = model.find(address); it != model.end()) dropped.push_back(it->second);
    model[address] = add(address);
  };
  auto drop = [&](const std::string& address) {
    auto it = model.find(address);
    ASSERT_EQ(connector->removeServiceProvider(address), it != model.end()) << address;
    if (it == model.end()) return;
    dropped.push_back(it->second);
    model.erase(it);
  };
  auto check = [&] {
    std::set<std::string> expected;
    for (const auto& [address, provider] : model) {
      expected.insert(address);
      EXPECT_EQ(connector->getServiceProvider(address), provider) << address;
    }
    EXPECT_EQ(connector->listServiceProviders(), expected);
    for (const auto& weak : dropped) EXPECT_TRUE(weak.expired());
  };
  for (int i = 0; i < 40; ++i) put("p" + std::to_string((i * 17) % 40));
  check();
  for (int i = 0; i < 40; i += 3) drop("p" + std::to_string(i));
  drop("absent");
  check();
  for (int i = 0; i < 40; i += 6) put("p" + std::to_string(i));  // reuses removed slots
  for (int i = 1; i < 40; i += 7) put("p" + std::to_string(i));  // replaces in place
  put("a-new-address-longer-than-the-short-buffer");
  check();
  for (const std::string& address : connector->listServiceProviders()) drop(address);
  check();
  EXPECT_EQ(connector->getServiceProvider("p1"), nullptr);
}

TEST_F(ConnectorTest, RefusesBadAdditions) {
  EXPECT_THROW(connector->addServiceProvider("", std::make_shared<RelayProvider>("x")),
               std::invalid_argument);
  EXPECT_THROW(connector->addServiceProvider("?x", std::make_shared<RelayProvider>("x")),
               std::invalid_argument);
  EXPECT_THROW(connector->addServiceProvider("x", nullptr), std::invalid_argument);
}

class ThrowingProvider : public ServiceProvider {
 public:
  Future<std::unique_ptr<Message>> deliver(std::unique_ptr<Message>&&, Address&&,
                                           std::shared_ptr<Context>&&) override {
    throw std::runtime_error("boom");
  }
};

TEST_F(ConnectorTest, ProviderExceptionBecomesAFailedFuture) {
  connector->addServiceProvider("t", std::make_shared<ThrowingProvider>());
  EXPECT_EQ(failureText(send(Address("t"))), "boom");
}

TEST_F(ConnectorTest, ContextOutlivingTheConnectorFailsCleanly) {
  std::shared_ptr<Context> context = connector->newContext();
  connector.reset();
  EXPECT_EQ(failureText(context->handle(std::make_unique<TextMessage>(""), Address("a"))),
            "Cannot deliver to \"a\": the connector no longer exists.");
}

TEST_F(ConnectorTest, StopClearsTheRunningFlagOfEveryProvider) {
  auto a = add("a");
  connector->stop();
  EXPECT_FALSE(a->isRunning());
  connector->start();
  EXPECT_TRUE(a->isRunning());
}

TEST_F(ConnectorTest, ConcurrentAddRemoveAndSend) {
  add("stable");
  add("end");
  std::atomic<bool> done{false};
  std::thread churn([&] {
    for (int i = 0; i < 500; ++i) {
      add("flaky");
      connector->removeServiceProvider("flaky");
    }
    done = true;
  });
  std::vector<std::thread> senders;
  std::atomic<int> failures{0};
  for (int t = 0; t < 3; ++t) {
    senders.emplace_back([&] {
      while (!done) {
        const std::string text = replyText(send(Address("stable", "?flaky", "end")));
        if (text != "stable,end" && text != "stable,flaky,end") ++failures;
      }
    });
  }
  churn.join();
  for (auto& s : senders) s.join();
  EXPECT_EQ(failures, 0);
}

TEST(AddressTest, HoldsUpToEightHops) {
  Address full("1", "2", "3", "4", "5", "6", "7", "8");
  EXPECT_EQ(full.size(), 8u);
  EXPECT_THROW(Address({"1", "2", "3", "4", "5", "6", "7", "8", "9"}), std::invalid_argument);
  EXPECT_EQ(full.pop(), "1");
  EXPECT_EQ(full.front(), "2");
  EXPECT_EQ(full.rest(), Address("3", "4", "5", "6", "7", "8"));
  EXPECT_THROW(Address().pop(), std::out_of_range);
}

TEST(ContextTest, AttributesKeepValueAndMode) {
  Context context;
  EXPECT_FALSE(context.hasAttribute("clientType"));
  context.setAttribute("clientType", std::string("mobile"), 2);
  EXPECT_TRUE(context.hasAttribute("clientType"));
  EXPECT_EQ(boost::any_cast<std::string>(context.getAttribute("clientType")), "mobile");
  EXPECT_EQ(context.getAttributeMode("clientType"), 2);
  EXPECT_TRUE(context.getAttribute("other").empty());
}

TEST(ContextTest, UnboundContextFailsToDeliver) {
  auto context = std::make_shared<Context>();
  EXPECT_EQ(failureText(context->handle(std::make_unique<TextMessage>(""), Address("a", "b"))),
            "Cannot deliver to \"a -> b\": the context is not bound to a connector.");
}

}  // namespace
}  // namespace connector
