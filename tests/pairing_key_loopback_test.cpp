// Mobile clients against the pairing-key providers over real loopback
// connections: the web server in front of the hand-assembled routes, plain
// and TLS, under load and through key changes.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include "connector/http/http_response.h"
#include "connector/http/poco_https_server.h"
#include "connector/http/web_server.h"
#include "connector/stand_in/web_client.h"
#include "mobile_route_assembly.h"
#include "ostrel/diagnostic_logger.h"
#include "self_signed_certificate.h"
#include "unsealed_method_cases.h"

namespace connector::loopback {
namespace {

using pairing_key::makePairingToken;
using stand_in::WebClient;
using stand_in::WebEndpoint;
using stand_in::WebReply;
using stand_in::WebSocketClient;

// Sixteen bytes long, against nineteen for kNewKey. The difference in length matters: a request
// that is sealed with the new key but still declares 16 can be told apart from one that declares
// 19.
const std::string kKey = "e2e-pairing-key!";
const std::string kNewKey = "the-replacement-key";

class PairingKeyLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override { routes_.setKey(kKey); }

  void serve(http::WebServerSettings settings = {}) {
    server_ = std::make_unique<http::WebServer>(routes_.connector, routes_.router, settings);
    server_->start();
    endpoint_.port = server_->port();
  }

  // Serves TLS with a throwaway identity.
  void serveSecure(http::WebServerSettings settings = {}) {
    http::PocoHttpsServer::initializeConnectorSSL();
    identity_ = std::make_unique<SelfSignedCertificate>();
    settings.secure = true;
    settings.certificateFile = identity_->certificateFile();
    settings.privateKeyFile = identity_->keyFile();
    serve(settings);
  }

  // The pairing-key hop, waiting for a body no longer than given.
  void usePairingHopWaiting(std::chrono::milliseconds wait) {
    pairing_key::v1::PairingKeyHttpLimits limits;
    limits.wait = wait;
    routes_.add("connector/v1/pairingKey",
                std::make_shared<pairing_key::v1::PairingKeyHttpServiceProvider>(
                    routes_.configuration, limits));
  }

  // Returns the reply as it came, still sealed on success. Refusals carry plain bodies, so tests
  // compare those directly and call open() only on a 200. The key is a parameter so that a request
  // can be sealed with one the server does not hold.
  WebReply post(WebClient& client, const std::string& key, const std::string& json) {
    return client.request("POST", kJsonRoute, seal(key, json));
  }

  // The token derived from the key travels with the handshake, not in a frame. A refused handshake
  // shows up as std::runtime_error from the constructor, so a returned client is one the server
  // accepted.
  std::unique_ptr<WebSocketClient> upgrade(const std::string& key) {
    return std::make_unique<WebSocketClient>(endpoint_, kAsyncRoute,
                                             http::HeaderMap{{"pem", makePairingToken(key)}});
  }

  // Sends a sealed frame and opens the sealed echo.
  static std::string roundTrip(WebSocketClient& socket, const std::string& key,
                               const std::string& text) {
    socket.sendText(seal(key, text));
    WebSocketClient::Received received = socket.receive();
    // A close is turned into text such as "<closed 1008>", so the caller's comparison with "echo:
    // ..." fails and shows the status, instead of an attempt to open a payload that is not sealed.
    if (received.closed) return "<closed " + std::to_string(received.closeStatus) + ">";
    return open(key, received.payload);
  }

