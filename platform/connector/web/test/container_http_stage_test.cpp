/*
 * Sends HTTP requests through a connector whose route is the container HTTP stage followed by a
 * recording hop, and checks both ends: the status and body that come back, and the container
 * request that the hop received. The fixture builds a request from a body publisher, waits on the
 * reply future and flattens the received entries into strings that compare easily. The hop is
 * shared by the cases of a test, so its replies, failure and last request stay set until a test
 * changes or resets them. Bodies that end inside subscribe, later on another thread, or by an
 * error take the stage through its different paths.
 */
#include <gtest/gtest.h>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "connector/connector.h"
#include "connector/container/v1/container_request.h"
#include "connector/http/http_response.h"
#include "connector/reactive_streams/reactive_streams.h"
#include "connector/stand_in/mobile_route_hops.h"

namespace connector::stand_in {
namespace {

using common::DataBuffer;
using container::v1::ContainerRequest;
using container::v1::ContainerResponse;

// The hop behind the stage: keeps the request it got and answers with the
// replies it is given, or fails with the given text.
class NextHop : public container::v1::ContainerServiceProvider {
 public:
  using ContainerServiceProvider::handle;
  // The request is stored before the outcome is chosen, so a test can tell whether the stage
  // reached this hop even when the reply fails. A failure text wins over answerWithRequest, which
  // wins over replies.
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<ContainerRequest>&& request, Address&&,
                                          std::shared_ptr<Context>&&) override {
    received = std::move(request);
    if (!failure.empty()) return makeFailedFuture(std::runtime_error(failure));
    // A ContainerRequest is a Message but no ContainerResponse, so the stage's cast yields null
    // and the reply fails with "Container reply expected."
    if (answerWithRequest) return makeReadyFuture(std::unique_ptr<Message>(new ContainerRequest));
    auto response = std::make_unique<ContainerResponse>();
    for (const auto& [name, texts] : replies) {
      // Indexing creates the name even when it has no texts, so such a name is still written, with
      // an empty list.
      auto& list = response->replies[name];
      for (const auto& text : texts) list.push_back(makeReply(text));
    }
    return makeReadyFuture(std::unique_ptr<Message>(std::move(response)));
  }

  // The marker "<not text>" becomes a message that is no TextMessage, which repliesJson writes as
  // "?".
  std::unique_ptr<Message> makeReply(const std::string& text) {
    if (text == "<not text>") return std::make_unique<container::v1::ContainerRequest>();
    return std::make_unique<TextMessage>(text);
  }

  std::map<std::string, std::vector<std::string>> replies;
  std::string failure;
  bool answerWithRequest = false;
  std::unique_ptr<ContainerRequest> received;
};

// A body that ends when the test says so: with its text, or failed.
class HeldBody : public reactive_streams::PublisherAPI<DataBuffer> {
 public:
  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }
  // The subscription handed over is an empty weak_ptr, so the stage's reader locks null and
  // requests nothing. The body therefore ignores demand: the test calls onNext, onComplete or
  // onError on the stored subscriber itself.
  void subscribe(std::shared_ptr<reactive_streams::SubscriberAPI<DataBuffer>> s) override {
    subscriber = std::move(s);
    subscriber->onSubscribe(std::weak_ptr<reactive_streams::Subscription>());
  }
  // Null until somebody subscribes, which is how a test sees that a body was left unread. It also
  // keeps the stage's reader alive after handle has returned; the reader in turn holds this body
  // through its callback until the end is signalled.
  std::shared_ptr<reactive_streams::SubscriberAPI<DataBuffer>> subscriber;
};

