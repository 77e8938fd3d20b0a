// What one container request costs on its way through the container stage,
// the dispatcher and an echo service, in process. This program counts the
// bytes the C++ heap holds (heap_count.h; the entries, messages, replies,
// futures and texts all allocate through operator new, the request and reply
// bodies, data buffers, do not), so that each case can compare the peak held
// while a request is answered with its text or its number of messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "connector/connector.h"
#include "connector/container/v1/container_dispatcher.h"
#include "connector/http/http_response.h"
#include "connector/reactive_streams/reactive_streams.h"
#include "connector/stand_in/mobile_route_hops.h"
#include "heap_count.h"

namespace connector::stand_in {
namespace {

using common::DataBuffer;

// {"messages":{"Echo":[{},{},...]}}, the request of the most messages a body
// of its size can hold.
std::string emptyEchoes(std::size_t count) {
  std::string json = R"({"messages":{"Echo":[)";
  json.reserve(json.size() + 3 * count + 3);
  for (std::size_t i = 0; i < count; ++i) json += i == 0 ? "{}" : ",{}";
  return json + "]}}";
}

class ContainerMemoryTest : public ::testing::Test {
 protected:
  // The stage, the client-type stage and the dispatcher, with "Echo"
  // entries going to the echo service, as the mobile JSON route has them.
  void route(const std::string& stage, ContainerStageSettings settings) {
    connector->addServiceProvider(stage, std::make_shared<ContainerHttpProvider>(pool, settings));
  }

  void SetUp() override {
    auto dispatcher = std::make_shared<container::v1::ContainerDispatcherImpl>();
    dispatcher->registerMessageMapping("Echo", Address("echo"), 0);
    dispatcher->registerMessageFactory("Echo", [](const container::v1::ContainerEntry& entry) {
      return std::make_unique<TextMessage>(entry.content);
    });
    connector->addServiceProvider("clientType",
                                  std::make_shared<ContainerPassThroughProvider>("ClientType"));
    connector->addServiceProvider(
        "container",
        std::make_shared<container::v1::ContainerDispatcherServiceProvider>(dispatcher));
    connector->addServiceProvider("echo", std::make_shared<EchoServiceProvider>());
  }

  struct Answer {
    int status;
    std::string body;
    std::size_t peak;  // bytes held at the peak, beyond those held before
  };

  // Posts the text to the stage and reads the reply's body.
  Answer post(const std::string& stage, const std::string& text) {
    auto request = std::make_unique<http::HttpRequest>();
    request->method = "post";
    request->body = reactive_streams::makeOneShotPublisher(DataBuffer(text));
    Answer answer{0, {}, 0};
    answer.peak = heap_count::peakOf([&] {
      std::unique_ptr<Message> reply =
          connector
              ->handle(std::unique_ptr<Message>(std::move(request)),
                       Address(stage, "clientType", "container"), connector->newContext())
              .get();
      auto* response = dynamic_cast<http::HttpResponse*>(reply.get());
      if (response) {
        answer.status = response->status;
        answer.body = readWholeBody(std::move(response->body));
      }
    });
    return answer;
  }

  // The body, or its size when it is too long to show.
  static std::string shown(const std::string& body) {
    return body.size() <= 80 ? body : "(" + std::to_string(body.size()) + " bytes)";
  }

  static void report(const char* what, std::size_t bytes, std::size_t per, const char* unit) {
    std::printf("%s: peak %.1f MB, %.1f bytes a%s\n", what, bytes / 1e6,
                static_cast<double>(bytes) / per, unit);
    ::testing::Test::RecordProperty(what, std::to_string(bytes));
  }

  std::shared_ptr<WorkerPool> pool = std::make_shared<WorkerPool>(2);
  std::shared_ptr<Connector> connector = std::make_shared<Connector>("memory test");
};

TEST_F(ContainerMemoryTest, ARequestPastTheCapIsRefusedBeforeItCostsMoreThanAFractionOfItsText) {
  route("stage", ContainerStageSettings{});
  // 5.85 MB: the most empty messages a body under the web server's 8 MiB cap
  // holds once sealed.
  const std::string json = emptyEchoes(1950000);
  const Answer answer = post("stage", json);
  report("1.95 million messages past the default cap", answer.peak, json.size(), " byte of JSON");
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(shown(answer.body), "Too many container messages.");
  EXPECT_LT(answer.peak, json.size() / 100);
}

TEST_F(ContainerMemoryTest, EachMessageCostsLittleMoreThanItsEntryItsMessageAndItsReply) {
  // The entries are let go as their messages are built and each message as
  // it is delivered: at the peak an entry (80 bytes here) and a message (a
  // text message and its pointer, 56) are held for each; the replies and
  // their JSON come after. With copies of the entries and a mapping for each
  // it was 476 bytes.
  constexpr std::size_t kMessages = 200000;
  constexpr std::size_t kBound = 160;
  route("large stage", ContainerStageSettings{kMessages});
  const Answer answer = post("large stage", emptyEchoes(kMessages));
  report("200,000 messages", answer.peak, kMessages, " message");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body.size(), std::string(R"({"replies":{"Echo":[]}})").size() +
                                    kMessages * std::string(R"("echo: ",)").size() - 1);
  EXPECT_LT(answer.peak, kBound * kMessages);
}

}  // namespace
}  // namespace connector::stand_in
