#pragma once

// The mobile-client session against the pairing-key providers on the
// mobile clients' routes, end to end: sealed JSON requests, key changes, the
// websocket channel, racing traffic. Written once for any wiring of those
// routes; each test file instantiates it with its own (hand-assembled routes
// with stand-ins for the other hops, or the routes and providers the host
// builds at start).
//
// A Wiring is built from the worker pool that sends the request bodies (the
// web server's pool) and offers:
//   std::shared_ptr<Connector> connector();     the connector with the routes
//   void setKey(const std::string&);             the pairing key, through the
//                                                configuration service
//   BayeuxPairingKeyServiceProvider& gate();     the websocket pairing gate
// and registers an "Echo" container message that answers "echo: <text>".

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connector/connector.h"
#include "connector/http/http_response.h"
#include "connector/http/web_socket.h"
#include "connector/pairing_key/bayeux_pairing_key_service_provider.h"
#include "connector/pairing_key/pairing_key_cipher.h"
#include "connector/stand_in/mobile_route_hops.h"
#include "mobile_messages.h"
#include "ostrel/diagnostic_logger.h"
#include "stream_doubles.h"

namespace connector::pairing_key::session_cases {

using common::DataBuffer;
using http::HttpRequest;
using http::HttpResponse;
using http::WebSocket;
using http::WebSocketFrame;
using loopback::echoReply;
using loopback::echoRequest;
using loopback::seal;
using testing::ItemSink;
using testing::ItemSource;

const std::string kKey = "e2e-pairing-key!";
const std::string kNewKey = "the-replacement-key";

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

template <class Wiring>
class MobileSession : public ::testing::Test {
 protected:
  void SetUp() override { setKey(kKey); }

  void setKey(const std::string& key) { wiring_.setKey(key); }
  std::shared_ptr<Connector> connector() { return wiring_.connector(); }
  BayeuxPairingKeyServiceProvider& gate() { return wiring_.gate(); }