// The connector knows the stage under test as "stage" and the recording hop as "next". Tests keep
// their own pointer to the hop, so they can set its answer after it was registered.
class ContainerHttpStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connector->addServiceProvider("stage", std::make_shared<ContainerHttpProvider>(pool));
    connector->addServiceProvider("next", next);
  }

  // The address names the stage first and "next" behind it, so whatever the stage passes on lands
  // in the recording hop. A test that wants to look at the body afterwards must keep its own
  // pointer, since this one is moved into the request.
  Future<std::unique_ptr<Message>> send(http::BodyPublisher body,
                                        const std::string& stage = "stage",
                                        const char* method = "post") {
    auto request = std::make_unique<http::HttpRequest>();
    request->method = method;
    request->body = std::move(body);
    return connector->handle(std::unique_ptr<Message>(std::move(request)), Address(stage, "next"),
                             connector->newContext());
  }

  // Status and body of the reply to a whole body of text.
  std::pair<int, std::string> post(const std::string& text, const std::string& stage = "stage") {
    return answer(send(reactive_streams::makeOneShotPublisher(DataBuffer(text)), stage));
  }

  // Blocks until the reply is there. A failed reply is thrown from get(), so tests that expect a
  // failure use failureOf; status -1 stands for a reply that is no HttpResponse.
  static std::pair<int, std::string> answer(Future<std::unique_ptr<Message>>&& reply) {
    std::unique_ptr<Message> message = reply.get();
    auto* response = dynamic_cast<http::HttpResponse*>(message.get());
    if (!response) return {-1, ""};
    return {response->status, readWholeBody(std::move(response->body))};
  }

  static std::string failureOf(Future<std::unique_ptr<Message>>&& reply) {
    try {
      reply.get();
    } catch (const std::exception& e) {
      return e.what();
    }
    // A reply that succeeds gives this marker, so a comparison with the expected failure text
    // fails visibly.
    return "(no failure)";
  }

  // name -> each entry as "content|key=value|..."
  std::map<std::string, std::vector<std::string>> received() const {
    std::map<std::string, std::vector<std::string>> out;
    // A hop that got nothing looks the same here as a request without names. Tests that expect an
    // empty map need the status as well to tell the two apart.
    if (!next->received) return out;
    for (const auto& [name, entries] : next->received->entries) {
      auto& list = out[name];
      for (const auto& entry : entries) {
        std::string line = entry.content;
        // Properties follow the order of their map, not of the JSON: t, f, n in the request come
        // out as "|f=false|n=-0|t=true". Empty content leaves the line starting with "|".
        for (const auto& [key, value] : entry.properties) line += "|" + key + "=" + value;
        list.push_back(line);
      }
    }
    return out;
  }

  std::shared_ptr<WorkerPool> pool = std::make_shared<WorkerPool>(2);
  std::shared_ptr<Connector> connector = std::make_shared<Connector>("stage test");
  std::shared_ptr<NextHop> next = std::make_shared<NextHop>();
};

// One request body and the entries it must produce, written in the format of received().
struct ReadCase {
  const char* label;
  std::string json;
  std::map<std::string, std::vector<std::string>> entries;
};

TEST_F(ContainerHttpStageTest, RequestsAreReadAsTheJsonSays) {
  const ReadCase cases[] = {
      {"the echo request",
       R"({"messages":{"ClientType":[{"content":"mobile","properties":{"pklen":"16"}}],)"
       R"("Echo":[{"content":"hi"},{"content":"again"}]}})",
       {{"ClientType", {"mobile|pklen=16"}}, {"Echo", {"hi", "again"}}}},
      {"escapes, UTF-8 from \\u and surrogate pairs",
       R"({"messages":{"E\"1":[{"content":"a\"b\\c\/d\n\t\u00e9\ud83d\ude00\u0001"}]}})",
       {{"E\"1", {"a\"b\\c/d\n\t\xc3\xa9\xf0\x9f\x98\x80\x01"}}}},
      {"UTF-8 stays as it is, up to the edges of each length and of the surrogates",
       "{\"messages\":{\"E\xc3\xa9\":[{\"content\":\"\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf"
       "\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\"}]}}",
       {{"E\xc3\xa9",
         {"\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4"
          "\x8f\xbf\xbf"}}}},
      {"white space and members of no meaning",
       " \r\n{ \"x\" : [1, {\"y\": null}, -0.5e+3] , \"messages\" :\t{ \"A\" : [ { \"other\" : "
       "true , \"content\" : \"c\" } ] } } \n",
       {{"A", {"c"}}}},
      {"numbers and truth values keep their text",
       R"({"messages":{"A":[{"content":12.5E3,"properties":{"t":true,"f":false,"n":-0}}]}})",
       {{"A", {"12.5E3|f=false|n=-0|t=true"}}}},
      {"the later of two members counts",
       R"({"messages":{"A":[{"content":"1"}]},"messages":{"B":[{"content":"2","content":"3",)"
       R"("properties":{"k":"1","k":"2"}}],"B":[{"content":"4"}]}})",
       {{"B", {"4"}}}},
      {"the later of two properties counts",
       R"({"messages":{"B":[{"properties":{"k":"1","k":"2"}}]}})",
       {{"B", {"|k=2"}}}},
      {"no content is empty, properties that are no object are ignored",
       R"({"messages":{"A":[{"properties":["x"]},{}],"Empty":[]}})",
       {{"A", {"", ""}}, {"Empty", {}}}},
      {"no messages at all", R"({"messages":{}})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Without the reset, a request left by the case before could satisfy the comparison.
    next->received.reset();
    EXPECT_EQ(post(c.json).first, 200);
    EXPECT_EQ(received(), c.entries);
  }
}

