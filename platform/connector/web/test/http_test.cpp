/*
 * Exercises the HTTP messages, the router and the service providers directly or through an
 * in-process connector, without a network connection. Replies come as futures of the general
 * Message type; takeResponse() waits for one and narrows it to an HttpResponse, and bodyText()
 * then reads its body for comparison. The provider tests subclass HttpServiceProvider and enter
 * through deliver(), which checks the provider's state and the message's type before handle() sees
 * a request.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "connector/connector.h"
#include "connector/http/http_request.h"
#include "connector/http/http_response.h"
#include "connector/http/http_route_provider.h"
#include "connector/http/http_router.h"
#include "connector/http/http_router_service_provider.h"
#include "connector/http/http_service_provider.h"
#include "connector/http/web_socket.h"
#include "connector/reactive_streams/reducing_subscriber.h"

namespace connector::http {
namespace {

// Blocks until the whole body has been gathered.
std::string bodyText(const HttpResponse& response) {
  return reactive_streams::reduceBody(response.body).get().toString();
}

// Ownership changes hands only after the cast has succeeded. On a wrong type or a null message
// this throws while the first pointer still owns whatever there is, so nothing leaks.
std::unique_ptr<HttpResponse> takeResponse(Future<std::unique_ptr<Message>>&& future) {
  std::unique_ptr<Message> message = future.get();
  auto* response = dynamic_cast<HttpResponse*>(message.get());
  if (response == nullptr) throw std::logic_error("not an HTTP response");
  message.release();
  return std::unique_ptr<HttpResponse>(response);
}

TEST(HttpResponseTest, MakeHttpResponseCarriesStatusAndText) {
  auto response = makeHttpResponse(500, "Bayeux protocol error.");
  EXPECT_EQ(response->status, 500);
  EXPECT_EQ(bodyText(*response), "Bayeux protocol error.");
  // An empty text must still give a body that can be read to its end, not one that is missing.
  auto ready = takeResponse(makeReadyHttpResponse(503, ""));
  EXPECT_EQ(ready->status, 503);
  EXPECT_EQ(bodyText(*ready), "");
}

struct JsonCase {
  std::string text;
  std::string escaped;
};

TEST(HttpResponseTest, JsonResponseEscapesTheText) {
  const JsonCase cases[] = {
      {"Error.", "Error."},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"a\\b", "a\\\\b"},
      {"line\nnext\ttab\rret", "line\\nnext\\ttab\\rret"},
      {std::string("nul\0x", 5), "nul\\u0000x"},
      {"\x01\x1f\b\f", "\\u0001\\u001f\\b\\f"},
      {"caf\xc3\xa9 /", "caf\xc3\xa9 /"},
  };
  for (const JsonCase& c : cases) {
    auto response = takeResponse(makeReadyJsonHttpResponse(403, c.text));
    EXPECT_EQ(response->status, 403);
    EXPECT_EQ(bodyText(*response), "{\"status\":403,\"message\":\"" + c.escaped + "\"}") << c.text;
    auto type = response->headers.find("Content-Type");
    // An assertion, not an expectation, so that the end iterator is not dereferenced below.
    ASSERT_NE(type, response->headers.end());
    EXPECT_EQ(type->second, "application/json");
  }
}

TEST(HttpRouterTest, FindsTheLongestMatchingPrefix) {
  // The empty prefix matches every path and so serves as the fallback.
  HttpRouterImpl router({{"", Address("static")},
                         {"/messageservice/async", Address("bayeux")},
                         {"/messageservice/async/pairingkey", Address("gate", "bayeux")},
                         {"/ostrel/toolbox", Address("toolbox")}});
  struct Case {
    const char* path;
    Address expected;
  };
  // Prefixes match whole path segments: "/messageservice/async/other" belongs to
  // "/messageservice/async", but "/messageservice/asyncx" does not and falls back to "static".
  const Case cases[] = {
      {"/messageservice/async/pairingkey", Address("gate", "bayeux")},
      {"/messageservice/async/pairingkey/x", Address("gate", "bayeux")},
      {"/messageservice/async", Address("bayeux")},
      {"/messageservice/async/other", Address("bayeux")},
      {"/messageservice/asyncx", Address("static")},
      {"/ostrel/toolbox/a.js", Address("toolbox")},
      {"/index.html", Address("static")},
  };
  for (const Case& c : cases) EXPECT_EQ(router.findRoute(c.path), c.expected) << c.path;
}

TEST(HttpRouterTest, RemovedRouteNoLongerMatches) {
  HttpRouterImpl router;
  router.addRoute("/messageservice/json/pairingkey", Address("a", "b"));
  EXPECT_EQ(router.findRoute("/messageservice/json/pairingkey"), Address("a", "b"));
  // The result tells whether a route was there to remove, so the second call gives false. With no
  // fallback registered, the lookup then comes back empty.
  EXPECT_TRUE(router.removeRoute("/messageservice/json/pairingkey"));
  EXPECT_FALSE(router.removeRoute("/messageservice/json/pairingkey"));
  EXPECT_FALSE(router.findRoute("/messageservice/json/pairingkey").has_value());
}

TEST(HttpRouterTest, ConcurrentChangesAndLookups) {
  HttpRouterImpl router({{"/a", Address("a")}});
  // "/a" is never touched, so whatever the writer is doing, a lookup of "/a/b/c" must give "b" or
  // fall back to "a". An empty result or another address means a reader saw a half-made change.
  std::thread writer([&] {
    for (int i = 0; i < 1000; ++i) {
      router.addRoute("/a/b", Address("b"));
      router.removeRoute("/a/b");
    }
  });
  // Misses are counted and checked after the join. An ASSERT inside the loop would return with the
  // thread still joinable, and its destructor would then end the program.
  int wrong = 0;
  for (int i = 0; i < 1000; ++i) {
    auto found = router.findRoute("/a/b/c");
    if (!found || (*found != Address("a") && *found != Address("b"))) ++wrong;
  }
  writer.join();
  EXPECT_EQ(wrong, 0);
}

class EchoHttpProvider : public HttpServiceProvider {
 public:
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<HttpRequest>&& request, Address&& address,
                                          std::shared_ptr<Context>&& context) override {
    return makeReadyHttpResponse(200, request->method + " " + request->path);
  }
};

class OtherMessage : public Message {};

TEST(HttpServiceProviderTest, DispatchesRequestsAndRefusesOtherMessages) {
  auto provider = std::make_shared<EchoHttpProvider>();
  auto reply = takeResponse(provider->deliver(std::make_unique<HttpRequest>("get", "/x"), Address(),
                                              std::make_shared<Context>()));
  EXPECT_EQ(bodyText(*reply), "get /x");

  // Declared as a Message pointer so that deliver() binds to this very variable. A pointer to
  // OtherMessage would be converted into a temporary, and the check below would find it empty
  // whatever deliver() did.
  std::unique_ptr<Message> other = std::make_unique<OtherMessage>();
  auto refused = provider->deliver(std::move(other), Address(), std::make_shared<Context>());
  EXPECT_NE(other, nullptr);  // the caller keeps a refused message
  try {
    refused.get();
    FAIL() << "no failure";
  } catch (const std::invalid_argument& e) {
    // The text spells out full type names, so renaming OtherMessage or moving it to another
    // namespace changes what is expected here.
    EXPECT_EQ(std::string(e.what()),
              "Incorrect message type. Expected: class "
              "connector::ServiceMessage<class connector::http::HttpServiceProvider> but found "
              "class connector::http::(anonymous namespace)::OtherMessage");
  }
}

TEST(HttpServiceProviderTest, StoppedProviderRefusesFirst) {
  auto provider = std::make_shared<EchoHttpProvider>();
  provider->stop();
  // Both the message type and the null context are wrong on purpose: the state must be checked
  // first. A type refusal would be a std::invalid_argument, which the handler below does not
  // catch.
  auto refused = provider->deliver(std::make_unique<OtherMessage>(), Address(), nullptr);
  try {
    refused.get();
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Service exists but is not running.");
  }
}

TEST(HttpRouterServiceProviderTest, SendsTheRequestAlongTheRoute) {
  auto connector = std::make_shared<Connector>();
  auto router = std::make_shared<HttpRouterImpl>();
  // The route is a prefix of the "/echo/1" requested below, and the echoed path shows that the
  // provider receives it whole, with the prefix still on.
  router->addRoute("/echo", Address("connector/test/echo"));
  connector->addServiceProvider("connector/http/router",
                                std::make_shared<HttpRouterServiceProvider>(router));
  connector->addServiceProvider("connector/test/echo", std::make_shared<EchoHttpProvider>());
  auto reply = takeResponse(connector->handle(std::make_unique<HttpRequest>("post", "/echo/1"),
                                              Address("connector/http/router")));
  EXPECT_EQ(bodyText(*reply), "post /echo/1");
  // A path without a route is answered with an ordinary 404 response, not with a failed future.
  auto missing = takeResponse(connector->handle(std::make_unique<HttpRequest>("get", "/none"),
                                                Address("connector/http/router")));
  EXPECT_EQ(missing->status, 404);
}

TEST(WebSocketTest, IsAnHttpResponseWithStatus101) {
  // Held as a Message, the way a provider's reply travels, so that both casts below test the real
  // type. Code that knows only HttpResponse can still read the 101.
  std::unique_ptr<Message> reply = std::make_unique<WebSocket>();
  auto* socket = dynamic_cast<WebSocket*>(reply.get());
  ASSERT_NE(socket, nullptr);
  EXPECT_EQ(socket->status, 101);
  EXPECT_NE(dynamic_cast<HttpResponse*>(reply.get()), nullptr);
}

}  // namespace
}  // namespace connector::http
