/*
 * Checks that a ContainerRequest is split into one message per entry, that these travel through
 * the connector, and that their replies come back grouped by name. SetUp() registers the
 * dispatcher and a ShoutProvider with the connector, then gives the dispatcher the address and the
 * factory for "Shout". An entry thus goes from the request through the factory to ShoutProvider,
 * and its answer ends up in the replies of the ContainerResponse.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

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
    std::string text = dynamic_cast<TextMessage&>(*message).text;
    // std::toupper is undefined for negative values other than EOF, and a plain char may be
    // negative, hence the cast to unsigned char first.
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
    // Mapping and factory are joined by the name, which must equal the key used in the request:
    // one says where the message goes, the other builds it from the entry.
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

  std::shared_ptr<Connector> connector = std::make_shared<Connector>();
  std::shared_ptr<ContainerDispatcherImpl> dispatcher = std::make_shared<ContainerDispatcherImpl>();
};

TEST_F(ContainerDispatcherTest, EachEntryBecomesAServiceMessageAndItsReplyIsCollected) {
  std::unique_ptr<Message> reply = send({{"Shout", {{"a", {}}, {"b", {}}}}}).get();
  auto& response = dynamic_cast<ContainerResponse&>(*reply);
  // Must stop the test on a mismatch, because the lines below index the vector. The reply order
  // follows the entry order, so "a" gives element 0.
  ASSERT_EQ(response.replies["Shout"].size(), 2u);
  EXPECT_EQ(dynamic_cast<TextMessage&>(*response.replies["Shout"][0]).text, "shout:A");
  EXPECT_EQ(dynamic_cast<TextMessage&>(*response.replies["Shout"][1]).text, "shout:B");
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
  // The factory stays registered, so this shows that a name without a mapping fails even when its
  // message could be built.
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