  // What the web server does with a request for a path: route it, then read
  // the reply body.
  Reply post(const std::string& key, const std::string& json) {
    auto request = std::make_unique<HttpRequest>(
        "post", "/messageservice/json/pairingkey", http::HeaderMap{}, http::HeaderMap{},
        stand_in::makeStreamedBody(pool_, seal(key, json), 7));
    std::unique_ptr<Message> reply =
        connector()->handle(std::move(request), Address("connector/http/router")).get();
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
    socket.reply = connector()->handle(std::move(request), Address("connector/http/router")).get();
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
  Wiring wiring_{pool_};
};

TYPED_TEST_SUITE_P(MobileSession);

TYPED_TEST_P(MobileSession, SealedJsonRequestGetsASealedReply) {
  Reply reply = this->post(kKey, echoRequest("hello", 16));
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(decryptWithKey(kKey, DataBuffer(reply.body)).toString(), echoReply("hello"));
}

// The web server's requests run on the pool that also sends their bodies, so
// with every pool thread blocked in the pairing-key provider the bodies must
// still go out.
TYPED_TEST_P(MobileSession, RequestsOnEveryPoolThreadAllGetTheirReplies) {
  constexpr std::size_t kRequests = 4;  // as many as the pool has threads
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<std::optional<Reply>> replies(kRequests);
  std::size_t count = 0;
  for (std::size_t i = 0; i < kRequests; ++i) {
    this->pool_->post([&, i] {
      Reply reply = this->post(kKey, echoRequest("r" + std::to_string(i), 16));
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

TYPED_TEST_P(MobileSession, WrongKeyEmptyKeyAndStaleLengthAreRefused) {
  EXPECT_EQ(this->post("not-the-right-key", echoRequest("x", 16)).body,
            http::makeJsonStatusBody(403, "Pairing key mismatch"));
  EXPECT_EQ(this->post("not-the-right-key", echoRequest("x", 16)).status, 403);

  Reply stale = this->post(kKey, echoRequest("x", 12));
  EXPECT_EQ(stale.status, 403);
  EXPECT_EQ(stale.body, http::makeJsonStatusBody(403, "Incorrect pairing key."));

  this->setKey("");
  Reply empty = this->post(kKey, echoRequest("x", 16));
  EXPECT_EQ(empty.status, 503);
  EXPECT_EQ(empty.body, "");
}

TYPED_TEST_P(MobileSession, KeyChangeTakesEffectOnTheNextRequest) {
  ASSERT_EQ(this->post(kKey, echoRequest("a", 16)).status, 200);
  this->setKey(kNewKey);
  EXPECT_EQ(this->post(kKey, echoRequest("a", 16)).status, 403);
  EXPECT_EQ(this->post(kNewKey, echoRequest("a", 16)).status, 403);  // stale declared length
  Reply reply = this->post(kNewKey, echoRequest("a", kNewKey.size()));
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(decryptWithKey(kNewKey, DataBuffer(reply.body)).toString(), echoReply("a"));
}

TYPED_TEST_P(MobileSession, WebsocketExchangesSealedFramesUntilTheKeyChanges) {
  Socket socket = this->upgrade(kKey);
  ASSERT_TRUE(this->accepted(socket));
  ASSERT_TRUE(socket.fromClient->push(WebSocketFrame{DataBuffer(seal(kKey, "ping"))}));
  ASSERT_TRUE(socket.toClient->waitForItems(1));
  EXPECT_EQ(decryptWithKey(kKey, socket.toClient->items()[0].payload).toString(), "echo: ping");

  this->setKey(kNewKey);
  EXPECT_TRUE(socket.toClient->waitForCompletion());
  EXPECT_FALSE(this->accepted(this->upgrade(kKey)));
  Socket renewed = this->upgrade(kNewKey);
  ASSERT_TRUE(this->accepted(renewed));
  renewed.fromClient->push(WebSocketFrame{DataBuffer(seal(kNewKey, "again"))});
  ASSERT_TRUE(renewed.toClient->waitForItems(1));
  EXPECT_EQ(decryptWithKey(kNewKey, renewed.toClient->items()[0].payload).toString(),
            "echo: again");
}

TYPED_TEST_P(MobileSession, UpgradeWithoutTheCookieIsAProtocolError) {
  auto request = std::make_unique<HttpRequest>("get", "/messageservice/async/pairingkey",
                                               http::HeaderMap{{"upgrade", "websocket"}});
  std::unique_ptr<Message> reply =
      this->connector()->handle(std::move(request), Address("connector/http/router")).get();
  auto* response = dynamic_cast<HttpResponse*>(reply.get());
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->status, 500);
  EXPECT_EQ(stand_in::readWholeBody(response->body), "Bayeux protocol error.");
}

TYPED_TEST_P(MobileSession, KeyChangesRacingLiveTrafficEndEveryConnection) {
  constexpr int kClients = 4;
  std::atomic<bool> stop{false};
  std::vector<Socket> sockets(kClients);
  for (auto& s : sockets) {
    s = this->upgrade(kKey);
    ASSERT_TRUE(this->accepted(s));
  }
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; !stop && i < 2000; ++i) {
        if (!sockets[c].fromClient->push(WebSocketFrame{DataBuffer(seal(kKey, "frame"))})) break;
      }
    });
    clients.emplace_back([&] {
      for (int i = 0; !stop && i < 20; ++i) this->post(kKey, echoRequest("racing", 16));
    });
  }
  std::thread changer([&] {
    for (int i = 0; i < 50; ++i) this->setKey(i % 2 ? kKey : kNewKey);
  });
  changer.join();
  this->setKey(kNewKey);
  stop = true;
  for (auto& t : clients) t.join();
  for (auto& s : sockets) {
    EXPECT_TRUE(s.toClient->waitForCompletion());
    for (const auto& frame : s.toClient->items()) {
      EXPECT_EQ(decryptWithKey(kKey, frame.payload).toString(), "echo: frame");
    }
  }
  EXPECT_EQ(this->gate().liveConnectionCount(), 0u);
}

REGISTER_TYPED_TEST_SUITE_P(MobileSession, SealedJsonRequestGetsASealedReply,
                            RequestsOnEveryPoolThreadAllGetTheirReplies,
                            WrongKeyEmptyKeyAndStaleLengthAreRefused,
                            KeyChangeTakesEffectOnTheNextRequest,
                            WebsocketExchangesSealedFramesUntilTheKeyChanges,
                            UpgradeWithoutTheCookieIsAProtocolError,
                            KeyChangesRacingLiveTrafficEndEveryConnection);

}  // namespace connector::pairing_key::session_cases
