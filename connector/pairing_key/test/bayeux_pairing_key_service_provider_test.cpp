/*
 * Tests the gate that admits websocket upgrades to the Bayeux service when they carry a valid
 * pairing token. Each test sends an upgrade through the gate to a scripted context, which plays
 * the service behind it, and then looks at the reply, the log records, the frames on both sides
 * and the number of live connections. The fixture sets the key before it builds the gate, and most
 * tests use open() to upgrade and attach in one step. Later tests change the key or destroy the
 * gate at awkward moments, such as while a reply is pending or from inside a stream's end.
 */
#include "connector/pairing_key/bayeux_pairing_key_service_provider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/variant/get.hpp>

#include "connector/configuration/configuration.h"
#include "connector/http/http_response.h"
#include "connector/http/web_socket.h"
#include "connector/pairing_key/pairing_key_cipher.h"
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
using testing::readBody;
using testing::ScriptedContext;

// Must equal the channel name of the module's logger, since records are picked out by it.
const std::string kChannel = "connector::pairing_key::bayeux";
// The lengths, 16 here and 20 for the new key, matter because a token carries the length of its
// key as a decimal number after the marker.
const std::string kKey = "gate-key-16bytes";
const std::string kNewKey = "a-new-key-of-20bytes";
const std::string kRequested = "Websocket pairing key connection requested";
const std::string kAccepted = "Websocket pairing key connection accepted";
const std::string kRejected = "Websocket pairing key connection rejected";
const std::string kBadRequest = "Invalid pairing key request headers or cookies";
const std::string kBadToken = "Invalid pairing key token";

WebSocketFrame frame(const std::string& text) { return WebSocketFrame{DataBuffer(text)}; }

// Seals any text, so a test can build a token with a wrong marker or length, which
// makePairingToken() cannot.
std::string sealed(const std::string& key, const std::string& text) {
  return encryptWithKey(key, DataBuffer(text)).toString();
}

std::vector<std::string> payloads(const std::vector<WebSocketFrame>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames) out.push_back(f.payload.toString());
  return out;
}

// Both ends of one websocket: the Bayeux side behind the gate and the web
// server's side in front of it.
struct Connection {
  // Frames pushed here go through the gate to toClient; frames pushed into fromClient go through
  // it to bayeuxIn.
  std::shared_ptr<ItemSource<WebSocketFrame>> bayeuxOut =
      std::make_shared<ItemSource<WebSocketFrame>>();
  std::shared_ptr<ItemSink<WebSocketFrame>> bayeuxIn = std::make_shared<ItemSink<WebSocketFrame>>();
  std::shared_ptr<ItemSink<WebSocketFrame>> toClient = std::make_shared<ItemSink<WebSocketFrame>>();
  std::shared_ptr<ItemSource<WebSocketFrame>> fromClient =
      std::make_shared<ItemSource<WebSocketFrame>>();
  // Holds the accepted socket for as long as the Connection exists, so dropping the Connection
  // drops the socket too.
  std::unique_ptr<Message> reply;

  // The socket shares its stream ends with this struct, so the test can still push, and look at
  // what arrived, after the reply is handed over.
  std::unique_ptr<Message> makeReply() { return std::make_unique<WebSocket>(bayeuxOut, bayeuxIn); }

  // What the web server does with an accepted upgrade.
  void attach(std::unique_ptr<Message> answer) {
    reply = std::move(answer);
    auto* socket = dynamic_cast<WebSocket*>(reply.get());
    // A failed ASSERT leaves just this function; the calling test carries on with streams that
    // were never subscribed.
    ASSERT_NE(socket, nullptr);
    socket->outgoing->subscribe(toClient);
    fromClient->subscribe(socket->incoming);
  }
};

class GateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key is in the configuration before the gate exists, so each test starts with a gate that
    // can admit kKey.
    setKey(kKey);
    gate_ = std::make_shared<BayeuxPairingKeyServiceProvider>(configuration_);
  }

  void setKey(const std::string& key) {
    // Written under the source "user", apart from the "default" source that watchPairingKey() uses
    // for its empty text. Tests check the effects straight after this call, so they rely on the
    // change having been delivered when set() returns.
    configuration_->set("connector.pairingKey.key", std::string(key), "user");
  }

  static std::unique_ptr<HttpRequest> upgrade(const std::string& cookie,
                                              http::HeaderMap headers = {
                                                  {"upgrade", "websocket"}}) {
    http::HeaderMap cookies;
    // An empty string means that the cookie is left out, not that it is sent empty.
    if (!cookie.empty()) cookies.emplace("pem", cookie);
    return std::make_unique<HttpRequest>("get", "/messageservice/async/pairingkey",
                                         std::move(headers), std::move(cookies));
  }

  std::unique_ptr<Message> send(std::unique_ptr<HttpRequest> request,
                                std::shared_ptr<ScriptedContext> context) {
    // get() waits for the reply and rethrows the failure of a failed one, which
    // FailedReplyPassesItsException relies on.
    return gate_
        ->handle(std::move(request),
                 Address("connector/bayeux/webSocket", "connector/bayeux/service"),
                 std::move(context))
        .get();
  }

  std::shared_ptr<ScriptedContext> answering(Connection& connection) {
    // The connection is captured by reference and must outlive the context.
    return std::make_shared<ScriptedContext>([&connection](std::unique_ptr<Message>&&, Address&&) {
      return makeReadyFuture<std::unique_ptr<Message>>(connection.makeReply());
    });
  }

  // Upgrades with a token for key and attaches the reply when accepted.
  bool open(Connection& connection, const std::string& key) {
    // The token is made for the given key, which need not be the gate's current one; on a refusal
    // the Connection stays unattached and false comes back.
    std::unique_ptr<Message> reply = send(upgrade(makePairingToken(key)), answering(connection));
    if (!dynamic_cast<WebSocket*>(reply.get())) return false;
    connection.attach(std::move(reply));
    return true;
  }

  // A refusal looks the same whatever its cause: status 500 and one fixed text. The cause shows in
  // the log alone, which is why the request cases compare log records as well.
  static void expectRefusal(std::unique_ptr<Message> reply) {
    auto* response = dynamic_cast<HttpResponse*>(reply.get());
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(dynamic_cast<WebSocket*>(reply.get()), nullptr);
    EXPECT_EQ(response->status, 500);
    EXPECT_EQ(readBody(std::move(response->body)), "Bayeux protocol error.");
  }

  // Members are destroyed in reverse order, so the gate goes first and whatever it logs on its way
  // out still finds the sink and the configuration alive.
  fl::log::capturing_sink log_;
  std::shared_ptr<configuration::ConfigurationImpl> configuration_ =
      std::make_shared<configuration::ConfigurationImpl>();
  std::shared_ptr<BayeuxPairingKeyServiceProvider> gate_;
};

struct RequestCase {
  const char* name;
  http::HeaderMap headers;
  std::string cookie;  // "" for none
  bool accepted;
  // The messages in the order in which they must be written; the test works out their levels.
  std::vector<std::string> log;
};

// Spelled out here and not taken from pairingKeyTokenMarker(), so a change of the marker in the
// cipher fails the "Valid" case.
const std::string kMarker = "PairingKeyTokenMarkerV1OrbisanXq7Zm";

class GateRequestTest : public GateTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(GateRequestTest, AdmitsOnlyWebsocketUpgradesWithAValidToken) {
  const RequestCase& c = GetParam();
  Connection connection;
  auto context = answering(connection);
  std::unique_ptr<Message> reply = send(upgrade(c.cookie, c.headers), context);
  if (c.accepted) {
    EXPECT_NE(dynamic_cast<WebSocket*>(reply.get()), nullptr);
  } else {
    expectRefusal(std::move(reply));
  }
  // A refused request must never reach the service behind the gate.
  EXPECT_EQ(context->calls(), c.accepted ? 1 : 0);
  // Requests and acceptances are information, everything else a refusal.
  std::vector<std::pair<std::uint32_t, std::string>> expected, written;
  for (const auto& message : c.log) {
    // 8 and 0x100 are the values of kLogInfo and kLogRejection in the module's log header.
    expected.emplace_back(message == kRequested || message == kAccepted ? 8u : 0x100u, message);
  }
  // Records of other channels are skipped, so the comparison covers the gate's own messages,
  // including their order and number.
  for (const auto& r : log_.records())
    if (r.channel == kChannel) written.emplace_back(r.level, r.message);
  EXPECT_EQ(written, expected);
}