  fl::log::capturing_sink log_;  // keeps the gate's records off the test output
  MobileRoutes routes_;
  std::unique_ptr<http::WebServer> server_;
  WebEndpoint endpoint_;
  std::unique_ptr<SelfSignedCertificate> identity_;
};

TEST_F(PairingKeyLoopbackTest, SealedJsonRequestGetsASealedReply) {
  serve();
  WebClient client(endpoint_);
  // The second argument is the key length the client declares inside the sealed JSON, here 16. It
  // has to match the server's current key as well as the seal itself.
  WebReply reply = post(client, kKey, echoRequest("hello", kKey.size()));
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(open(kKey, reply.body), echoReply("hello"));
}

// The route without the pairing-key hop reads the request body on a thread
// of the container stage, not on the server thread (run under TSan).
TEST_F(PairingKeyLoopbackTest, BodyReadOnAnotherThreadThanTheServers) {
  serve();
  WebClient client(endpoint_);
  // One short body and one of 50000 characters, sent one after the other through the same client.
  // This route takes and returns the JSON unsealed, so the bodies are compared without open().
  for (const std::string& text : {std::string("first"), std::string(50000, 'l')}) {
    WebReply reply = client.request("POST", kPlainRoute, echoRequest(text, kKey.size()));
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, echoReply(text));
  }
}

