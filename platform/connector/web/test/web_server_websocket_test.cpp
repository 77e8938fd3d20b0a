// The web server's websockets against peers that do not read what they are
// sent, and against provider streams that throw.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "connector/http/web_socket.h"
#include "ostrel/diagnostic_logger.h"
#include "web_server_fixture.h"

namespace connector::http {
namespace {

using stand_in::RawConnection;
using stand_in::WebClient;
using stand_in::WebSocketClient;
using Subscriber = reactive_streams::SubscriberAPI<WebSocketFrame>;

constexpr std::chrono::seconds kWait{10};

// Publishes count frames of the given size, each only once it has been asked
// for (on the thread that asks), and then completes; keeps the most that was
// ever asked for and not yet published.
class DemandedFrames : public reactive_streams::PublisherAPI<WebSocketFrame> {
 public:
  DemandedFrames(int count, std::size_t bytes) : count_(count), payload_(bytes, 'f') {}

  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }
  void subscribe(std::shared_ptr<Subscriber> subscriber) override {
    link_->owner = this;
    subscriber_ = subscriber;
    subscriber->onSubscribe(link_);
  }

  std::uint64_t mostOutstanding() const { return mostOutstanding_.load(); }

 private:
  struct Link : reactive_streams::Subscription {
    void request(std::uint64_t n) override { owner->publish(n); }
    void cancel() override { owner->cancelled_ = true; }
    DemandedFrames* owner = nullptr;  // the publisher holds its link
  };

  void publish(std::uint64_t n) {
    demand_ = demand_ + n < demand_ ? ~std::uint64_t{0} : demand_ + n;
    mostOutstanding_ = std::max(mostOutstanding_.load(), demand_);
    while (demand_ > 0 && published_ < count_ && !cancelled_) {
      --demand_;
      ++published_;
      subscriber_->onNext(WebSocketFrame{common::DataBuffer(payload_)});
    }
    if (published_ == count_ && !cancelled_) {
      cancelled_ = true;
      subscriber_->onComplete();
    }
  }

  const int count_;
  const std::string payload_;
  const std::shared_ptr<Link> link_ = std::make_shared<Link>();
  std::shared_ptr<Subscriber> subscriber_;
  // Used on the connection's I/O thread only, but for mostOutstanding.
  std::uint64_t demand_ = 0;
  int published_ = 0;
  bool cancelled_ = false;
  std::atomic<std::uint64_t> mostOutstanding_{0};
};

class WebServerWebSocketTest : public WebServerTest {
 protected:
  // An upgraded raw connection to the path.
  std::unique_ptr<RawConnection> upgrade(const std::string& path) {
    auto connection = std::make_unique<RawConnection>(server_->port());
    connection->send("GET " + path +
                     " HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                     "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "\r\n");
    const std::string head = connection->readUntil("\r\n\r\n", kWait);
    EXPECT_EQ(head.substr(0, 12), "HTTP/1.1 101");
    return connection;
  }

  // Waits until the server has no connection left, for up to the wait.
  bool allGone(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (server_->activeConnections() != 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
};

TEST_F(WebServerWebSocketTest, OutgoingFramesAreAskedForAsTheyAreWritten) {
  auto frames = std::make_shared<DemandedFrames>(3000, 100);
  route("/ws", [&](std::unique_ptr<HttpRequest>&&) {
    return makeReadyFuture(std::unique_ptr<Message>(std::make_unique<WebSocket>(frames, nullptr)));
  });
  serve();
  WebSocketClient socket(endpoint(), "/ws", {});
  int received = 0;
  for (WebSocketClient::Received r = socket.receive(); !r.closed; r = socket.receive()) ++received;
  EXPECT_EQ(received, 3000);
  EXPECT_GT(frames->mostOutstanding(), 0u);
  // Far fewer than the stream holds: the rest is asked for as frames go out.
  EXPECT_LE(frames->mostOutstanding(), 1000u);
}

TEST_F(WebServerWebSocketTest, ClientThatSendsAndNeverReadsIsNotReadWhileItsRepliesWait) {
  std::atomic<int> messages{0};
  route("/ws", [&](std::unique_ptr<HttpRequest>&&) {
    auto echo = reactive_streams::makeTransform<WebSocketFrame, WebSocketFrame>(
        [&](WebSocketFrame&& frame) {
          ++messages;
          return std::move(frame);
        });
    return makeReadyFuture(std::unique_ptr<Message>(std::make_unique<WebSocket>(echo, echo)));
  });
  serve();
  std::unique_ptr<RawConnection> connection = upgrade("/ws");
  // Up to 120 MB, far more than the sockets on both sides hold.
  const std::string padding(60000, 'p');
  int sent = 0;  // whole messages
  bool stalled = false;
  while (sent < 2000 && !stalled) {
    char index[24];
    std::snprintf(index, sizeof index, "frame %06d ", sent);
    const std::string bytes = frame(0x81, index + padding);
    stalled = connection->sendWithin(bytes, std::chrono::milliseconds(500)) < bytes.size();
    if (!stalled) ++sent;
  }
  ASSERT_TRUE(stalled) << "the server read all " << sent << " messages";
  const int read = messages.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(messages.load(), read);
  EXPECT_LT(read, sent);
  // Once the client reads, the server reads on: every whole message comes back.
  for (int i = 0; i < sent; ++i) {
    const std::string got = connection->readUntil("frame ", kWait);
    ASSERT_NE(got.find("frame "), std::string::npos) << "echo " << i << " of " << sent;
  }
  EXPECT_EQ(messages.load(), sent);
}

TEST_F(WebServerWebSocketTest, PeerThatStopsReadingIsClosedWith1008AtTheWriteDeadlineThenDropped) {
  route("/ws", [&](std::unique_ptr<HttpRequest>&&) {
    auto frames = std::make_shared<DemandedFrames>(2000, 60000);
    return makeReadyFuture(std::unique_ptr<Message>(std::make_unique<WebSocket>(frames, nullptr)));
  });
  WebServerSettings settings;
  settings.writeTimeout = std::chrono::milliseconds(400);
  serve(settings);
  const auto start = std::chrono::steady_clock::now();
  WebSocketClient deaf(endpoint(), "/ws", {});
  WebSocketClient late(endpoint(), "/ws", {});
  // Past the write deadline, within the second its close is given.
  std::this_thread::sleep_for(settings.writeTimeout + std::chrono::milliseconds(300));
  WebSocketClient::Received r = late.receive();
  while (!r.closed) r = late.receive();
  EXPECT_EQ(r.closeStatus, 1008);
  // The one that never reads is dropped once its close had its second.
  EXPECT_TRUE(allGone(kWait));
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            settings.writeTimeout + std::chrono::seconds(3));
}

// A subscriber to the client's messages and a publisher of the frames to it
// that throw from the call they are given.
enum class Throws {
  kNothing,
  kOnSubscribe,
  kOnNext,
  kOnNextRefusal,
  kOnComplete,
  kSubscribe,
  kRequest
};

class FaultyIncoming : public Subscriber {
 public:
  explicit FaultyIncoming(Throws throws) : throws_(throws) {}
  void onSubscribe(std::weak_ptr<reactive_streams::Subscription>) override {
    if (throws_ == Throws::kOnSubscribe) throw std::runtime_error("boom");
  }
  void onNext(WebSocketFrame&&) override {
    if (throws_ == Throws::kOnNext) throw 42;
    if (throws_ == Throws::kOnNextRefusal) throw std::runtime_error("refused");
  }
  void onComplete() override {
    if (throws_ == Throws::kOnComplete) throw std::runtime_error("boom");
  }
  void onError(std::exception_ptr) override {}
  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }

 private:
  const Throws throws_;
};

class FaultyOutgoing : public reactive_streams::PublisherAPI<WebSocketFrame> {
 public:
  explicit FaultyOutgoing(Throws throws) : throws_(throws) {}
  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }
  void subscribe(std::shared_ptr<Subscriber> subscriber) override {
    if (throws_ == Throws::kSubscribe)
      throw std::invalid_argument("Only one subscription allowed.");
    subscriber->onSubscribe(link_);
  }

 private:
  struct Link : reactive_streams::Subscription {
    explicit Link(Throws throws) : throws(throws) {}
    void request(std::uint64_t) override {
      if (throws == Throws::kRequest) throw std::runtime_error("boom");
    }
    void cancel() override {}
    const Throws throws;
  };
  const Throws throws_;
  const std::shared_ptr<Link> link_ = std::make_shared<Link>(throws_);
};

TEST_F(WebServerWebSocketTest, ProviderStreamsThatThrowCloseTheirWebsocketAndTheServerGoesOn) {
  std::atomic<Throws> throws{Throws::kNothing};
  route("/ws", [&](std::unique_ptr<HttpRequest>&&) {
    return makeReadyFuture(std::unique_ptr<Message>(std::make_unique<WebSocket>(
        std::make_shared<FaultyOutgoing>(throws), std::make_shared<FaultyIncoming>(throws))));
  });
  route("/plain", [](std::unique_ptr<HttpRequest>&&) { return makeReadyHttpResponse(200, "ok"); });
  serve();
  struct Case {
    Throws throws;
    int status;  // 0: the client closes
    const char* reason;
    const char* logged;  // empty: nothing
  };
  const Case cases[] = {
      {Throws::kOnSubscribe, 1011, "", "Provider call Subscriber::onSubscribe threw: boom"},
      {Throws::kSubscribe, 1011, "",
       "Provider call Publisher::subscribe threw: Only one subscription allowed."},
      {Throws::kRequest, 1011, "", "Provider call Subscription::request threw: boom"},
      {Throws::kOnNext, 1011, "", "Provider call Subscriber::onNext threw: unknown exception"},
      {Throws::kOnComplete, 0, "", "Provider call Subscriber::onComplete threw: boom"},
      // A message the stages refuse is no fault of theirs.
      {Throws::kOnNextRefusal, 1008, "refused", ""},
  };
  for (const Case& c : cases) {
    const std::string name = c.logged[0] ? c.logged : c.reason;
    fl::log::capturing_sink log;
    throws = c.throws;
    {
      WebSocketClient socket(endpoint(), "/ws", {});
      socket.sendText("hi");
      if (c.status != 0) {
        const WebSocketClient::Received end = socket.receive();
        EXPECT_TRUE(end.closed) << name;
        EXPECT_EQ(end.closeStatus, c.status) << name;
        EXPECT_EQ(end.payload, c.reason) << name;
      } else {
        socket.close();
      }
    }
    ASSERT_TRUE(allGone(kWait)) << name;
    const std::vector<std::string> logged = log.messages("connector::http");
    EXPECT_EQ(logged, c.logged[0] ? std::vector<std::string>{c.logged} : std::vector<std::string>{})
        << name;
    EXPECT_EQ(WebClient(endpoint()).request("GET", "/plain").status, 200) << name;
  }
}

}  // namespace
}  // namespace connector::http
