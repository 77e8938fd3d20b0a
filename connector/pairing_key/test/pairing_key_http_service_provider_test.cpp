/*
 * Runs the HTTP pairing-key provider between a made-up request and a scripted next hop, and
 * compares what the hop read, what came back and how often the hop was called. A request body is
 * sealed with one of two keys, the provider opens it and passes it on, and the hop's reply is
 * sealed on its way back; the tests then open that reply themselves. Two tables of cases cover
 * refusals and the limits on size and time. The fixture tests follow the key as it changes in a
 * live configuration service, also in the middle of a request and from another thread.
 */
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/any.hpp>

#include "connector/configuration/configuration.h"
#include "connector/http/http_response.h"
#include "connector/pairing_key/pairing_key_cipher.h"
#include "stream_doubles.h"

namespace connector::pairing_key::v1 {
namespace {

using common::DataBuffer;
using http::HttpRequest;
using http::HttpResponse;
using testing::bodyOf;
using testing::readBody;
using testing::ScriptedContext;

const std::string kKey = "mobile-key-16byt";
const std::string kOtherKey = "other--key-16byt";

std::string sealed(const std::string& key, const std::string& text) {
  return encryptWithKey(key, DataBuffer(text)).toString();
}

struct Other : Message {};

enum class KeyKind { kRight, kEmpty, kTooShort };
enum class Body { kSealedRight, kSealedOther, kNone, kEmptyChunk };
// The next hop's side of a row. kFailed is a future that holds an exception, while kNotHttp
// succeeds with a message of another type.
enum class Reply { k200WithBody, k200WithoutBody, k404, kFailed, kNotHttp };

struct HttpCase {
  const char* name;
  std::string method;
  KeyKind key;
  Body body;
  Reply reply;
  int status;          // 0: the reply is not an HttpResponse
  std::string answer;  // the body as it arrives (JSON texts written out)
  bool answerSealed;   // the body is the sealed form of answer under kKey
  bool forwarded;
  std::string seenBody;  // what the next hop read
};

const std::string kRequestJson = R"({"messages":{"ClientType":[{}]}})";
const std::string kReplyJson = R"({"messages":{"ok":true}})";

// Builds the expected refusal with http::makeJsonStatusBody, so the rows fix its status and text
// but not the layout of the JSON.
std::string json(int status, const std::string& text) {
  return http::makeJsonStatusBody(static_cast<std::uint16_t>(status), text);
}

class HttpProviderMatrixTest : public ::testing::TestWithParam<HttpCase> {};

TEST_P(HttpProviderMatrixTest, AnswersForEachMethodKeyBodyAndReply) {
  const HttpCase& c = GetParam();
  // The short key has four characters: it is not empty, so it gets past the 503 answer, but
  // sealing and opening with it fail.
  const std::string key = c.key == KeyKind::kRight ? kKey : c.key == KeyKind::kEmpty ? "" : "abcd";
  auto provider = std::make_shared<PairingKeyHttpServiceProvider>(key);

  // Stays null for Body::kNone, whereas bodyOf("") gives a publisher that holds an empty buffer.
  http::BodyPublisher body;
  if (c.body == Body::kSealedRight) body = bodyOf(sealed(kKey, kRequestJson));
  if (c.body == Body::kSealedOther) body = bodyOf(sealed(kOtherKey, kRequestJson));
  if (c.body == Body::kEmptyChunk) body = bodyOf("");

  std::string seen;
  auto context =
      std::make_shared<ScriptedContext>([&](std::unique_ptr<Message>&& message,
                                            Address&& address) -> Future<std::unique_ptr<Message>> {
        // The address given to handle has to reach the next hop as it was.
        EXPECT_EQ(address, Address("connector/v1/http", "connector/v1/container"));
        auto* request = dynamic_cast<HttpRequest*>(message.get());
        seen = request && request->body ? readBody(std::move(request->body)) : "<none>";
        switch (c.reply) {
          case Reply::k200WithBody:
            return makeReadyFuture<std::unique_ptr<Message>>(
                std::make_unique<HttpResponse>(200, bodyOf(kReplyJson)));
          case Reply::k200WithoutBody:
            return makeReadyFuture<std::unique_ptr<Message>>(std::make_unique<HttpResponse>(200));
          case Reply::k404:
            return makeReadyFuture<std::unique_ptr<Message>>(
                std::make_unique<HttpResponse>(404, bodyOf("missing")));
          case Reply::kFailed:
            return makeFailedFuture(std::runtime_error("next hop failed"));
          case Reply::kNotHttp:
            return makeReadyFuture<std::unique_ptr<Message>>(std::make_unique<Other>());
        }
        // No Reply value leads here; it gives the lambda a return on the path after the switch.
        return makeFailedFuture(std::runtime_error("unreachable"));
      });

  auto request = std::make_unique<HttpRequest>(c.method, "/messageservice/json/pairingkey",
                                               http::HeaderMap{}, http::HeaderMap{}, body);
  std::unique_ptr<Message> reply =
      provider
          ->handle(std::move(request), Address("connector/v1/http", "connector/v1/container"),
                   context)
          .get();

  // Catches a refusal that still went to the next hop as well as a request forwarded twice.
  EXPECT_EQ(context->calls(), c.forwarded ? 1 : 0);
  if (c.forwarded) {
    EXPECT_EQ(seen, c.seenBody);
  }
  auto* response = dynamic_cast<HttpResponse*>(reply.get());
  if (c.status == 0) {
    EXPECT_EQ(response, nullptr);
    // A reply of another type comes back as that type, neither sealed nor turned into a refusal.
    EXPECT_NE(dynamic_cast<Other*>(reply.get()), nullptr);
    return;
  }
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->status, c.status);
  if (c.answer == "<none>") {
    EXPECT_EQ(response->body, nullptr);
    return;
  }
  const std::string answer = readBody(std::move(response->body));
  if (c.answerSealed) {
    // Opening the answer with kKey, instead of comparing sealed bytes, shows that it was sealed
    // under the provider's key and still holds the whole text.
    EXPECT_EQ(decryptWithKey(kKey, DataBuffer(answer)).toString(), c.answer);
  } else {
    EXPECT_EQ(answer, c.answer);
  }
}

// The pass-through row compares this with a body that the test seals anew, so sealing the same
// text under the same key has to give the same bytes each time. It must stay below kKey and
// kRequestJson, because constants of one file are initialised from top to bottom.
const std::string kSealedRequest = sealed(kKey, kRequestJson);

// The method is compared by case: "get" passes request and reply through as they are, whereas
// "GET" has its reply sealed as a post does. The short key fails at whichever step first needs it.
// With a sealed body that is the opening, so nothing is forwarded; without a body the request goes
// out and the 403 comes only when the reply is to be sealed. A 404 from the next hop reaches the
// client as a 403 with a fixed text, while a failed future lends its exception message to the 403.
INSTANTIATE_TEST_SUITE_P(
    Matrix, HttpProviderMatrixTest,
    ::testing::Values(
        HttpCase{"PostOpensAndSeals", "post", KeyKind::kRight, Body::kSealedRight,
                 Reply::k200WithBody, 200, kReplyJson, true, true, kRequestJson},
        HttpCase{"PostSealedWithOtherKey", "post", KeyKind::kRight, Body::kSealedOther,
                 Reply::k200WithBody, 403, json(403, "Pairing key mismatch"), false, false, ""},
        HttpCase{"PostWithoutKey", "post", KeyKind::kEmpty, Body::kSealedRight, Reply::k200WithBody,
                 503, "", false, false, ""},
        HttpCase{"GetWithoutKey", "get", KeyKind::kEmpty, Body::kNone, Reply::k200WithBody, 503, "",
                 false, false, ""},
        HttpCase{"GetPassesThroughUntouched", "get", KeyKind::kRight, Body::kSealedRight,
                 Reply::k200WithBody, 200, kReplyJson, false, true, kSealedRequest},
        HttpCase{"UpperCaseGetCarriesABody", "GET", KeyKind::kRight, Body::kNone,
                 Reply::k200WithBody, 200, kReplyJson, true, true, ""},
        HttpCase{"EmptyBodyChunkOpensEmpty", "put", KeyKind::kRight, Body::kEmptyChunk,
                 Reply::k200WithBody, 200, kReplyJson, true, true, ""},
        HttpCase{"ReplyWithoutBodyUnchanged", "post", KeyKind::kRight, Body::kSealedRight,
                 Reply::k200WithoutBody, 200, "<none>", false, true, kRequestJson},
        HttpCase{"ReplyNot200", "post", KeyKind::kRight, Body::kSealedRight, Reply::k404, 403,
                 json(403, "Error."), false, true, kRequestJson},
        HttpCase{"ReplyFailed", "post", KeyKind::kRight, Body::kSealedRight, Reply::kFailed, 403,
                 json(403, "next hop failed"), false, true, kRequestJson},
        HttpCase{"ReplyNotHttp", "post", KeyKind::kRight, Body::kSealedRight, Reply::kNotHttp, 0,
                 "", false, true, kRequestJson},
        HttpCase{"KeyTooShortForTheBody", "post", KeyKind::kTooShort, Body::kSealedRight,
                 Reply::k200WithBody, 403, json(403, "Invalid pairing key."), false, false, ""},
        HttpCase{"KeyTooShortForTheReply", "post", KeyKind::kTooShort, Body::kNone,
                 Reply::k200WithBody, 403, json(403, "Invalid pairing key."), false, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

class HttpProviderTest : public ::testing::Test {
 protected:
  // A next hop that answers with the body it was given. What comes back has then been opened once
  // and sealed once by the provider, so one comparison covers both directions. The hop reads the
  // body without a check, so each request sent through it carries one.
  std::shared_ptr<ScriptedContext> echoContext() {
    return std::make_shared<ScriptedContext>(
        [](std::unique_ptr<Message>&& message, Address&&) -> Future<std::unique_ptr<Message>> {
          auto* request = dynamic_cast<HttpRequest*>(message.get());
          return makeReadyFuture<std::unique_ptr<Message>>(
              std::make_unique<HttpResponse>(200, bodyOf(readBody(std::move(request->body)))));
        });
  }

  // The sealed reply to a request whose body was sealed with sealKey, opened
  // with openKey; or the status when it is not 200.
  std::string roundTrip(PairingKeyHttpServiceProvider& provider, const std::string& sealKey,
                        const std::string& openKey, const std::string& text,
                        std::shared_ptr<Context> context = nullptr) {
    if (!context) context = echoContext();
    auto request = std::make_unique<HttpRequest>("post", "/", http::HeaderMap{}, http::HeaderMap{},
                                                 bodyOf(sealed(sealKey, text)));
    std::unique_ptr<Message> reply =
        provider.handle(std::move(request), Address("echo"), std::move(context)).get();
    auto* response = dynamic_cast<HttpResponse*>(reply.get());
    // A refusal is returned as its status in digits, so callers compare with "403" or "503" in
    // place of the text they sent.
    if (response->status != 200) return std::to_string(response->status);
    return decryptWithKey(openKey, DataBuffer(readBody(std::move(response->body)))).toString();
  }

  std::shared_ptr<configuration::ConfigurationImpl> configuration_ =
      std::make_shared<configuration::ConfigurationImpl>();
};

TEST_F(HttpProviderTest, MarksTheContextAsMobileUnlessAClientTypeIsSet) {
  auto provider = std::make_shared<PairingKeyHttpServiceProvider>(kKey);
  auto viaPost = echoContext();
  roundTrip(*provider, kKey, kKey, "x", viaPost);
  auto viaGet = echoContext();
  auto get = std::make_unique<HttpRequest>("get", "/");
  // An empty body for the echoing hop to read, since this constructor call passes none.
  get->body = bodyOf("");
  provider->handle(std::move(get), Address("echo"), viaGet).get();
  for (const auto& context : {viaPost, viaGet}) {
    EXPECT_EQ(boost::any_cast<std::string>(context->getAttribute("clientType")), "mobile");
    EXPECT_EQ(context->getAttributeMode("clientType"), 2);
  }
  auto desktop = echoContext();
  // Set before the request with another mode than the provider uses, so that the checks below
  // would notice if either the value or the mode were overwritten.
  desktop->setAttribute("clientType", boost::any(std::string("desktop")), 0);
  roundTrip(*provider, kKey, kKey, "x", desktop);
  EXPECT_EQ(boost::any_cast<std::string>(desktop->getAttribute("clientType")), "desktop");
  EXPECT_EQ(desktop->getAttributeMode("clientType"), 0);
}

TEST_F(HttpProviderTest, FollowsTheSettingFromTheNextRequestOn) {
  PairingKeyHttpServiceProvider provider(configuration_);
  // The constructor has already put an empty text as the default, and requests are refused with
  // 503 while the key is empty.
  EXPECT_EQ(boost::get<std::string>(*configuration_->get("connector.pairingKey.key")), "");
  EXPECT_EQ(roundTrip(provider, kKey, kKey, "hello"), "503");
  configuration_->set("connector.pairingKey.key", std::string(kKey), "user");
  EXPECT_EQ(roundTrip(provider, kKey, kKey, "hello"), "hello");
  configuration_->set("connector.pairingKey.key", std::string(kOtherKey), "user");
  // The old key stops working with the change itself: a body sealed with it now counts as a
  // mismatch, while the new key is accepted at once.
  EXPECT_EQ(roundTrip(provider, kKey, kKey, "hello"), "403");
  EXPECT_EQ(roundTrip(provider, kOtherKey, kOtherKey, "hello"), "hello");
}

TEST_F(HttpProviderTest, KeyChangeDuringARequestLeavesThatRequestOnItsKey) {
  PairingKeyHttpServiceProvider provider(configuration_);
  configuration_->set("connector.pairingKey.key", std::string(kKey), "user");
  auto changing = std::make_shared<ScriptedContext>(
      [&](std::unique_ptr<Message>&& message, Address&&) -> Future<std::unique_ptr<Message>> {
        // This runs when the request body has been opened but the reply is not yet sealed. A
        // provider that looked up its key again for the reply would seal it with kOtherKey, and
        // opening it with kKey would not give "first". The second round trip then shows that the
        // change did arrive.
        configuration_->set("connector.pairingKey.key", std::string(kOtherKey), "user");
        auto* request = dynamic_cast<HttpRequest*>(message.get());
        return makeReadyFuture<std::unique_ptr<Message>>(
            std::make_unique<HttpResponse>(200, bodyOf(readBody(std::move(request->body)))));
      });
  EXPECT_EQ(roundTrip(provider, kKey, kKey, "first", changing), "first");
  EXPECT_EQ(roundTrip(provider, kOtherKey, kOtherKey, "second"), "second");
}

TEST_F(HttpProviderTest, SettingThatIsNotATextWithdrawsTheKey) {
  PairingKeyHttpServiceProvider provider(configuration_);
  configuration_->set("connector.pairingKey.key", std::string(kKey), "user");
  // A number withdraws the key in force, so the answer is 503 as for no key, not 403 as for a
  // wrong one. The watch outlives it, since the next text is taken up again.
  configuration_->set("connector.pairingKey.key", 42, "user");
  EXPECT_EQ(roundTrip(provider, kKey, kKey, "refused"), "503");
  configuration_->set("connector.pairingKey.key", std::string(kKey), "user");
  EXPECT_EQ(roundTrip(provider, kKey, kKey, "again"), "again");
}

TEST_F(HttpProviderTest, EmptyConfigurationPointerKeepsTheKeyEmpty) {
  // The typed null pointer picks the constructor that takes a configuration, which has to manage
  // without a service to watch.
  PairingKeyHttpServiceProvider provider(std::shared_ptr<configuration::Configuration>{});
  EXPECT_EQ(roundTrip(provider, kKey, kKey, "x"), "503");
}

// Kept so that the asan and tsan builds catch a key change reaching a
// destroyed provider; what it can observe is each round trip's reply under
// one of the two keys in turn, and that no watch keeps a provider alive.
TEST_F(HttpProviderTest, DestroyedProviderIsNeverReachedByLaterOrRacingKeyChanges) {
  std::atomic<bool> stop{false};
  std::thread changer([&] {
    for (int i = 0; !stop; ++i) {
      // Even rounds set kKey and odd rounds kOtherKey, so changes keep arriving while providers
      // are built, used and destroyed.
      configuration_->set("connector.pairingKey.key", i % 2 == 0 ? kKey : kOtherKey, "user");
    }
  });
  for (int i = 0; i < 200; ++i) {
    std::weak_ptr<PairingKeyHttpServiceProvider> gone;
    {
      auto provider = std::make_shared<PairingKeyHttpServiceProvider>(configuration_);
      gone = provider;
      const std::string reply = roundTrip(*provider, kKey, kKey, "x");
      // The text comes back if kKey was in force for the request, 403 if kOtherKey was, and 503 if
      // no key had reached the new provider yet.
      EXPECT_TRUE(reply == "x" || reply == "403" || reply == "503") << reply;
    }
    EXPECT_TRUE(gone.expired());
  }
  // The thread uses stop and the fixture's configuration by reference, so it has to be joined
  // before either goes away. The last set then runs with no provider left.
  stop = true;
  changer.join();
  configuration_->set("connector.pairingKey.key", std::string(kKey), "user");
}

// Stalled and oversized exchanges: each is answered within the limits, the
// request body that did not arrive whole is never passed on, and what was
// left unread is cancelled.
enum class Stall { kNone, kRequestBody, kReply, kReplyBody };

struct BoundsCase {
  const char* name;
  Stall stall;
  std::size_t bodyBytes;  // plain text bytes, sealed before sending
  bool declareLength;     // "content-length" carries the sealed size
  int status;
  std::string answer;  // JSON text of a refusal; empty for 200
  bool forwarded;
};

class HttpProviderBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(HttpProviderBoundsTest, AnswersWithinTheLimits) {
  const BoundsCase& c = GetParam();
  PairingKeyHttpLimits limits;
  // Only the stalled wait may expire, however slowly this runs.
  limits.wait = c.stall == Stall::kNone ? std::chrono::milliseconds(std::chrono::minutes(5))
                                        : std::chrono::milliseconds(20);
  limits.maxSealedBodyBytes = 1000;
  PairingKeyHttpServiceProvider provider(kKey, limits);

  const std::string sealedBody = sealed(kKey, std::string(c.bodyBytes, 'b'));
  auto body = std::make_shared<testing::ItemSource<DataBuffer>>();
  auto replyBody = std::make_shared<testing::ItemSource<DataBuffer>>();
  // Never fulfilled, and alive until the test ends, so that only the provider's own wait can end
  // the exchange.
  Promise<std::unique_ptr<Message>> stalledReply;
  auto next = std::make_shared<ScriptedContext>(
      [&](std::unique_ptr<Message>&& message, Address&&) -> Future<std::unique_ptr<Message>> {
        if (c.stall == Stall::kReply) return stalledReply.getFuture();
        if (c.stall == Stall::kReplyBody) {
          return makeReadyFuture<std::unique_ptr<Message>>(
              std::make_unique<HttpResponse>(200, replyBody));
        }
        return makeReadyFuture<std::unique_ptr<Message>>(
            std::make_unique<HttpResponse>(200, bodyOf("ok")));
      });
  http::HeaderMap headers;
  // With the header the provider can refuse by the declared size before it reads anything; without
  // it, the excess shows only as the bytes arrive.
  if (c.declareLength) headers.emplace("content-length", std::to_string(sealedBody.size()));
  // When the reply is what stalls, the request body is a ready one. Otherwise the wait of 20
  // milliseconds might run out on the client thread's delivery, and the case would report the
  // wrong timeout.
  const bool replyStalls = c.stall == Stall::kReply || c.stall == Stall::kReplyBody;
  auto request = std::make_unique<HttpRequest>("post", "/", headers, http::HeaderMap{},
                                               replyStalls ? bodyOf(sealedBody) : body);

  // Lets the client thread leave its loop when nobody subscribes to body, as with a declared size
  // over the limit or a ready-made request body. Without it the join below would hang.
  std::atomic<bool> answered{false};
  std::thread client([&] {
    // Once the provider reads, sends the body in two halves, or only the
    // first half when it stalls.
    while (!body->subscribed() && !answered) std::this_thread::yield();
    if (!body->subscribed()) return;
    // Rounds down, and the second part runs from here to the end, so an odd size loses nothing: 5
    // bytes go out as 2 and 3.
    const std::size_t half = sealedBody.size() / 2;
    body->push(DataBuffer(sealedBody.substr(0, half)));
    // Neither the rest nor a completion follows, so the provider is left waiting with half a body.
    if (c.stall == Stall::kRequestBody) return;
    // If the provider has cancelled after the first half, this push and the completion find no
    // subscriber and do nothing.
    body->push(DataBuffer(sealedBody.substr(half)));
    body->complete();
  });
  std::unique_ptr<Message> reply = provider.handle(std::move(request), Address("next"), next).get();
  answered = true;
  client.join();

  auto* response = dynamic_cast<HttpResponse*>(reply.get());
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->status, c.status);
  const std::string text = readBody(std::move(response->body));
  if (c.status == 200) {
    EXPECT_EQ(decryptWithKey(kKey, DataBuffer(text)).toString(), "ok");
  } else {
    EXPECT_EQ(text, json(c.status, c.answer));
  }
  EXPECT_EQ(next->calls(), c.forwarded ? 1 : 0);
  if (c.stall == Stall::kRequestBody || c.status == 413) {
    // A body refused by its declared size need never be subscribed to, and one given up while
    // being read must be cancelled. Either way the source holds no subscriber afterwards.
    EXPECT_TRUE(body->cancelled() || !body->subscribed());
  }
  if (c.stall == Stall::kReplyBody) {
    EXPECT_TRUE(replyBody->cancelled());
  }
}

// The limit of 1000 applies to the sealed size, not to bodyBytes. The two oversized rows differ
// only in the header and must give the same refusal, so a client cannot tell at which point its
// body was turned down.
INSTANTIATE_TEST_SUITE_P(
    Limits, HttpProviderBoundsTest,
    ::testing::Values(BoundsCase{"WithinTheLimits", Stall::kNone, 600, true, 200, "", true},
                      BoundsCase{"StalledRequestBody", Stall::kRequestBody, 10, false, 403,
                                 "Timed out reading the request body.", false},
                      BoundsCase{"StalledReply", Stall::kReply, 10, false, 403,
                                 "Timed out waiting for the reply.", true},
                      BoundsCase{"StalledReplyBody", Stall::kReplyBody, 10, false, 403,
                                 "Timed out reading the reply body.", true},
                      BoundsCase{"DeclaredTooLarge", Stall::kNone, 1500, true, 413,
                                 "The sealed body is larger than 1000 bytes.", false},
                      BoundsCase{"ReadTooLarge", Stall::kNone, 1500, false, 413,
                                 "The sealed body is larger than 1000 bytes.", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace connector::pairing_key::v1
