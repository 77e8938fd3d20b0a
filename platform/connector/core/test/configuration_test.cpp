#include "connector/configuration/configuration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "connector/reactive_streams/subscriber.h"

namespace connector::configuration {
namespace {

const char* const kKey = "connector.pairingKey.key";

// Records the texts it receives; requests `initialDemand` on subscription.
class RecordingSubscriber : public reactive_streams::SubscriberAPI<OptionValue> {
 public:
  explicit RecordingSubscriber(std::uint64_t initialDemand = ~std::uint64_t{0})
      : initialDemand_(initialDemand) {}

  void onSubscribe(std::weak_ptr<reactive_streams::Subscription> subscription) override {
    subscription_ = subscription;
    if (initialDemand_ != 0) subscription.lock()->request(initialDemand_);
  }
  void onNext(OptionValue&& value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.push_back(boost::get<std::string>(value));
    if (throwOnNext) throw std::runtime_error("subscriber failure");
  }
  void onComplete() override { completed = true; }
  void onError(std::exception_ptr) override {}
  Future<bool> getFuture() override { return makeReadyFuture(true); }

  std::vector<std::string> texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  void request(std::uint64_t n) { subscription_.lock()->request(n); }
  void cancel() { subscription_.lock()->cancel(); }

  bool throwOnNext = false;
  std::atomic<bool> completed{false};

 private:
  std::uint64_t initialDemand_;
  std::weak_ptr<reactive_streams::Subscription> subscription_;
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

using Texts = std::vector<std::string>;

class ConfigurationTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingSubscriber> watch(std::uint64_t demand = ~std::uint64_t{0}) {
    auto subscriber = std::make_shared<RecordingSubscriber>(demand);
    config->watchOption(kKey)->subscribe(subscriber);
    return subscriber;
  }
  void set(const std::string& text, const std::string& source = "user") {
    config->set(kKey, text, source);
  }

  std::shared_ptr<ConfigurationImpl> config = std::make_shared<ConfigurationImpl>();
};

TEST_F(ConfigurationTest, WatcherGetsCurrentValueThenEachChange) {
  set("one");
  auto subscriber = watch();
  set("two");
  set("three");
  EXPECT_EQ(subscriber->texts(), (Texts{"one", "two", "three"}));
}

TEST_F(ConfigurationTest, WatcherOfAnUnsetKeyGetsOnlyLaterValues) {
  auto subscriber = watch();
  EXPECT_TRUE(subscriber->texts().empty());
  set("one");
  EXPECT_EQ(subscriber->texts(), (Texts{"one"}));
}

TEST_F(ConfigurationTest, UnchangedValueIsNotPublished) {
  auto subscriber = watch();
  set("same");
  EXPECT_FALSE(config->set(kKey, std::string("same"), "user").get());
  set("same", "other");  // another source, same effective value
  EXPECT_EQ(subscriber->texts(), (Texts{"same"}));
}

TEST_F(ConfigurationTest, DefaultSourceRanksLowest) {
  auto subscriber = watch();
  set("", "default");
  set("secret", "user");
  EXPECT_FALSE(config->set(kKey, std::string("fallback"), "default").get());
  EXPECT_EQ(boost::get<std::string>(*config->get(kKey)), "secret");
  config->unset(kKey, "user");
  EXPECT_EQ(boost::get<std::string>(*config->get(kKey)), "fallback");
  EXPECT_EQ(subscriber->texts(), (Texts{"", "secret", "fallback"}));
}

TEST_F(ConfigurationTest, MostRecentNonDefaultSourceWins) {
  set("a", "user");
  set("b", "session");
  EXPECT_EQ(boost::get<std::string>(*config->get(kKey)), "b");
  set("c", "user");
  EXPECT_EQ(boost::get<std::string>(*config->get(kKey)), "c");
}

TEST_F(ConfigurationTest, GetHasAndKeys) {
  EXPECT_FALSE(config->has(kKey));
  EXPECT_FALSE(config->get(kKey).has_value());
  config->set("n", 5, "user");
  set("x");
  EXPECT_TRUE(config->has(kKey));
  EXPECT_EQ(boost::get<int>(*config->get("n")), 5);
  EXPECT_EQ(config->keys(), (std::set<std::string>{"n", kKey}));
}

TEST_F(ConfigurationTest, ThrowingSubscriberBreaksNeitherOthersNorThePublisher) {
  auto failing = watch();
  failing->throwOnNext = true;
  auto healthy = watch();
  set("one");
  set("two");
  EXPECT_EQ(failing->texts(), (Texts{"one", "two"}));
  EXPECT_EQ(healthy->texts(), (Texts{"one", "two"}));
}

TEST_F(ConfigurationTest, DemandIsRespected) {
  set("one");
  auto subscriber = watch(0);
  set("two");
  EXPECT_TRUE(subscriber->texts().empty());
  subscriber->request(1);
  EXPECT_EQ(subscriber->texts(), (Texts{"one"}));
  set("three");
  subscriber->request(5);
  EXPECT_EQ(subscriber->texts(), (Texts{"one", "two", "three"}));
}

TEST_F(ConfigurationTest, CancelledSubscriberGetsNothingMore) {
  auto subscriber = watch();
  set("one");
  subscriber->cancel();
  set("two");
  EXPECT_EQ(subscriber->texts(), (Texts{"one"}));
}

TEST_F(ConfigurationTest, WatchOutlivesTheDroppedPublisherAndEndsWithTheConfiguration) {
  auto subscriber = watch();  // the publisher is a temporary
  set("one");
  EXPECT_EQ(subscriber->texts(), (Texts{"one"}));
  config.reset();
  EXPECT_TRUE(subscriber->completed);
}

TEST_F(ConfigurationTest, ConcurrentSetAndWatchDeliverEveryChangeInOrder) {
  constexpr int kValues = 300;
  std::vector<std::shared_ptr<RecordingSubscriber>> subscribers;
  std::mutex subscribersMutex;
  std::thread setter([&] {
    for (int i = 1; i <= kValues; ++i) set(std::to_string(i));
  });
  std::vector<std::thread> watchers;
  for (int t = 0; t < 3; ++t) {
    watchers.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        auto subscriber = watch();
        std::lock_guard<std::mutex> lock(subscribersMutex);
        subscribers.push_back(subscriber);
      }
    });
  }
  setter.join();
  for (auto& w : watchers) w.join();
  for (const auto& subscriber : subscribers) {
    Texts texts = subscriber->texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), std::to_string(kValues));
    // Consecutive values, no gap and no repeat, from whatever it saw first.
    for (std::size_t i = 1; i < texts.size(); ++i) {
      EXPECT_EQ(std::stoi(texts[i]), std::stoi(texts[i - 1]) + 1);
    }
  }
}

// With several setters racing, every watcher ends on the value in force.
TEST_F(ConfigurationTest, ConcurrentSettersLeaveEveryWatcherOnTheFinalValue) {
  std::vector<std::shared_ptr<RecordingSubscriber>> subscribers;
  for (int i = 0; i < 4; ++i) subscribers.push_back(watch());
  std::vector<std::thread> setters;
  for (int t = 0; t < 4; ++t) {
    setters.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) set(std::to_string(t * 1000 + i), "source" + std::to_string(t));
    });
  }
  for (auto& s : setters) s.join();
  const std::string final = boost::get<std::string>(*config->get(kKey));
  for (const auto& subscriber : subscribers) EXPECT_EQ(subscriber->texts().back(), final);
}

}  // namespace
}  // namespace connector::configuration