TEST_F(ContainerHttpStageTest, AnythingElseIsUnreadableAndReachesNoHop) {
  // The brackets balance, so depth is the one thing wrong. As a skipped member's value the first
  // bracket is checked at depth 1 and the 257th at depth 257, which is past the limit of 256.
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  // Some cases fail later than they seem to: in 01 the number ends after the 0, and the 1 is
  // refused where ',' or '}' must follow. A null is refused as content although it is accepted in
  // a member that is skipped.
  const char* const cases[] = {
      "",
      "[]",
      "{}",
      R"({"message":{}})",
      R"({"messages":[]})",
      R"({"messages":{"A":{}}})",
      R"({"messages":{"A":[1]}})",
      R"({"messages":{"A":[{"content":null}]}})",
      R"({"messages":{"A":[{"content":{"x":1}}]}})",
      R"({"messages":{"A":[{"properties":{"k":[]}}]}})",
      R"({"messages":{}} x)",
      R"({"messages":{}},)",
      R"({"messages":{"A":[{"content":"\x"}]}})",
      "{\"messages\":{\"A\":[{\"content\":\"tab\there\"}]}}",
      R"({"messages":{"A":[{"content":"\ud800"}]}})",
      R"({"messages":{"A":[{"content":"\udc00"}]}})",
      R"({"messages":{"A":[{"content":"\u12"}]}})",
      R"({"messages":{"A":[{"content":01}]}})",
      R"({"messages":{"A":[{"content":1.}]}})",
      R"({"messages":{"A":[{"content":"open}]}})",
      R"({"messages":{"A":[{"content":tru}]}})",
      R"({"messages":{"A":[{"content":"x",}]}})",
      R"({messages:{}})",
  };
  for (const char* json : cases) {
    SCOPED_TRACE(json);
    next->received.reset();
    // The text matters as well as the status, because too many messages also give 400.
    EXPECT_EQ(post(json), std::make_pair(400, std::string("Unreadable container request.")));
    EXPECT_EQ(next->received, nullptr);
  }
  SCOPED_TRACE("nested too deeply");
  EXPECT_EQ(post(R"({"messages":{},"x":)" + deep + "}").first, 400);
}

// A hop in front may pass on a request it has not opened (the pairing-key
// provider does so for "get"), so no other method is read.
TEST_F(ContainerHttpStageTest, OtherMethodsThanPostGet405AndLeaveTheBodyUnread) {
  // A container request, whole as soon as it is subscribed.
  struct Whole : HeldBody {
    // Delivers a valid request from inside subscribe, so a stage that subscribed before checking
    // the method would pass it on and the hop would record it.
    void subscribe(std::shared_ptr<reactive_streams::SubscriberAPI<DataBuffer>> s) override {
      HeldBody::subscribe(s);
      s->onNext(DataBuffer(std::string(R"({"messages":{"Echo":[{"content":"x"}]}})")));
      s->onComplete();
    }
  };
  for (const char* method : {"get", "head", "put", "delete", "options", "patch", ""}) {
    SCOPED_TRACE(method);
    auto body = std::make_shared<Whole>();
    std::unique_ptr<Message> reply = send(body, "stage", method).get();
    auto* response = dynamic_cast<http::HttpResponse*>(reply.get());
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->status, 405);
    EXPECT_EQ(response->headers, (http::HeaderMap{{"Allow", "POST"}}));
    EXPECT_EQ(readWholeBody(std::move(response->body)), "Method not allowed.");
    // No subscriber means that the stage answered without ever subscribing to the body.
    EXPECT_EQ(body->subscriber, nullptr);
    EXPECT_EQ(next->received, nullptr);
  }
}

