/*
 * Sends container requests through an in-process connector and checks the replies the dispatcher
 * collects, the order it keeps and the failures it reports. The fixture puts the dispatcher behind
 * one address and a provider that answers in upper case behind another; a registered mapping gives
 * the address for a message name, and a registered factory turns an entry into the message sent
 * there. Fixture and connector share the dispatcher, so a test can add or remove names after
 * SetUp() and before it sends. The tests that expect a failure cover both the sending and the
 * get().
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "connector/connector.h"
#include "connector/container/v1/container_dispatcher.h"

namespace connector::container::v1 {
namespace {

class TextMessage : public Message {
 public:
  explicit TextMessage(std::string text) : text(std::move(text)) {}
  std::string text;
};

// Answers a TextMessage with its text upper-cased after a prefix.
class ShoutProvider : public ServiceProvider {
 public:
  Future<std::unique_ptr<Message>> deliver(std::unique_ptr<Message>&& message, Address&&,
                                           std::shared_ptr<Context>&&) override {
    // The cast to a reference throws std::bad_cast if a factory built some other message.
    std::string text = dynamic_cast<TextMessage&>(*message).text;
    // toupper() is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return makeReadyFuture(std::unique_ptr<Message>(new TextMessage("shout:" + text)));
  }
};

class ContainerDispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connector->addServiceProvider("connector/v1/container",
                                  std::make_shared<ContainerDispatcherServiceProvider>(dispatcher));
    connector->addServiceProvider("connector/v1/shout", std::make_shared<ShoutProvider>());
    dispatcher->registerMessageMapping("Shout", Address("connector/v1/shout"), 0);
    dispatcher->registerMessageFactory("Shout", [](const ContainerEntry& entry) {
      return std::make_unique<TextMessage>(entry.content);
    });
  }

  Future<std::unique_ptr<Message>> send(
      std::map<std::string, std::vector<ContainerEntry>> entries) {
    return connector->handle(std::make_unique<ContainerRequest>(std::move(entries)),
                             Address("connector/v1/container"));
  }

  // GoogleTest builds a new fixture for each test, so names registered or removed in one test do
  // not reach the next.
  std::shared_ptr<Connector> connector = std::make_shared<Connector>();
  std::shared_ptr<ContainerDispatcherImpl> dispatcher = std::make_shared<ContainerDispatcherImpl>();
};

TEST_F(ContainerDispatcherTest, EachEntryBecomesAServiceMessageAndItsReplyIsCollected) {
  std::unique_ptr<Message> reply = send({{"Shout", {{"a", {}}, {"b", {}}}}}).get();
  auto& response = dynamic_cast<ContainerResponse&>(*reply);
  ASSERT_EQ(response.replies["Shout"].size(), 2u);
  EXPECT_EQ(dynamic_cast<TextMessage&>(*response.replies["Shout"][0]).text, "shout:A");
  EXPECT_EQ(dynamic_cast<TextMessage&>(*response.replies["Shout"][1]).text, "shout:B");
}

// Holds each TextMessage until answerAll(), which answers them from another
// thread, last first, with "later:" before the text.
class LaterProvider : public ServiceProvider {
 public:
  Future<std::unique_ptr<Message>> deliver(std::unique_ptr<Message>&& message, Address&&,
                                           std::shared_ptr<Context>&&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The promise sits behind a pointer, so growth of the vector moves the pointer and leaves the
    // promise where it is.
    held_.emplace_back(dynamic_cast<TextMessage&>(*message).text,
                       std::make_unique<Promise<std::unique_ptr<Message>>>());
    return held_.back().second->getFuture();
  }

  void answerAll() {
    // The join means that every held message has its answer when answerAll() returns. The lock is
    // kept while the values are set, so nothing that runs on this thread from setValue() may call
    // deliver() here: the mutex is not recursive.
    std::thread([this] {
      std::lock_guard<std::mutex> lock(mutex_);
      // Answering in reverse exposes a collector that files replies as they complete: the counts
      // would still be right, but the texts would be in the wrong places.
      for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
        it->second->setValue(std::make_unique<TextMessage>("later:" + it->first));
      }
      held_.clear();
    }).join();
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::unique_ptr<Promise<std::unique_ptr<Message>>>>> held_;
};

TEST_F(ContainerDispatcherTest, ManyMessagesOfSeveralNamesAreRepliedToInTheirOrder) {
  auto later = std::make_shared<LaterProvider>();
  connector->addServiceProvider("connector/v1/later", later);
  // "D" is sent with an empty list, to see what a name without entries does to the reply.
  const std::map<std::string, std::size_t> counts{{"A", 3000}, {"B", 1}, {"C", 1500}, {"D", 0}};
  for (const std::string provider : {"shout", "later"}) {
    SCOPED_TRACE(provider);
    std::map<std::string, std::vector<ContainerEntry>> entries;
    for (const auto& [name, count] : counts) {
      // The second pass registers the same names again, and its "later:" prefix shows that the new
      // address has replaced the first.
      dispatcher->registerMessageMapping(name, Address("connector/v1/" + provider), 0);
      // Content and property are joined so that a mix-up between entries shows: entry 7 of "A" has
      // content "A7" and property "i" of "7", giving "A7/7". The lookup is not checked, so every
      // entry sent under these names needs an "i".
      dispatcher->registerMessageFactory(name, [](const ContainerEntry& entry) {
        return std::make_unique<TextMessage>(entry.content + "/" +
                                             entry.properties.find("i")->second);
      });
      auto& list = entries[name];
      for (std::size_t i = 0; i < count; ++i) {
        list.push_back({name + std::to_string(i), {{"i", std::to_string(i)}}});
      }
    }
    Future<std::unique_ptr<Message>> reply = send(std::move(entries));
    // This has to stand between send() and get(): earlier there is nothing to answer, later get()
    // would wait for ever. It also relies on all messages having been delivered by the time send()
    // returns.
    if (provider == "later") later->answerAll();
    std::unique_ptr<Message> message = reply.get();
    auto& response = dynamic_cast<ContainerResponse&>(*message);
    std::map<std::string, std::size_t> replied;
    for (const auto& [name, replies] : response.replies) {
      replied[name] = replies.size();
      for (std::size_t i = 0; i < replies.size(); ++i) {
        // Upper case already, as the shouting leaves it.
        const std::string text = name + std::to_string(i) + "/" + std::to_string(i);
        ASSERT_NE(replies[i], nullptr) << name << " " << i;
        EXPECT_EQ(dynamic_cast<TextMessage&>(*replies[i]).text, provider + ":" + text);
      }
    }
    // Comparing whole maps also proves that "D" has no key at all in the replies, not even one
    // with an empty list.
    EXPECT_EQ(replied, (std::map<std::string, std::size_t>{{"A", 3000}, {"B", 1}, {"C", 1500}}));
  }
}

TEST_F(ContainerDispatcherTest, UnknownNameFailsTheRequest) {
  try {
    send({{"Whisper", {{"a", {}}}}}).get();
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "No message mapping for \"Whisper\".");
  }
}

TEST_F(ContainerDispatcherTest, DeregisteredNameFails) {
  // The factory for "Shout" stays registered, so the missing mapping alone has to make the request
  // fail.
  dispatcher->deregisterMessageMapping("Shout");
  EXPECT_THROW(send({{"Shout", {{"a", {}}}}}).get(), std::runtime_error);
}

TEST_F(ContainerDispatcherTest, ProviderRefusesOtherMessages) {
  EXPECT_THROW(
      connector->handle(std::make_unique<TextMessage>("x"), Address("connector/v1/container"))
          .get(),
      std::invalid_argument);
}

}  // namespace
}  // namespace connector::container::v1
