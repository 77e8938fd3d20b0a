// A mobile client against the pairing-key providers on the host's hop chains,
// with stand-ins for the outside hops, the web server's threads included.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "connector/configuration/configuration.h"
#include "connector/connector.h"
#include "connector/container/v1/container_dispatcher.h"
#include "connector/http/http_response.h"
#include "connector/http/http_router.h"
#include "connector/http/http_router_service_provider.h"
#include "connector/http/web_socket.h"
#include "connector/pairing_key/bayeux_pairing_key_service_provider.h"
#include "connector/pairing_key/pairing_key_cipher.h"
#include "connector/pairing_key/pairing_key_http_route_provider.h"
#include "connector/pairing_key/v1/length_check_service_provider.h"
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"
#include "connector/stand_in/mobile_route_hops.h"
#include "mobile_outside_hops.h"
#include "ostrel/diagnostic_logger.h"
#include "stream_doubles.h"

namespace connector::pairing_key {
namespace {

using common::DataBuffer;
using http::HttpRequest;
using http::HttpResponse;
using http::WebSocket;
using http::WebSocketFrame;
using testing::ItemSink;
using testing::ItemSource;

const std::string kKey = "e2e-pairing-key!";
const std::string kNewKey = "the-replacement-key";

std::string seal(const std::string& key, const std::string& text) {
  return encryptWithKey(key, DataBuffer(text)).toString();
}

std::string echoRequest(const std::string& text, const std::string& declaredLength) {
  return R"({"messages":{"ClientType":[{"content":"mobile","properties":{"pklen":")" +
         declaredLength + R"("}}],"Echo":[{"content":")" + text + R"("}]}})";
}

std::string echoReply(const std::string& text) {
  return R"({"replies":{"Echo":["echo: )" + text + R"("]}})";
}

struct Reply {
  int status;
  std::string body;
};

// The web server's side of one websocket.
struct Socket {
  std::unique_ptr<Message> reply;
  std::shared_ptr<ItemSink<WebSocketFrame>> toClient = std::make_shared<ItemSink<WebSocketFrame>>();
  std::shared_ptr<ItemSource<WebSocketFrame>> fromClient =
      std::make_shared<ItemSource<WebSocketFrame>>();
};

class PairingKeyEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setKey(kKey);
    testing::addOutsideHops(*connector_, router_, pool_);
    auto pass = std::make_shared<stand_in::HttpPassThroughProvider>();
    connector_->addServiceProvider("connector/http/localhostFilter", pass);
    connector_->addServiceProvider("connector/v1/httpNonce", pass);
    connector_->addServiceProvider("connector/v1/pairingKey", pairingKey_);
    connector_->addServiceProvider("connector/v1/pairingKey/lengthCheck", lengthCheck_);
    connector_->addServiceProvider("connector/v1/pairingKey/bayeux", gate_);
  }

  void setKey(const std::string& key) {
    configuration_->set("connector.pairingKey.key", std::string(key), "user");
  }

  // What the web server does with a request for a path: route it, then read
  // the reply body.
  Reply post(const std::string& key, const std::string& json) {
    auto request = std::make_unique<HttpRequest>(
        "post", "/messageservice/json/pairingkey", http::HeaderMap{}, http::HeaderMap{},
        stand_in::makeStreamedBody(pool_, seal(key, json), 7));
    std::unique_ptr<Message> reply =
        connector_->handle(std::move(request), Address("connector/http/router")).get();
    auto* response = dynamic_cast<HttpResponse*>(reply.get());
    if (!response) return {0, ""};
    return {response->status, response->body ? stand_in::readWholeBody(response->body) : ""};
  }

  // An upgrade with the token of key; the socket's reply is a WebSocket when
  // the gate accepted it, and then the web server's streams are attached.
  Socket upgrade(const std::string& key) {
    auto request = std::make_unique<HttpRequest>("get", "/messageservice/async/pairingkey",
                                                 http::HeaderMap{{"upgrade", "websocket"}},
                                                 http::HeaderMap{{"pem", makePairingToken(key)}});
    Socket socket;
    socket.reply = connector_->handle(std::move(request), Address("connector/http/router")).get();
    if (auto* ws = dynamic_cast<WebSocket*>(socket.reply.get())) {
      ws->outgoing->subscribe(socket.toClient);
      socket.fromClient->subscribe(ws->incoming);
    }
    return socket;
  }

  static bool accepted(const Socket& socket) {
    return dynamic_cast<WebSocket*>(socket.reply.get()) != nullptr;
  }

  fl::log::capturing_sink log_;  // keeps the gate's records off the test output
  std::shared_ptr<stand_in::WorkerPool> pool_ = std::make_shared<stand_in::WorkerPool>(4);
  std::shared_ptr<configuration::ConfigurationImpl> configuration_ =
      std::make_shared<configuration::ConfigurationImpl>();
  std::shared_ptr<Connector> connector_ = std::make_shared<Connector>("default");
  std::shared_ptr<http::HttpRouterImpl> router_ = std::make_shared<http::HttpRouterImpl>();
  std::shared_ptr<v1::PairingKeyHttpServiceProvider> pairingKey_ =
      std::make_shared<v1::PairingKeyHttpServiceProvider>(configuration_);
  std::shared_ptr<v1::LengthCheckServiceProvider> lengthCheck_ =
      std::make_shared<v1::LengthCheckServiceProvider>(configuration_);
  std::shared_ptr<BayeuxPairingKeyServiceProvider> gate_ =
      std::make_shared<BayeuxPairingKeyServiceProvider>(configuration_);
  PairingKeyHttpRouteProvider routes_{
      router_,
      Address("connector/http/localhostFilter", "connector/v1/httpNonce", "connector/http/session",
              "connector/v1/pairingKey", "connector/v1/http", "connector/v1/pairingKey/lengthCheck",
              "connector/v1/clientType", "connector/v1/container"),
      Address("connector/http/localhostFilter", "connector/v1/httpNonce", "connector/http/session",
              "connector/v1/pairingKey/bayeux", "connector/bayeux/webSocket",
              "connector/bayeux/service")};
};

TEST_F(PairingKeyEndToEndTest, SealedJsonRequestGetsASealedReply) {
  Reply reply = post(kKey, echoRequest("hello", "16"));
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(decryptWithKey(kKey, DataBuffer(reply.body)).toString(), echoReply("hello"));
}

// The web server's requests run on the pool that also sends their bodies, so
// with every pool thread blocked in the pairing-key provider the bodies must
// still go out.
TEST_F(PairingKeyEndToEndTest, RequestsOnEveryPoolThreadAllGetTheirReplies) {
  constexpr std::size_t kRequests = 4;  // as many as the pool has threads
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<std::optional<Reply>> replies(kRequests);
  std::size_t count = 0;
  for (std::size_t i = 0; i < kRequests; ++i) {
    pool_->post([&, i] {
      Reply reply = post(kKey, echoRequest("r" + std::to_string(i), "16"));
      std::lock_guard<std::mutex> lock(mutex);
      replies[i] = reply;
      ++count;
      finished.notify_all();
    });
  }
  std::unique_lock<std::mutex> lock(mutex);
  // Only a guard that turns a deadlock into a failure.
  ASSERT_TRUE(finished.wait_for(lock, std::chrono::minutes(2), [&] { return count == kRequests; }));
  for (std::size_t i = 0; i < kRequests; ++i) {
    ASSERT_EQ(replies[i]->status, 200) << replies[i]->body;
    EXPECT_EQ(decryptWithKey(kKey, DataBuffer(replies[i]->body)).toString(),
              echoReply("r" + std::to_string(i)));
  }
}

TEST_F(PairingKeyEndToEndTest, WrongKeyEmptyKeyAndStaleLengthAreRefused) {
  EXPECT_EQ(post("not-the-right-key", echoRequest("x", "16")).body,
            http::makeJsonStatusBody(403, "Pairing key mismatch"));
  EXPECT_EQ(post("not-the-right-key", echoRequest("x", "16")).status, 403);

  Reply stale = post(kKey, echoRequest("x", "12"));
  EXPECT_EQ(stale.status, 403);
  EXPECT_EQ(stale.body, http::makeJsonStatusBody(403, "Incorrect pairing key."));

  setKey("");
  Reply empty = post(kKey, echoRequest("x", "16"));
  EXPECT_EQ(empty.status, 503);
  EXPECT_EQ(empty.body, "");
}