// The refusals fall into three groups. A wrong header or a missing cookie logs kBadRequest before
// any token is looked at. A token that opens but has a wrong marker logs kBadToken, matching
// kWrongMarker from checkPairingToken(). The others end as kRejected without a reason: "20"
// differs from the key's 16 bytes, a token sealed with another key of 16 bytes fails on the
// prefix, and "***" has 3 characters where the sealed prefix alone takes 24.
INSTANTIATE_TEST_SUITE_P(Requests, GateRequestTest,
                         ::testing::Values(RequestCase{"Valid",
                                                       {{"upgrade", "websocket"}},
                                                       sealed(kKey, kMarker + "16"),
                                                       true,
                                                       {kRequested, kAccepted}},
                                           RequestCase{"NoUpgradeHeader",
                                                       {},
                                                       sealed(kKey, kMarker + "16"),
                                                       false,
                                                       {kRequested, kBadRequest, kRejected}},
                                           RequestCase{"CapitalisedHeaderName",
                                                       {{"Upgrade", "websocket"}},
                                                       sealed(kKey, kMarker + "16"),
                                                       false,
                                                       {kRequested, kBadRequest, kRejected}},
                                           RequestCase{"CapitalisedValue",
                                                       {{"upgrade", "WebSocket"}},
                                                       sealed(kKey, kMarker + "16"),
                                                       false,
                                                       {kRequested, kBadRequest, kRejected}},
                                           RequestCase{"LongerValue",
                                                       {{"upgrade", "websocket2"}},
                                                       sealed(kKey, kMarker + "16"),
                                                       false,
                                                       {kRequested, kBadRequest, kRejected}},
                                           RequestCase{"NoPemCookie",
                                                       {{"upgrade", "websocket"}},
                                                       "",
                                                       false,
                                                       {kRequested, kBadRequest, kRejected}},
                                           RequestCase{"WrongMarker",
                                                       {{"upgrade", "websocket"}},
                                                       sealed(kKey, "X" + kMarker.substr(1) + "16"),
                                                       false,
                                                       {kRequested, kBadToken, kRejected}},
                                           RequestCase{"LengthOfAnotherKey",
                                                       {{"upgrade", "websocket"}},
                                                       sealed(kKey, kMarker + "20"),
                                                       false,
                                                       {kRequested, kRejected}},
                                           RequestCase{"SealedWithAnotherKey",
                                                       {{"upgrade", "websocket"}},
                                                       sealed("another-key-16by", kMarker + "16"),
                                                       false,
                                                       {kRequested, kRejected}},
                                           RequestCase{"NotBase64",
                                                       {{"upgrade", "websocket"}},
                                                       "***",
                                                       false,
                                                       {kRequested, kRejected}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GateTest, WithoutAKeyEveryRequestIsRefused) {
  auto gate = std::make_shared<BayeuxPairingKeyServiceProvider>(nullptr);
  Connection connection;
  auto context = answering(connection);
  // The token would be valid for kKey, so the missing key is what causes the refusal; it is logged
  // like a bad request.
  expectRefusal(gate->handle(upgrade(makePairingToken(kKey)), Address("next"), context).get());
  EXPECT_EQ(context->calls(), 0);
  EXPECT_EQ(log_.messages(kChannel),
            (std::vector<std::string>{kRequested, kBadRequest, kRejected}));
}

TEST_F(GateTest, LogLevelsFollowTheMask) {
  // Lets just the refusal level through: the accepted upgrade writes at level 8 and leaves
  // nothing, while the "***" request leaves its final rejection.
  fl::log::set_level_mask(kChannel, 0x100);
  Connection connection;
  open(connection, kKey);
  send(upgrade("***"), answering(connection));
  // The mask belongs to the channel and not to this fixture, so it is reset before the checks to
  // keep it from silencing later tests.
  fl::log::reset_level_masks();
  std::vector<std::pair<std::uint32_t, std::string>> written;
  for (const auto& r : log_.records())
    if (r.channel == kChannel) written.emplace_back(r.level, r.message);
  EXPECT_EQ(written, (std::vector<std::pair<std::uint32_t, std::string>>{{0x100, kRejected}}));
}

TEST_F(GateTest, AcceptedConnectionSealsOutgoingAndOpensIncomingFrames) {
  Connection c;
  ASSERT_TRUE(open(c, kKey));
  EXPECT_TRUE(c.bayeuxOut->push(frame("{\"to\":\"client\"}")));
  // An empty payload is not sealed: encryptWithKey() returns empty for empty, so the client must
  // see an empty frame and not a sealed prefix.
  EXPECT_TRUE(c.bayeuxOut->push(frame("")));
  ASSERT_TRUE(c.toClient->waitForItems(2));
  const auto out = payloads(c.toClient->items());
  EXPECT_EQ(decryptWithKey(kKey, DataBuffer(out[0])).toString(), "{\"to\":\"client\"}");
  EXPECT_EQ(out[1], "");

  // The other direction: the client seals, and Bayeux must receive the plain text.
  EXPECT_TRUE(c.fromClient->push(frame(sealed(kKey, "{\"to\":\"server\"}"))));
  EXPECT_EQ(payloads(c.bayeuxIn->items()), std::vector<std::string>{"{\"to\":\"server\"}"});
  EXPECT_EQ(gate_->liveConnectionCount(), 1u);
}

TEST_F(GateTest, IncomingFrameSealedWithAnotherKeyFailsTowardsItsDeliverer) {
  Connection c;
  ASSERT_TRUE(open(c, kKey));
  try {
    // One byte and the prefix make 19 bytes, or 28 characters of Base64, so the text is well
    // formed and fails at the prefix comparison. The exception must come out of push(), to whoever
    // delivered the frame.
    c.fromClient->push(frame(sealed(kNewKey, "x")));
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Pairing key mismatch");
  }
  // Nothing of the unreadable frame may reach Bayeux.
  EXPECT_TRUE(c.bayeuxIn->items().empty());
}

// A valid token does not oblige the service to answer with a websocket; its 404 must pass through
// untouched and not become the gate's own 500.
TEST_F(GateTest, OrdinaryReplyComesBackUnchangedAndIsNotListed) {
  auto context = std::make_shared<ScriptedContext>([](std::unique_ptr<Message>&&, Address&&) {
    return http::makeReadyHttpResponse(404, "no websocket here");
  });
  std::unique_ptr<Message> reply = send(upgrade(makePairingToken(kKey)), context);
  auto* response = dynamic_cast<HttpResponse*>(reply.get());
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(readBody(std::move(response->body)), "no websocket here");
  EXPECT_EQ(gate_->liveConnectionCount(), 0u);
}

TEST_F(GateTest, FailedReplyPassesItsException) {
  // The gate must hand on the service's own exception and not turn it into a refusal.
  auto context = std::make_shared<ScriptedContext>([](std::unique_ptr<Message>&&, Address&&) {
    return makeFailedFuture(std::runtime_error("bayeux down"));
  });
  try {
    send(upgrade(makePairingToken(kKey)), context);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "bayeux down");
  }
}

TEST_F(GateTest, WebsocketReplyWithoutBothStreamsIsRefused) {
  // The first round drops the outgoing stream and the second the incoming one, since either gap
  // makes the socket unusable.
  for (int missing = 0; missing < 2; ++missing) {
    Connection c;
    auto context = std::make_shared<ScriptedContext>([&](std::unique_ptr<Message>&&, Address&&) {
      auto socket = std::make_unique<WebSocket>(c.bayeuxOut, c.bayeuxIn);
      if (missing == 0) socket->outgoing.reset();
      if (missing == 1) socket->incoming.reset();
      return makeReadyFuture<std::unique_ptr<Message>>(std::move(socket));
    });
    expectRefusal(send(upgrade(makePairingToken(kKey)), context));
  }
  EXPECT_EQ(gate_->liveConnectionCount(), 0u);
}

TEST_F(GateTest, KeyChangeEndsOutgoingStreamsAndNewUpgradesNeedTheNewToken) {
  Connection first, second;
  ASSERT_TRUE(open(first, kKey));
  ASSERT_TRUE(open(second, kKey));
  // No new upgrade is needed to trigger this: the change itself must complete the client's stream
  // and cancel Bayeux's on both connections.
  setKey(kNewKey);
  for (Connection* c : {&first, &second}) {
    EXPECT_EQ(c->toClient->completions(), 1);
    EXPECT_TRUE(c->bayeuxOut->cancelled());
    // A cancelled source reports that the frame was not taken.
    EXPECT_FALSE(c->bayeuxOut->push(frame("late")));
    // The incoming side keeps the key of its acceptance.
    EXPECT_TRUE(c->fromClient->push(frame(sealed(kKey, "still old key"))));
    EXPECT_EQ(payloads(c->bayeuxIn->items()), std::vector<std::string>{"still old key"});
  }
  // The count drops to zero although the incoming sides still open frames: a connection stops
  // being live when its outgoing stream is ended.
  EXPECT_EQ(gate_->liveConnectionCount(), 0u);

  Connection stale, fresh;
  // The old token no longer opens under the new key, so the same call that worked before the
  // change is refused.
  EXPECT_FALSE(open(stale, kKey));
  ASSERT_TRUE(open(fresh, kNewKey));
  fresh.bayeuxOut->push(frame("new"));
  EXPECT_EQ(decryptWithKey(kNewKey, fresh.toClient->items().at(0).payload).toString(), "new");
}

TEST_F(GateTest, EveryTextValueEndsLiveConnectionsTheSameTextAgainIncluded) {
  // The fake lets the test publish the same text twice and a value of another type, and tells the
  // gate of each.
  auto configuration = std::make_shared<testing::FakeConfiguration>();
  gate_ = std::make_shared<BayeuxPairingKeyServiceProvider>(configuration);
  configuration->publish(std::string(kKey));
  Connection c;
  ASSERT_TRUE(open(c, kKey));

  // Setting the same key again still ends the connections, so the gate must not skip a value
  // because it equals the current one.
  configuration->publish(std::string(kKey));
  EXPECT_EQ(c.toClient->completions(), 1);
  EXPECT_TRUE(c.bayeuxOut->cancelled());
  Connection again;
  EXPECT_TRUE(open(again, kKey));

  // A value that is not a text withdraws the key: it ends the live
  // connections too, and nobody is admitted until a text comes.
  EXPECT_NO_THROW(configuration->publish(42));
  EXPECT_EQ(again.toClient->completions(), 1);
  EXPECT_EQ(gate_->liveConnectionCount(), 0u);
  Connection refused;
  EXPECT_FALSE(open(refused, kKey));
  // Withdrawal is not permanent: the earlier text brings the key back, and a token for it is
  // accepted again.
  configuration->publish(std::string(kKey));
  Connection last;
  EXPECT_TRUE(open(last, kKey));
}

// A web server that reconnects as soon as a stream ends calls back into the
// gate from inside the key change.
class ReconnectingSink : public ItemSink<WebSocketFrame> {
 public:
  std::function<void()> onEnd;
  void onComplete() override {
    // The completion is recorded first, so the counter is already right when onEnd runs.
    ItemSink<WebSocketFrame>::onComplete();
    if (onEnd) onEnd();
  }
};

TEST_F(GateTest, ClientReconnectingWhenItsStreamEndsGetsTheNewKey) {
  Connection first, second;
  auto reconnecting = std::make_shared<ReconnectingSink>();
  bool reopened = false;
  // Runs inside setKey(). It succeeds only if the gate has the new key in place before it ends the
  // old streams, and if an upgrade is not blocked by the change still under way.
  reconnecting->onEnd = [&] { reopened = open(second, kNewKey); };
  // Swapped in before open(), because attach() subscribes whatever sink toClient holds at that
  // time.
  first.toClient = reconnecting;
  ASSERT_TRUE(open(first, kKey));
  setKey(kNewKey);
  EXPECT_TRUE(reopened);
  // The first connection is gone, and the one opened during the change must survive that same
  // change.
  EXPECT_EQ(gate_->liveConnectionCount(), 1u);
}

TEST_F(GateTest, ReplyArrivingAfterAKeyChangeIsEndedLikeTheOthers) {
  Connection c;
  Promise<std::unique_ptr<Message>> pending;
  auto context = std::make_shared<ScriptedContext>(
      [&](std::unique_ptr<Message>&&, Address&&) { return pending.getFuture(); });
  // The token is checked and accepted under the old key, but the reply stays open until the
  // promise is fulfilled.
  auto future = gate_->handle(upgrade(makePairingToken(kKey)), Address("next"), context);
  setKey(kNewKey);
  pending.setValue(c.makeReply());
  c.attach(future.get());
  // The late reply is still a websocket, but its outgoing stream must end at once, since the
  // change that should have ended it has already passed.
  EXPECT_EQ(c.toClient->completions(), 1);
  EXPECT_TRUE(c.bayeuxOut->cancelled());
  EXPECT_EQ(gate_->liveConnectionCount(), 0u);
}

TEST_F(GateTest, ReplyArrivingAfterTheGateIsGoneIsRefused) {
  Connection c;
  Promise<std::unique_ptr<Message>> pending;
  auto context = std::make_shared<ScriptedContext>(
      [&](std::unique_ptr<Message>&&, Address&&) { return pending.getFuture(); });
  auto future = gate_->handle(upgrade(makePairingToken(kKey)), Address("next"), context);
  // The gate dies while its reply is pending, so the continuation has to cope without the object
  // that started it.
  gate_.reset();
  pending.setValue(c.makeReply());
  expectRefusal(future.get());
}

TEST_F(GateTest, DestroyingTheGateEndsLiveConnections) {
  Connection c;
  ASSERT_TRUE(open(c, kKey));
  gate_.reset();
  // Destruction must have the same effect on open streams as a change of key.
  EXPECT_EQ(c.toClient->completions(), 1);
  EXPECT_TRUE(c.bayeuxOut->cancelled());
  setKey(kNewKey);  // reaches nobody
}

TEST_F(GateTest, ConnectionsThatAreGoneLeaveTheList) {
  // These stay open throughout, so cleaning up the dropped connections must not remove them.
  std::vector<Connection> kept(100);
  for (auto& c : kept) ASSERT_TRUE(open(c, kKey));
  for (int i = 0; i < 1000; ++i) {
    // Destroyed at the end of each round, which leaves the gate with a connection that nobody
    // holds.
    Connection gone;
    ASSERT_TRUE(open(gone, kKey));
  }
  EXPECT_GE(gate_->liveConnectionCount(), 100u);
  // Entries of dropped connections may linger for a while, but their number has to stay bounded:
  // 201 is twice the 100 kept ones plus one, whereas a list that never shrank would hold 1100.
  EXPECT_LE(gate_->liveConnectionCount(), 201u);
  setKey(kNewKey);
  // Each kept connection must still be listed, or the key change would not reach it.
  for (auto& c : kept) EXPECT_EQ(c.toClient->completions(), 1);
}

TEST_F(GateTest, KeyChangesRacingUpgradesLeaveNoConnectionOnARevokedKey) {
  std::atomic<bool> stop{false};
  std::thread changer([&] {
    // Odd rounds set kKey and even ones kNewKey, and the clients choose their tokens by the same
    // rule without being in step, so tokens meet both matching and other keys.
    for (int i = 0; !stop; ++i) setKey(i % 2 ? kKey : kNewKey);
  });
  std::vector<std::thread> clients;
  std::atomic<int> accepted{0};
  for (int t = 0; t < 3; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        Connection c;
        // A refusal is normal here, as the key may have changed since the token was chosen.
        if (!open(c, i % 2 ? kKey : kNewKey)) continue;
        ++accepted;
        // Pushes through a connection that a key change may be ending at this very moment.
        c.bayeuxOut->push(frame("x"));
      }
    });
  }
  // The clients finish before the changer is stopped, so keys keep changing during every upgrade.
  for (auto& t : clients) t.join();
  stop = true;
  changer.join();
  // The last change ended whatever was still open.
  setKey("the-final-key");
  // With all threads joined, an entry left here would be a connection that slipped past the key
  // changes.
  EXPECT_EQ(gate_->liveConnectionCount(), 0u);
}

}  // namespace
}  // namespace connector::pairing_key