TEST_F(PairingKeyLoopbackTest, RefusalsComeBackOverTheWire) {
  serve();
  WebClient client(endpoint_);
  struct Case {
    const char* name;
    std::string sealWith;
    std::size_t declared;
    int status;
    std::string body;
  };
  // Each case breaks one of the two checks. The first declares the right length but is sealed with
  // another key; the second is sealed correctly but declares 12 where the key has 16 bytes. Both
  // give 403, so the body is what tells them apart.
  const Case cases[] = {
      {"wrong key", "not-the-right-key", kKey.size(), 403,
       http::makeJsonStatusBody(403, "Pairing key mismatch")},
      {"stale length", kKey, 12, 403, http::makeJsonStatusBody(403, "Incorrect pairing key.")},
  };
  for (const Case& c : cases) {
    WebReply reply = post(client, c.sealWith, echoRequest("x", c.declared));
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.body, c.body) << c.name;
  }
  const http::HeaderMap upgradeHeaders{{"Connection", "Upgrade"},
                                       {"Upgrade", "websocket"},
                                       {"Sec-WebSocket-Version", "13"},
                                       {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
  // The upgrade is sent through a plain WebClient with handwritten handshake headers, because
  // WebSocketClient would only throw. This way the status and body of the refusal can be read.
  WebReply noCookie = WebClient(endpoint_).request("GET", kAsyncRoute, "", upgradeHeaders);
  EXPECT_EQ(noCookie.status, 500);
  EXPECT_EQ(noCookie.body, "Bayeux protocol error.");
  EXPECT_THROW(upgrade("another-key-of-20-by"), std::runtime_error);

  routes_.setKey("");
  WebReply noKey = post(client, kKey, echoRequest("x", kKey.size()));
  EXPECT_EQ(noKey.status, 503);
  EXPECT_EQ(noKey.body, "");
}

TEST_F(PairingKeyLoopbackTest, KeyChangeTakesEffectOnTheNextRequestOfTheSameConnection) {
  serve();
  WebClient client(endpoint_);
  ASSERT_EQ(post(client, kKey, echoRequest("a", kKey.size())).status, 200);
  routes_.setKey(kNewKey);
  // Three requests follow the change on one client: the old seal is refused, the new seal with the
  // old length (16 instead of 19) is refused, and only the new seal with 19 gets a 200.
  EXPECT_EQ(post(client, kKey, echoRequest("a", kKey.size())).status, 403);
  EXPECT_EQ(post(client, kNewKey, echoRequest("a", kKey.size())).status, 403);  // stale length
  WebReply reply = post(client, kNewKey, echoRequest("a", kNewKey.size()));
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(open(kNewKey, reply.body), echoReply("a"));
}

TEST_F(PairingKeyLoopbackTest, WebsocketExchangesSealedFramesUntilTheKeyChanges) {
  serve();
  std::unique_ptr<WebSocketClient> socket = upgrade(kKey);
  EXPECT_EQ(roundTrip(*socket, kKey, "ping"), "echo: ping");
  EXPECT_EQ(roundTrip(*socket, kKey, "pong"), "echo: pong");

  routes_.setKey(kNewKey);
  // No frame is sent after the key change, so this close comes from the change itself. Status 1000
  // is the normal closure, unlike the 1008 that a badly sealed frame causes.
  WebSocketClient::Received end = socket->receive();
  EXPECT_TRUE(end.closed);
  EXPECT_EQ(end.closeStatus, 1000);
  EXPECT_THROW(upgrade(kKey), std::runtime_error);
  std::unique_ptr<WebSocketClient> renewed = upgrade(kNewKey);
  EXPECT_EQ(roundTrip(*renewed, kNewKey, "again"), "echo: again");
}

TEST_F(PairingKeyLoopbackTest, FrameSealedWithAnotherKeyClosesTheSocketWithTheReason) {
  serve();
  std::unique_ptr<WebSocketClient> socket = upgrade(kKey);
  // The socket was accepted with kKey, which stays the server's key; only this frame is sealed
  // differently. The refusal arrives as a close frame with status 1008, whose reason text is in
  // payload.
  socket->sendText(seal(kNewKey, "intruder"));
  WebSocketClient::Received end = socket->receive();
  EXPECT_TRUE(end.closed);
  EXPECT_EQ(end.closeStatus, 1008);
  EXPECT_EQ(end.payload, "Pairing key mismatch");
}

TEST_F(PairingKeyLoopbackTest, PairingRouteRunsOverHttpsAndWss) {
  serveSecure();
  endpoint_.secure = true;
  endpoint_.trustedCertificateFile = identity_->certificateFile();

  WebClient client(endpoint_);
  for (const char* text : {"over tls", "again over tls"}) {
    WebReply reply = post(client, kKey, echoRequest(text, kKey.size()));
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(open(kKey, reply.body), echoReply(text));
  }
  std::unique_ptr<WebSocketClient> socket = upgrade(kKey);
  EXPECT_EQ(roundTrip(*socket, kKey, "wss frame"), "echo: wss frame");
  routes_.setKey(kNewKey);
  EXPECT_EQ(socket->receive().closeStatus, 1000);

  // A plain client gets nowhere on the secure port.
  EXPECT_THROW(WebClient({server_->port(), false, {}}).request("GET", kJsonRoute),
               std::runtime_error);
}

// Whether a TLS handshake with exactly this protocol version gets through.
bool handshakeWith(std::uint16_t port, int version, const std::string& trusted) {
  namespace net = boost::asio;
  net::io_context io;
  net::ssl::context tls(net::ssl::context::tls_client);
  // Old versions are offered at all only at the lowest security level.
  SSL_CTX_set_security_level(tls.native_handle(), 0);
  SSL_CTX_set_min_proto_version(tls.native_handle(), version);
  SSL_CTX_set_max_proto_version(tls.native_handle(), version);
  tls.load_verify_file(trusted);
  tls.set_verify_mode(net::ssl::verify_peer);
  net::ssl::stream<net::ip::tcp::socket> stream(io, tls);
  stream.lowest_layer().connect({net::ip::make_address("127.0.0.1"), port});
  boost::system::error_code error;
  stream.handshake(net::ssl::stream_base::client, error);
  return !error;
}

TEST_F(PairingKeyLoopbackTest, SecurePortTakesTls12AndLaterOnlyAndClosesOnPlainRequests) {
  http::WebServerSettings settings;
  settings.handshakeTimeout = std::chrono::milliseconds(500);
  serveSecure(settings);
  struct Case {
    const char* name;
    int version;
    bool accepted;
  };
  const Case cases[] = {
      {"TLS 1.0", TLS1_VERSION, false},
      {"TLS 1.1", TLS1_1_VERSION, false},
      {"TLS 1.2", TLS1_2_VERSION, true},
      {"TLS 1.3", TLS1_3_VERSION, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handshakeWith(server_->port(), c.version, identity_->certificateFile()), c.accepted)
        << c.name;
  }
  stand_in::RawConnection plain(server_->port());
  plain.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(plain.readUntilClosed(std::chrono::seconds(5)).closed);
  // A handshake that never comes ends with its deadline.
  stand_in::RawConnection silent(server_->port());
  EXPECT_TRUE(silent.readUntilClosed(std::chrono::seconds(5)).closed);
}

TEST_F(PairingKeyLoopbackTest, SlowlySentBodyIsRefusedByThePairingKeyHopAfterItsOwnLimit) {
  usePairingHopWaiting(std::chrono::milliseconds(500));
  // A body the server streams to the hop, not one it reads whole first.
  http::WebServerSettings settings;
  settings.bodyBufferBytes = 0;
  serve(settings);
  stand_in::RawConnection client(server_->port());
  client.send(std::string("POST ") + kJsonRoute +
              " HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n");
  // A byte every 100 ms, for three times the hop's limit: the body never
  // completes while the hop waits.
  for (int i = 0; i < 15; ++i) {
    client.send("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string expected = http::makeJsonStatusBody(403, "Timed out reading the request body.");
  const std::string answer = client.readUntil(expected, std::chrono::seconds(10));
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 403");
  EXPECT_NE(answer.find(expected), std::string::npos) << answer;
}

// A connection that carries bytes exactly as given, plain or TLS.
class RawPeer {
 public:
  virtual ~RawPeer() = default;
  virtual void send(const std::string& bytes) = 0;
  // What came until it held the marker, or until the wait passed.
  virtual std::string readUntil(const std::string& marker, std::chrono::milliseconds wait) = 0;
  // Whether the server ended the connection within the wait.
  virtual bool closedWithin(std::chrono::milliseconds wait) = 0;
};

class PlainPeer : public RawPeer {
 public:
  explicit PlainPeer(std::uint16_t port) : connection_(port) {}
  void send(const std::string& bytes) override { connection_.send(bytes); }
  std::string readUntil(const std::string& marker, std::chrono::milliseconds wait) override {
    return connection_.readUntil(marker, wait);
  }
  bool closedWithin(std::chrono::milliseconds wait) override {
    return connection_.readUntilClosed(wait).closed;
  }

 private:
  stand_in::RawConnection connection_;
};

class TlsPeer : public RawPeer {
 public:
  TlsPeer(std::uint16_t port, const std::string& trusted) {
    tls_.load_verify_file(trusted);
    tls_.set_verify_mode(boost::asio::ssl::verify_peer);
    stream_.lowest_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port});
    stream_.handshake(boost::asio::ssl::stream_base::client);
  }
  void send(const std::string& bytes) override {
    boost::asio::write(stream_, boost::asio::buffer(bytes));
  }
  std::string readUntil(const std::string& marker, std::chrono::milliseconds wait) override {
    std::string got;
    read(wait, [&](const std::string& more) {
      got += more;
      return got.find(marker) == std::string::npos;
    });
    return got;
  }
  bool closedWithin(std::chrono::milliseconds wait) override {
    return read(wait, [](const std::string&) { return true; });
  }

 private:
  // Reads while more() wants more; true when the stream ended first.
  template <typename More>
  bool read(std::chrono::milliseconds wait, More more) {
    bool ended = false;
    std::function<void()> next = [&] {
      stream_.async_read_some(boost::asio::buffer(chunk_),
                              [&](boost::system::error_code error, std::size_t n) {
                                ended = error.failed();
                                if (!ended && more(std::string(chunk_, n))) next();
                              });
    };
    next();
    io_.restart();
    io_.run_for(wait);
    if (!io_.stopped()) {
      stream_.lowest_layer().cancel();
      io_.restart();
      io_.run();
      return false;
    }
    return ended;
  }

  boost::asio::io_context io_;
  boost::asio::ssl::context tls_{boost::asio::ssl::context::tls_client};
  boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream_{io_, tls_};
  char chunk_[4096];
};

// For the sanitizer builds: before the one-read rule a reply that closed the
// connection while the body was read started a second read (plain: to drop
// what follows; TLS: the closing handshake); the asan build stopped on the
// stream's assertion that no other read is on its way.
TEST_F(PairingKeyLoopbackTest, RefusalOfASlowBodyOnAClosingConnectionEndsItCleanly) {
  usePairingHopWaiting(std::chrono::milliseconds(300));
  const std::string expected = http::makeJsonStatusBody(403, "Timed out reading the request body.");
  for (const bool secure : {false, true}) {
    // A body the server streams to the hop, not one it reads whole first.
    http::WebServerSettings settings;
    settings.bodyBufferBytes = 0;
    if (secure) {
      serveSecure(settings);
    } else {
      serve(settings);
    }
    std::unique_ptr<RawPeer> peer;
    if (secure) {
      peer = std::make_unique<TlsPeer>(server_->port(), identity_->certificateFile());
    } else {
      peer = std::make_unique<PlainPeer>(server_->port());
    }
    peer->send(std::string("POST ") + kJsonRoute +
               " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 100000\r\n\r\n");
    // A byte every 100 ms, past the hop's limit and into the close that its
    // refusal starts; the server may end the connection under the last ones.
    try {
      for (int i = 0; i < 8; ++i) {
        peer->send("x");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    } catch (const std::exception&) {
    }
    const std::string answer = peer->readUntil(expected, std::chrono::seconds(5));
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 403") << (secure ? "tls" : "plain");
    EXPECT_NE(answer.find(expected), std::string::npos) << answer;
    EXPECT_TRUE(peer->closedWithin(std::chrono::seconds(5))) << (secure ? "tls" : "plain");
  }
}

TEST_F(PairingKeyLoopbackTest, EightClientsAThousandRequestsEachAndTwoHundredWebsockets) {
  http::WebServerSettings settings;
  settings.maxThreads = 256;
  serve(settings);
  constexpr int kThreads = 8;
  constexpr int kRequests = 1000;
  constexpr int kSocketsPerThread = 25;
  std::atomic<int> wrongReplies{0};
  std::atomic<int> wrongFrames{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < kThreads; ++t) {
    clients.emplace_back([&, t] {
      WebClient client(endpoint_);
      for (int i = 0; i < kRequests; ++i) {
        const std::string text = "c" + std::to_string(t) + "-" + std::to_string(i);
        WebReply reply = post(client, kKey, echoRequest(text, kKey.size()));
        if (reply.status != 200 || open(kKey, reply.body) != echoReply(text)) ++wrongReplies;
      }
    });
    clients.emplace_back([&, t] {
      std::vector<std::unique_ptr<WebSocketClient>> sockets;
      for (int s = 0; s < kSocketsPerThread; ++s) sockets.push_back(upgrade(kKey));
      for (int round = 0; round < 2; ++round) {
        for (std::size_t s = 0; s < sockets.size(); ++s) {
          const std::string text =
              "w" + std::to_string(t) + "-" + std::to_string(s) + "-" + std::to_string(round);
          if (roundTrip(*sockets[s], kKey, text) != "echo: " + text) ++wrongFrames;
        }
      }
      for (auto& socket : sockets) socket->close();
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(wrongReplies.load(), 0);
  EXPECT_EQ(wrongFrames.load(), 0);
}

TEST_F(PairingKeyLoopbackTest, KeyChangeUnderLiveTrafficLeavesNothingSealedWithTheOldKey) {
  http::WebServerSettings settings;
  settings.maxThreads = 64;
  serve(settings);
  constexpr int kSockets = 16;
  std::vector<std::unique_ptr<WebSocketClient>> sockets;
  for (int s = 0; s < kSockets; ++s) sockets.push_back(upgrade(kKey));
  std::atomic<int> liveRounds{0};
  std::atomic<int> badFrames{0};
  // Each thread writes only its own element, so no lock is needed. A value of -1 means that the
  // socket never reported a close.
  std::vector<int> closeStatus(kSockets, -1);
  std::vector<std::thread> traffic;
  for (int s = 0; s < kSockets; ++s) {
    traffic.emplace_back([&, s] {
      // The loop has no count of its own: a received close is the way out, so the joins below wait
      // until the server has closed each socket.
      for (int i = 0;; ++i) {
        const std::string text = "live-" + std::to_string(s) + "-" + std::to_string(i);
        try {
          // Sending may fail once the server has begun to close. The error is dropped because the
          // receive() that follows picks up the close and its status; letting it escape would end
          // the whole process.
          sockets[s]->sendText(seal(kKey, text));
        } catch (const std::exception&) {
        }
        WebSocketClient::Received received = sockets[s]->receive();
        if (received.closed) {
          closeStatus[s] = received.closeStatus;
          return;
        }
        // Each frame the old connection still gets is sealed with the key
        // of its acceptance and carries what was sent.
        try {
          if (open(kKey, received.payload) != "echo: " + text) ++badFrames;
        } catch (const std::exception&) {
          ++badFrames;
        }
        ++liveRounds;
      }
    });
  }
  while (liveRounds.load() < kSockets * 10) std::this_thread::yield();
  // The key changes only after 160 echoes in total, counted over all 16 sockets, so the change
  // meets connections that are in use.
  routes_.setKey(kNewKey);
  for (auto& t : traffic) t.join();
  EXPECT_EQ(badFrames.load(), 0);
  for (int s = 0; s < kSockets; ++s) EXPECT_EQ(closeStatus[s], 1000) << "socket " << s;

  // After the change, everything is sealed with the new key only.
  WebClient client(endpoint_);
  WebReply reply = post(client, kNewKey, echoRequest("after", kNewKey.size()));
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(open(kNewKey, reply.body), echoReply("after"));
  // open() throws when the key does not fit, which shows that the reply is not merely readable
  // with the new key but unreadable with the old one.
  EXPECT_THROW(open(kKey, reply.body), std::invalid_argument);
  std::unique_ptr<WebSocketClient> renewed = upgrade(kNewKey);
  renewed->sendText(seal(kNewKey, "fresh"));
  const std::string payload = renewed->receive().payload;
  EXPECT_EQ(open(kNewKey, payload), "echo: fresh");
  EXPECT_THROW(open(kKey, payload), std::invalid_argument);
}

TEST_F(PairingKeyLoopbackTest, StopWithMobileConnectionsOpenIsBounded) {
  serve();
  std::unique_ptr<WebSocketClient> socket = upgrade(kKey);
  WebClient client(endpoint_);
  ASSERT_EQ(post(client, kKey, echoRequest("before", kKey.size())).status, 200);
  // At this point a websocket and a client that has just been served are both still around; stop()
  // must report success within three seconds all the same.
  EXPECT_TRUE(server_->stop(std::chrono::milliseconds(3000)));
  // The close frame can still be read after the server has stopped. Status 1001, "going away",
  // sets a shutdown apart from a key change, which gives 1000.
  EXPECT_EQ(socket->receive().closeStatus, 1001);
  EXPECT_THROW(post(client, kKey, echoRequest("after", kKey.size())), std::runtime_error);
}

// The demo's routes, served as mobile_session serves them.
class DemoRoutes {
 public:
  static constexpr const char* kEchoAddress = "test/echo";

  std::shared_ptr<Connector> connector() { return routes_.connector; }
  void setKey(const std::string& key) { routes_.setKey(key); }
  std::unique_ptr<http::WebServer> server() {
    return std::make_unique<http::WebServer>(routes_.connector, routes_.router);
  }

 private:
  MobileRoutes routes_;
};

}  // namespace
}  // namespace connector::loopback

namespace connector::pairing_key::unsealed_cases {
INSTANTIATE_TYPED_TEST_SUITE_P(Demo, UnsealedMethods, loopback::DemoRoutes);
}  // namespace connector::pairing_key::unsealed_cases