TEST_F(PairingKeyEndToEndTest, KeyChangeTakesEffectOnTheNextRequest) {
  ASSERT_EQ(post(kKey, echoRequest("a", "16")).status, 200);
  setKey(kNewKey);
  EXPECT_EQ(post(kKey, echoRequest("a", "16")).status, 403);
  EXPECT_EQ(post(kNewKey, echoRequest("a", "16")).status, 403);  // stale declared length
  Reply reply = post(kNewKey, echoRequest("a", std::to_string(kNewKey.size())));
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(decryptWithKey(kNewKey, DataBuffer(reply.body)).toString(), echoReply("a"));
}

TEST_F(PairingKeyEndToEndTest, WebsocketExchangesSealedFramesUntilTheKeyChanges) {
  Socket socket = upgrade(kKey);
  ASSERT_TRUE(accepted(socket));
  ASSERT_TRUE(socket.fromClient->push(WebSocketFrame{DataBuffer(seal(kKey, "ping"))}));
  ASSERT_TRUE(socket.toClient->waitForItems(1));
  EXPECT_EQ(decryptWithKey(kKey, socket.toClient->items()[0].payload).toString(), "echo: ping");

  setKey(kNewKey);
  EXPECT_TRUE(socket.toClient->waitForCompletion());
  EXPECT_FALSE(accepted(upgrade(kKey)));
  Socket renewed = upgrade(kNewKey);
  ASSERT_TRUE(accepted(renewed));
  renewed.fromClient->push(WebSocketFrame{DataBuffer(seal(kNewKey, "again"))});
  ASSERT_TRUE(renewed.toClient->waitForItems(1));
  EXPECT_EQ(decryptWithKey(kNewKey, renewed.toClient->items()[0].payload).toString(),
            "echo: again");
}

TEST_F(PairingKeyEndToEndTest, UpgradeWithoutTheCookieIsAProtocolError) {
  auto request = std::make_unique<HttpRequest>("get", "/messageservice/async/pairingkey",
                                               http::HeaderMap{{"upgrade", "websocket"}});
  std::unique_ptr<Message> reply =
      connector_->handle(std::move(request), Address("connector/http/router")).get();
  auto* response = dynamic_cast<HttpResponse*>(reply.get());
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->status, 500);
  EXPECT_EQ(stand_in::readWholeBody(response->body), "Bayeux protocol error.");
}

TEST_F(PairingKeyEndToEndTest, KeyChangesRacingLiveTrafficEndEveryConnection) {
  constexpr int kClients = 4;
  std::atomic<bool> stop{false};
  std::vector<Socket> sockets(kClients);
  for (auto& s : sockets) {
    s = upgrade(kKey);
    ASSERT_TRUE(accepted(s));
  }
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; !stop && i < 2000; ++i) {
        if (!sockets[c].fromClient->push(WebSocketFrame{DataBuffer(seal(kKey, "frame"))})) break;
      }
    });
    clients.emplace_back([&] {
      for (int i = 0; !stop && i < 20; ++i) post(kKey, echoRequest("racing", "16"));
    });
  }
  std::thread changer([&] {
    for (int i = 0; i < 50; ++i) setKey(i % 2 ? kKey : kNewKey);
  });
  changer.join();
  setKey(kNewKey);
  stop = true;
  for (auto& t : clients) t.join();
  for (auto& s : sockets) {
    EXPECT_TRUE(s.toClient->waitForCompletion());
    for (const auto& frame : s.toClient->items()) {
      EXPECT_EQ(decryptWithKey(kKey, frame.payload).toString(), "echo: frame");
    }
  }
  EXPECT_EQ(gate_->liveConnectionCount(), 0u);
}

}  // namespace
}  // namespace connector::pairing_key