// Several cases sit just past an edge: e0 9f bf would be U+07FF, which fits in two bytes, f0 8f bf
// bf would be U+FFFF, which fits in three, and f4 90 80 80 would be 0x110000, one past the last
// code point.
TEST_F(ContainerHttpStageTest, TextThatIsNotUtf8IsUnreadableWhereverItStands) {
  struct Case {
    const char* label;
    std::string bytes;
  };
  const Case cases[] = {
      {"a byte that leads nothing", "\xff"},
      {"a continuation byte alone", "a\x80"},
      {"a lead byte that could only be overlong", "\xc1\xbf"},
      {"an overlong form of three bytes", "\xe0\x9f\xbf"},
      {"an overlong form of four bytes", "\xf0\x8f\xbf\xbf"},
      {"the first surrogate", "\xed\xa0\x80"},
      {"the last surrogate", "\xed\xbf\xbf"},
      {"past U+10FFFF", "\xf4\x90\x80\x80"},
      {"a lead byte of five", "\xf8\x88\x80\x80\x80"},
      {"two bytes cut short by the quote", "\xc3"},
      {"four bytes cut short by ASCII", "\xf0\x9f\x98x"},
      {"one continuation too many", "\xc3\xa9\xa9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Content, a message name, a property value and a string in a skipped member: skipping still
    // runs the string rule, so bad bytes are refused there too.
    const std::string places[] = {
        R"({"messages":{"A":[{"content":")" + c.bytes + R"("}]}})",
        R"({"messages":{")" + c.bytes + R"(":[{}]}})",
        R"({"messages":{"A":[{"properties":{"k":")" + c.bytes + R"("}}]}})",
        R"({"x":[")" + c.bytes + R"("],"messages":{}})",
    };
    for (const std::string& json : places) {
      next->received.reset();
      EXPECT_EQ(post(json), std::make_pair(400, std::string("Unreadable container request.")));
      EXPECT_EQ(next->received, nullptr);
    }
  }
}

// {"messages":{"<name>":[{},...],...}} with as many entries of each name as asked.
std::string emptyMessages(const std::vector<std::pair<std::string, std::size_t>>& counts) {
  std::string json = R"({"messages":{)";
  for (const auto& [name, count] : counts) {
    // The text ends in '{' just before the first name; after each list it ends in ']'.
    if (json.back() != '{') json += ',';
    json += '"' + name + "\":[";
    for (std::size_t i = 0; i < count; ++i) json += i == 0 ? "{}" : ",{}";
    json += ']';
  }
  return json + "}}";
}

// The count runs over the whole request. With a cap of 3, two entries of A leave room for 1, so
// two of B are refused, and a repeated name or "messages" member adds to the same count. The last
// two cases fix the default cap: 99999 + 1 entries pass, 100001 do not.
TEST_F(ContainerHttpStageTest, MessagesPastTheCapAreRefusedBeforeAnyReachesTheNextHop) {
  connector->addServiceProvider(
      "small stage", std::make_shared<ContainerHttpProvider>(pool, ContainerStageSettings{3}));
  // TooManyMessages is also an UnreadableRequest, so this text shows that the stage catches the
  // narrower type first.
  const auto tooMany = std::make_pair(400, std::string("Too many container messages."));
  struct Case {
    const char* label;
    std::string stage;
    std::string json;
    bool refused;
  };
  const Case cases[] = {
      {"at the cap", "small stage", emptyMessages({{"A", 3}}), false},
      {"at the cap in two names", "small stage", emptyMessages({{"A", 1}, {"B", 2}}), false},
      {"past the cap", "small stage", emptyMessages({{"A", 4}}), true},
      {"past the cap in two names", "small stage", emptyMessages({{"A", 2}, {"B", 2}}), true},
      {"a name given twice counts twice", "small stage", emptyMessages({{"A", 2}, {"A", 2}}), true},
      {"\"messages\" given twice counts twice", "small stage",
       R"({"messages":{"A":[{},{}]},"messages":{"A":[{},{}]}})", true},
      {"past the cap before the text turns unreadable", "small stage",
       R"({"messages":{"A":[{},{},{},{}]},"x":)", true},
      {"at the default cap", "stage", emptyMessages({{"A", 99999}, {"B", 1}}), false},
      {"past the default cap", "stage", emptyMessages({{"A", 100001}}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    next->received.reset();
    const auto reply = post(c.json, c.stage);
    if (c.refused) {
      EXPECT_EQ(reply, tooMany);
      EXPECT_EQ(next->received, nullptr);
    } else {
      EXPECT_EQ(reply.first, 200);
      EXPECT_NE(next->received, nullptr);
    }
  }
}

// The reply is written as the JSON library of the platform writes it.
std::string referenceReplies(const std::map<std::string, std::vector<std::string>>& replies) {
  Poco::JSON::Object::Ptr names = new Poco::JSON::Object;
  for (const auto& [name, texts] : replies) {
    Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
    // Mirrors makeReply: the marker becomes the "?" that the stage writes for a reply that is no
    // text.
    for (const auto& text : texts) list->add(text == "<not text>" ? std::string("?") : text);
    names->set(name, list);
  }
  Poco::JSON::Object tree;
  tree.set("replies", names);
  std::ostringstream out;
  tree.stringify(out);
  return out.str();
}

TEST_F(ContainerHttpStageTest, RepliesAreWrittenByteForByteAsTheReferenceWriter) {
  std::string everyByte;
  // The counter is an int so that it can reach 256 and end the loop; the zero byte is added
  // afterwards, making 256 bytes. They are not valid UTF-8 as a whole, which shows that replies,
  // unlike requests, are written without that check.
  for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
  everyByte += '\0';
  const std::map<std::string, std::vector<std::string>> cases[] = {
      {{"Echo", {"echo: hello"}}},
      {{"B", {"2"}}, {"A", {"1", ""}}, {"C/\"\n", {}}},
      {{"Bytes", {everyByte, "a/b\\c\"d"}}},
      {{"Mixed", {"text", "<not text>"}}},
      {},
  };
  for (const auto& replies : cases) {
    next->replies = replies;
    auto [status, body] = post(R"({"messages":{}})");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, referenceReplies(replies));
  }
}

TEST_F(ContainerHttpStageTest, ABodyThatComesLaterIsAnsweredFromThePool) {
  next->replies = {{"Echo", {"late"}}};
  const std::string json = R"({"messages":{"Echo":[{"content":"in pieces"}]}})";
  // The 47 bytes arrive as nine chunks of 5 and one of 2, cutting through names and values.
  // Sending runs on the pool, so the body may end before or after handle looks for its end; the
  // answer must be the same either way.
  auto [status, body] = answer(send(makeStreamedBody(pool, json, 5)));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, R"({"replies":{"Echo":["late"]}})");
  // Reading the hop here needs no lock: the reply was waited for, and the hop stored the request
  // before it answered.
  EXPECT_EQ(received(), (std::map<std::string, std::vector<std::string>>{{"Echo", {"in pieces"}}}));
}

TEST_F(ContainerHttpStageTest, FailuresOfTheBodyAndOfTheChainFailTheReplyWithTheirText) {
  {
    SCOPED_TRACE("a body that fails after handle returned");
    auto body = std::make_shared<HeldBody>();
    auto reply = send(body);
    // The stage has subscribed and handle has returned while the body is still open, so the error
    // below reaches the reader's stored callback and is handed to the pool.
    ASSERT_NE(body->subscriber, nullptr);
    body->subscriber->onError(std::make_exception_ptr(std::runtime_error("cut off")));
    EXPECT_EQ(failureOf(std::move(reply)), "cut off");
    // Holds because this block comes first; the blocks below let requests through and do not reset
    // the hop.
    EXPECT_EQ(next->received, nullptr);
  }
  {
    SCOPED_TRACE("a body that ended before handle looked");
    struct Ending : HeldBody {
      // The end comes inside subscribe, so the stage finds it at its first look and answers
      // without the pool.
      void subscribe(std::shared_ptr<reactive_streams::SubscriberAPI<DataBuffer>> s) override {
        HeldBody::subscribe(s);
        s->onNext(DataBuffer(std::string(R"({"messages":{}})")));
        s->onComplete();
      }
    };
    EXPECT_EQ(answer(send(std::make_shared<Ending>())).first, 200);
  }
  {
    SCOPED_TRACE("a chain that fails");
    next->failure = "No way on.";
    EXPECT_EQ(failureOf(send(reactive_streams::makeOneShotPublisher(
                  DataBuffer(std::string(R"({"messages":{}})"))))),
              "No way on.");
  }
  {
    SCOPED_TRACE("a chain that answers with no container reply");
    // The hop looks at failure first, so the text set in the block above has to go before
    // answerWithRequest can take effect.
    next->failure.clear();
    next->answerWithRequest = true;
    EXPECT_EQ(failureOf(send(reactive_streams::makeOneShotPublisher(
                  DataBuffer(std::string(R"({"messages":{}})"))))),
              "Container reply expected.");
  }
}

}  // namespace
}  // namespace connector::stand_in
