// The web server over loopback sockets, with hand-made providers behind a
// router: request conversion, replies, websockets, refusals and shutdown.

#include "connector/http/web_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connector/configuration/configuration.h"
#include "connector/http/http_response.h"
#include "connector/http/http_router_service_provider.h"
#include "connector/http/http_service_provider.h"
#include "connector/http/poco_https_server.h"
#include "connector/http/web_socket.h"
#include "connector/reactive_streams/reactive_streams.h"
#include "connector/stand_in/mobile_route_hops.h"
#include "connector/stand_in/web_client.h"
#include "web_server_fixture.h"

namespace connector::http {
namespace {

using common::DataBuffer;
using stand_in::WebClient;
using stand_in::WebEndpoint;
using stand_in::WebSocketClient;

TEST_F(WebServerTest, RequestArrivesConvertedAndReplyGoesBack) {
  std::promise<std::unique_ptr<HttpRequest>> seen;
  route("/echo", [&](std::unique_ptr<HttpRequest>&& request) {
    std::string body = stand_in::readWholeBody(request->body);
    auto reply = makeHttpResponse(201, body);
    reply->headers.emplace("X-Reply", "yes");
    seen.set_value(std::move(request));
    return makeReadyFuture(std::unique_ptr<Message>(std::move(reply)));
  });
  serve();
  const std::string body(40000, 'b');
  WebClient client(endpoint());
  stand_in::WebReply reply =
      client.request("POST", "/echo/more?a=1&b=2", body,
                     {{"X-Custom", "Mixed Case"}, {"Cookie", "pem=abc==; plain = value ;flag"}});
  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(reply.body, body);
  EXPECT_EQ(reply.headers.find("X-Reply")->second, "yes");

  std::unique_ptr<HttpRequest> request = seen.get_future().get();
  EXPECT_EQ(request->method, "post");
  EXPECT_EQ(request->path, "/echo/more");
  EXPECT_EQ(request->query, "a=1&b=2");
  ASSERT_EQ(request->headers.count("x-custom"), 1u);
  EXPECT_EQ(request->headers.find("x-custom")->second, "Mixed Case");
  EXPECT_EQ(request->headers.count("X-Custom"), 0u);
  const HeaderMap cookies{{"flag", ""}, {"pem", "abc=="}, {"plain", "value"}};
  EXPECT_EQ(request->cookies, cookies);
}

TEST_F(WebServerTest, KeepAliveConnectionServesManyRequestsAndUnknownPathsGet404) {
  std::atomic<int> calls{0};
  route("/count", [&](std::unique_ptr<HttpRequest>&&) {
    return makeReadyHttpResponse(200, std::to_string(++calls));
  });
  serve();
  WebClient client(endpoint());
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(client.request("GET", "/count").body, std::to_string(i));
  stand_in::WebReply missing = client.request("GET", "/nowhere");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "Not found.");
  EXPECT_EQ(client.request("POST", "/nowhere", "unread").status, 404);
  // An unread body is skipped, so the connection takes the next request.
  EXPECT_EQ(client.request("POST", "/count", std::string(1000, 'x')).body, "6");
  EXPECT_EQ(client.request("GET", "/count").body, "7");
}

TEST_F(WebServerTest, WithoutARouterRequestsGoToTheConnectorsRouterProvider) {
  route("/here", [](std::unique_ptr<HttpRequest>&& request) {
    return makeReadyHttpResponse(200, "reached " + request->path);
  });
  connector_->addServiceProvider("connector/http/router",
                                 std::make_shared<HttpRouterServiceProvider>(router_));
  server_ = std::make_unique<WebServer>(connector_, WebServerSettings{});
  server_->start();
  WebClient client(endpoint());
  EXPECT_EQ(client.request("GET", "/here/x").body, "reached /here/x");
  stand_in::WebReply missing = client.request("GET", "/elsewhere");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "Not found.");
}

TEST_F(WebServerTest, BodyPublishedInPiecesArrivesWhole) {
  route("/pieces", [](std::unique_ptr<HttpRequest>&&) {
    auto reply = std::make_unique<HttpResponse>(
        200, std::make_shared<PiecewiseBody>(std::vector<std::string>{"one ", "two ", "three"}));
    return makeReadyFuture(std::unique_ptr<Message>(std::move(reply)));
  });
  serve();
  WebClient client(endpoint());
  EXPECT_EQ(client.request("GET", "/pieces").body, "one two three");
  EXPECT_EQ(client.request("GET", "/pieces").body, "one two three");
}

TEST_F(WebServerTest, PortZeroPicksAFreePortAndATakenPortFailsToStart) {
  WebServer& first = serve();
  EXPECT_NE(first.port(), 0);
  WebServerSettings taken;
  taken.port = first.port();
  WebServer second(connector_, router_, taken);
  EXPECT_THROW(second.start(), std::runtime_error);
}

TEST_F(WebServerTest, BlockedProviderHoldsOnlyItsOwnConnection) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> entered;
  route("/block", [&](std::unique_ptr<HttpRequest>&&) {
    entered.set_value();
    released.wait();
    return makeReadyHttpResponse(200, "late");
  });
  route("/quick", [](std::unique_ptr<HttpRequest>&&) { return makeReadyHttpResponse(200, "now"); });
  serve();
  auto blocked = std::async(std::launch::async, [&] {
    WebClient client(endpoint());
    return client.request("GET", "/block").body;
  });
  entered.get_future().wait();
  WebClient other(endpoint());
  EXPECT_EQ(other.request("GET", "/quick").body, "now");
  release.set_value();
  EXPECT_EQ(blocked.get(), "late");
}

std::size_t threadsOfThisProcess() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

TEST_F(WebServerTest, ProvidersThatBlockGetFurtherThreadsUpToMaxThreads) {
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0;
  bool released = false;
  route("/block", [&](std::unique_ptr<HttpRequest>&&) {
    std::unique_lock<std::mutex> lock(mutex);
    ++inside;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    return makeReadyHttpResponse(200, "late");
  });
  route("/quick", [](std::unique_ptr<HttpRequest>&&) { return makeReadyHttpResponse(200, "now"); });
  WebServerSettings settings;
  settings.workerThreads = 1;
  settings.maxThreads = 4;
  serve(settings);
  {
    // The server's threads are all up once it has answered.
    WebClient first(endpoint());
    EXPECT_EQ(first.request("GET", "/quick").body, "now");
  }
  const std::size_t before = threadsOfThisProcess();
  // Five blocking requests on a server of one worker: held workers get
  // company until there are four.
  std::vector<std::future<std::string>> blocked;
  for (int i = 0; i < 5; ++i) {
    blocked.push_back(std::async(std::launch::async, [&] {
      WebClient client(endpoint());
      return client.request("GET", "/block").body;
    }));
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inside == 4; }));
    // Four is the cap: the fifth stays queued.
    changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return inside > 4; });
    EXPECT_EQ(inside, 4);
    released = true;
  }
  changed.notify_all();
  for (auto& answer : blocked) EXPECT_EQ(answer.get(), "late");
  // Nothing is held any more: the three extra workers end, also while
  // requests keep coming (well before they could have been idle for 5 s).
  WebClient other(endpoint());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (threadsOfThisProcess() > before && std::chrono::steady_clock::now() < deadline) {
    EXPECT_EQ(other.request("GET", "/quick").body, "now");
  }
  EXPECT_EQ(threadsOfThisProcess(), before);
}

TEST_F(WebServerTest, OversizedMalformedAndStalledRequestsGetTheirAnswers) {
  routeBodyReader("/read");
  WebServerSettings settings;
  settings.maxBodyBytes = 1000;
  settings.headTimeout = std::chrono::milliseconds(1000);
  settings.bodyTimeout = std::chrono::milliseconds(1000);
  const std::uint16_t port = serve(settings).port();

  struct Case {
    const char* name;
    std::string bytes;
    const char* statusLine;
  };
  const Case cases[] = {
      {"declared too large",
       "POST /read HTTP/1.1\r\nHost: x\r\nContent-Length: 1001\r\n\r\n" + std::string(1001, 'x'),
       "HTTP/1.1 413"},
      {"chunked too large",
       "POST /read HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" +
           std::string(1000, 'x') + "\r\n1\r\ny\r\n0\r\n\r\n",
       "HTTP/1.1 413"},
      {"stalled body", "POST /read HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc",
       "HTTP/1.1 408"},
      {"stalled head", "GET /read HTTP/1.1\r\nHost: x\r\n", ""},
      {"not HTTP", "HELLO\r\n\r\n", "HTTP/1.1 400"},
      {"header name too long", "GET /read HTTP/1.1\r\n" + std::string(300, 'n') + ": v\r\n\r\n",
       "HTTP/1.1 400"},
  };
  for (const Case& c : cases) {
    // Another client is served while this one misbehaves.
    auto answer = std::async(std::launch::async, [&] { return rawExchange(port, c.bytes); });
    WebClient good(endpoint());
    EXPECT_EQ(good.request("POST", "/read", "fine").body, "read") << c.name;
    const std::string text = answer.get();
    EXPECT_EQ(text.substr(0, 12), c.statusLine) << c.name;
    EXPECT_EQ(text.find("<server kept the connection open>"), std::string::npos) << c.name;
  }
}

TEST_F(WebServerTest, WebsocketFramesTravelBothWaysAndTheEndOfTheOutgoingStreamCloses) {
  std::shared_ptr<reactive_streams::TransformProcessor<WebSocketFrame, WebSocketFrame>> echo;
  route("/ws", [&](std::unique_ptr<HttpRequest>&& request) {
    EXPECT_EQ(request->headers.find("upgrade")->second, "websocket");
    echo =
        reactive_streams::makeTransform<WebSocketFrame, WebSocketFrame>([](WebSocketFrame&& frame) {
          frame.payload = DataBuffer("echo: " + frame.payload.toString());
          return std::move(frame);
        });
    return makeReadyFuture(std::unique_ptr<Message>(std::make_unique<WebSocket>(echo, echo)));
  });
  serve();
  WebSocketClient socket(endpoint(), "/ws", {});
  for (const char* text : {"one", "two", "three"}) {
    socket.sendText(text);
    WebSocketClient::Received received = socket.receive();
    EXPECT_FALSE(received.closed);
    EXPECT_EQ(received.payload, std::string("echo: ") + text);
  }
  echo->cancel();  // completes the outgoing stream
  WebSocketClient::Received end = socket.receive();
  EXPECT_TRUE(end.closed);
  EXPECT_EQ(end.closeStatus, 1000);
}

TEST_F(WebServerTest, StopEndsIdleConnectionsWebsocketsAndStalledClients) {
  auto idleStream = reactive_streams::makeTransform<WebSocketFrame, WebSocketFrame>(
      [](WebSocketFrame&& frame) { return std::move(frame); });
  route("/ws", [&](std::unique_ptr<HttpRequest>&&) {
    return makeReadyFuture(
        std::unique_ptr<Message>(std::make_unique<WebSocket>(idleStream, idleStream)));
  });
  routeBodyReader("/read");
  WebServerSettings settings;
  settings.headTimeout = std::chrono::milliseconds(60000);
  settings.bodyTimeout = std::chrono::milliseconds(60000);
  settings.keepAliveTimeout = std::chrono::milliseconds(60000);
  WebServer& server = serve(settings);

  WebClient idle(endpoint());
  ASSERT_EQ(idle.request("POST", "/read", "x").status, 200);
  WebSocketClient socket(endpoint(), "/ws", {});
  stand_in::RawConnection stalled(server.port());
  stalled.send("POST /read HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nab");
  while (server.activeConnections() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  EXPECT_TRUE(server.stop(std::chrono::milliseconds(3000)));
  EXPECT_EQ(server.activeConnections(), 0u);
  WebSocketClient::Received end = socket.receive();
  EXPECT_TRUE(end.closed);
  EXPECT_EQ(end.closeStatus, 1001);
  EXPECT_THROW(idle.request("GET", "/read"), std::runtime_error);
}

// Tells of each lookup: the request looked up is handed on for a worker.
class WatchedRouter : public HttpRouterImpl {
 public:
  std::optional<Address> findRoute(const std::string& requestPath) const override {
    std::optional<Address> found = HttpRouterImpl::findRoute(requestPath);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      looked_.push_back(requestPath);
    }
    changed_.notify_all();
    return found;
  }
  bool awaitLookup(const std::string& requestPath) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      return std::find(looked_.begin(), looked_.end(), requestPath) != looked_.end();
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::vector<std::string> looked_;
};

TEST_F(WebServerTest, StopDropsRequestsNotYetWithAWorkerAndWaitsForTheOneInsideItsProvider) {
  auto router = std::make_shared<WatchedRouter>();
  router_ = router;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> blocking{false};
  std::atomic<int> waitingRuns{0};
  route("/block", [&](std::unique_ptr<HttpRequest>&&) {
    blocking = true;
    entered.set_value();
    released.wait();
    blocking = false;
    return makeReadyHttpResponse(200, "late");
  });
  route("/waiting", [&](std::unique_ptr<HttpRequest>&&) {
    ++waitingRuns;
    return makeReadyHttpResponse(200, "waited");
  });
  WebServerSettings settings;
  settings.workerThreads = 1;
  settings.maxThreads = 1;
  WebServer& server = serve(settings);
  stand_in::RawConnection first(server.port());
  first.send("GET /block HTTP/1.1\r\nHost: x\r\n\r\n");
  entered.get_future().wait();
  // Queued behind the block on the one worker.
  stand_in::RawConnection second(server.port());
  second.send("GET /waiting HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(router->awaitLookup("/waiting"));

  EXPECT_FALSE(server.stop(std::chrono::milliseconds(100)));
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release.set_value();
  });
  EXPECT_TRUE(server.stop(std::chrono::seconds(5)));
  EXPECT_FALSE(blocking.load());
  releaser.join();
  server_.reset();
  EXPECT_EQ(waitingRuns.load(), 0);
}

TEST_F(WebServerTest, ConnectionAcceptedWhileStopRunsIsCutAsWell) {
  WebServerSettings settings;
  settings.ioThreads = 4;
  // Rounds of clients that connect as fast as they can and keep every
  // connection, stopped at a moment that falls among the accepts: one that
  // the cut missed would stay open, and in the table.
  for (int round = 0; round < 200; ++round) {
    WebServer& server = serve(settings);
    std::atomic<bool> connecting{true};
    std::vector<std::thread> clients;
    std::vector<std::vector<std::unique_ptr<stand_in::RawConnection>>> held(2);
    for (auto& connections : held) {
      clients.emplace_back([&, port = server.port()] {
        while (connecting && connections.size() < 100) {
          try {
            connections.push_back(std::make_unique<stand_in::RawConnection>(port));
          } catch (const std::runtime_error&) {
            return;  // no longer listening
          }
        }
      });
    }
    // Looks at the table all the while, as the acceptor does for each
    // connection before it adds it, which widens the moment between the two.
    std::vector<std::thread> watchers;
    for (int i = 0; i < 2; ++i) {
      watchers.emplace_back([&] {
        while (connecting) server.activeConnections();
      });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.activeConnections() < 20 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    const bool stopped = server.stop(std::chrono::seconds(5));
    connecting = false;
    for (auto& client : clients) client.join();
    for (auto& watcher : watchers) watcher.join();
    ASSERT_TRUE(stopped) << "round " << round;
    ASSERT_EQ(server.activeConnections(), 0u) << "round " << round;
  }
}

// A path in the test's scratch folder.
std::string scratchPath(const std::string& name) {
  const char* scratch = std::getenv("TEST_TMPDIR");
  return (scratch ? std::string(scratch) + "/" : ::testing::TempDir()) + name;
}

TEST(WebServerSettingsTest, ReadFromTheConfiguration) {
  auto configuration = std::make_shared<configuration::ConfigurationImpl>();
  EXPECT_EQ(readWebServerSettings(*configuration).port, 0);
  configuration->set("connector.webServer.port", 8443u, "user");
  configuration->set("connector.webServer.secure", true, "user");
  configuration->set("connector.webServer.certificateFile", std::string("/c.pem"), "user");
  configuration->set("connector.webServer.privateKeyFile", std::string("/k.pem"), "user");
  configuration->set("connector.webServer.workerThreads", 3, "user");
  configuration->set("connector.webServer.maxThreads", 7, "user");
  configuration->set("connector.webServer.maxConnections", 500u, "user");
  configuration->set("connector.webServer.bodyTimeout", 45000, "user");
  configuration->set("connector.webServer.writeTimeout", 5000, "user");
  configuration->set("connector.webServer.bodyBufferBytes", 4096, "user");
  WebServerSettings settings = readWebServerSettings(*configuration);
  EXPECT_EQ(settings.port, 8443);
  EXPECT_TRUE(settings.secure);
  EXPECT_EQ(settings.certificateFile, "/c.pem");
  EXPECT_EQ(settings.privateKeyFile, "/k.pem");
  EXPECT_EQ(settings.workerThreads, 3u);
  EXPECT_EQ(settings.maxThreads, 7u);
  EXPECT_EQ(settings.maxConnections, 500u);
  EXPECT_EQ(settings.bodyTimeout, std::chrono::milliseconds(45000));
  EXPECT_EQ(settings.writeTimeout, std::chrono::milliseconds(5000));
  EXPECT_EQ(settings.bodyBufferBytes, 4096u);

  configuration->set("connector.webServer.port", std::string("80"), "user");
  try {
    readWebServerSettings(*configuration);
    FAIL() << "a text port was taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "The setting \"connector.webServer.port\" has a value of the wrong kind.");
  }
  configuration->set("connector.webServer.port", 70000, "user");
  EXPECT_THROW(readWebServerSettings(*configuration), std::invalid_argument);
  configuration->set("connector.webServer.port", 80, "user");
  configuration->set("connector.webServer.ioThreads", 100000u, "user");
  try {
    readWebServerSettings(*configuration);
    FAIL() << "100000 I/O threads were taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "The setting \"connector.webServer.ioThreads\" is more than 1024.");
  }
}

TEST(WebServerSettingsTest, NumbersInAFileAreReadWholeUpToTheirMaxima) {
  const std::string path = scratchPath("limits.settings");
  using Field = std::function<std::uint64_t(const WebServerSettings&)>;
  const Field body = [](const WebServerSettings& s) { return s.maxBodyBytes; };
  const Field frame = [](const WebServerSettings& s) { return s.maxFrameBytes; };
  const Field io = [](const WebServerSettings& s) { return s.ioThreads; };
  const Field wait = [](const WebServerSettings& s) { return s.headTimeout.count(); };
  struct Case {
    const char* name;
    std::string line;   // the second of the file, after "connector.webServer."
    const char* error;  // after the path; nullptr: read, as below
    Field field = nullptr;
    std::uint64_t value = 0;
  };
  const Case cases[] = {
      {"a body of 1 GiB", "maxBodyBytes = 1073741824", nullptr, body, 1u << 30},
      {"a body past 4 GiB", "maxBodyBytes = 5000000000", nullptr, body, 5000000000u},
      {"a body at the top of the range", "maxBodyBytes = 18446744073709551615", nullptr, body,
       18446744073709551615u},
      {"leading zeros", "maxFrameBytes = 000000000000000000000001024", nullptr, frame, 1024},
      {"I/O threads at their maximum", "ioThreads = 1024", nullptr, io, 1024},
      {"a timeout at its maximum", "headTimeout = 86400000", nullptr, wait, 86400000},
      {"a body past the range", "maxBodyBytes = 18446744073709551616",
       ":2: The setting \"connector.webServer.maxBodyBytes\" is more than 18446744073709551615."},
      {"I/O threads past their maximum", "ioThreads = 100000",
       ":2: The setting \"connector.webServer.ioThreads\" is more than 1024."},
      {"workers past their maximum", "workerThreads = 1025",
       ":2: The setting \"connector.webServer.workerThreads\" is more than 1024."},
      {"most workers past their maximum", "maxThreads = 5000",
       ":2: The setting \"connector.webServer.maxThreads\" is more than 1024."},
      {"connections past their maximum", "maxConnections = 1000001",
       ":2: The setting \"connector.webServer.maxConnections\" is more than 1000000."},
      {"a head past the parser's range", "maxHeaderBytes = 4294967296",
       ":2: The setting \"connector.webServer.maxHeaderBytes\" is more than 4294967295."},
      {"a timeout past its maximum", "webSocketIdleTimeout = 86400001",
       ":2: The setting \"connector.webServer.webSocketIdleTimeout\" is more than 86400000."},
      {"a port past the range", "port = 65536",
       ":2: The setting \"connector.webServer.port\" is not a port."},
      {"a text for a number", "port = eighty",
       ":2: The setting \"connector.webServer.port\" has a value of the wrong kind."},
      {"a negative number", "maxBodyBytes = -1",
       ":2: The setting \"connector.webServer.maxBodyBytes\" has a value of the wrong kind."},
      {"a number for a text", "host = 127",
       ":2: The setting \"connector.webServer.host\" has a value of the wrong kind."},
  };
  for (const Case& c : cases) {
    std::ofstream(path) << "# limits\nconnector.webServer." << c.line << "\n";
    try {
      const WebServerSettings settings = readWebServerSettingsFile(path);
      EXPECT_EQ(c.error, nullptr) << c.name;
      if (c.field) {
        EXPECT_EQ(c.field(settings), c.value) << c.name;
      }
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), c.error ? path + c.error : "no error") << c.name;
    }
  }
  std::remove(path.c_str());
}

TEST(WebServerSettingsTest, ReadFromAFile) {
  const std::string path = scratchPath("web_server.settings");
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // nullptr: read
  };
  const Case cases[] = {
      {"every kind",
       "# serving TLS\nconnector.webServer.port = 8443\n\nconnector.webServer.secure = true\n"
       "connector.webServer.certificateFile = /c.pem\nconnector.webServer.headTimeout=2500\n",
       nullptr},
      {"unknown key", "connector.webServer.colour = blue\n",
       ":1: no setting is called \"connector.webServer.colour\"."},
      {"no value", "\nconnector.webServer.port\n", ":2: a setting is written \"key = value\"."},
      {"wrong kind", "connector.webServer.port = eighty\n",
       "The setting \"connector.webServer.port\" has a value of the wrong kind."},
  };
  for (const Case& c : cases) {
    std::ofstream(path) << c.text;
    try {
      WebServerSettings settings = readWebServerSettingsFile(path);
      EXPECT_EQ(c.error, nullptr) << c.name;
      EXPECT_EQ(settings.port, 8443) << c.name;
      EXPECT_TRUE(settings.secure) << c.name;
      EXPECT_EQ(settings.certificateFile, "/c.pem") << c.name;
      EXPECT_EQ(settings.headTimeout, std::chrono::milliseconds(2500)) << c.name;
    } catch (const std::invalid_argument& e) {
      ASSERT_NE(c.error, nullptr) << c.name << ": " << e.what();
      const std::string what = e.what();
      EXPECT_EQ(what.substr(what.size() - std::strlen(c.error)), c.error) << c.name;
    }
  }
  std::remove(path.c_str());
  EXPECT_THROW(readWebServerSettingsFile(path + ".missing"), std::runtime_error);
}

TEST(WebServerTlsTest, SecurePortRefusesToStartBeforeTlsIsInitialised) {
  if (PocoHttpsServer::initializeConnectorSSLCalls() != 0) GTEST_SKIP() << "TLS already set up";
  WebServerSettings settings;
  settings.secure = true;
  WebServer server(std::make_shared<Connector>(), std::make_shared<HttpRouterImpl>(), settings);
  try {
    server.start();
    FAIL() << "started";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "TLS is not initialised: call PocoHttpsServer::initializeConnectorSSL() first.");
  }
}

// A certificate for 127.0.0.1, its key, and a key of another one.
constexpr const char* kCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBfTCCASOgAwIBAgIUbrdMjN3Ffl0ssKLiEH4DU2Cff6UwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMB4XDTI3MDEwNDIwMDYwOVoXDTM3MDEwMTIw
MDYwOVowFDESMBAGA1UEAwwJMTI3LjAuMC4xMFkwEwYHKoZIzj0CAQYIKoZIzj0D
AQcDQgAEVnb66z20cQKSXDS/MGqnxQplgDJ/110QEE/noapDce86ihGhC2LYMLLi
dpCbkZBG9uelUHXAavFBM/UXx/17+6NTMFEwHQYDVR0OBBYEFJU2y2DM7+qBJjx8
5bfRm03hwhXZMB8GA1UdIwQYMBaAFJU2y2DM7+qBJjx85bfRm03hwhXZMA8GA1Ud
EwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSAAwRQIhAJUsXObnL9xyoblfTepRzzch
Jt4u0eZZTJUsvwHoP95MAiBa4pWRAeP0q43H5aqR8WiTiwjmxbh7ocMLBs0FN1XP
0w==
-----END CERTIFICATE-----
)";
constexpr const char* kKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgAcAP6Ercva4XRJDI
wNozb4GzV2upuB2wdqMRoZsIv9ShRANCAARWdvrrPbRxApJcNL8waqfFCmWAMn/X
XRAQT+ehqkNx7zqKEaELYtgwsuJ2kJuRkEb256VQdcBq8UEz9RfH/Xv7
-----END PRIVATE KEY-----
)";
constexpr const char* kOtherKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgoOl71cHw0fJNKs+D
7YleK9VZxodqA2kLO23/JKbLgkOhRANCAARswYqi+FVfK/FB5dteQMOLubVcJHmP
UTYd5jFCubib8oRHg5JDj6/8rvlQMnQKDkzCiSiE//FK5/32jsAACj0i
-----END PRIVATE KEY-----
)";

TEST(WebServerTlsTest, SecurePortThatCannotUseItsFilesNamesTheSettingAndTheFile) {
  PocoHttpsServer::initializeConnectorSSL();
  const std::string folder = scratchPath("tls");
  std::filesystem::create_directory(folder);
  const std::string certificate = folder + "/cert.pem";
  const std::string key = folder + "/key.pem";
  const std::string otherKey = folder + "/other.pem";
  const std::string text = folder + "/notes.txt";
  const std::string missing = folder + "/missing.pem";
  std::ofstream(certificate) << kCertificate;
  std::ofstream(key) << kKey;
  std::ofstream(otherKey) << kOtherKey;
  std::ofstream(text) << "not a certificate\n";
  struct Case {
    const char* name;
    std::string certificateFile;
    std::string privateKeyFile;
    std::string error;  // after "The web server cannot start on 127.0.0.1:0: "; empty: starts
  };
  const Case cases[] = {
      {"no certificate", "", key,
       "no certificateFile: a secure port needs a certificate chain in PEM"},
      {"a certificate that is not there", missing, key,
       "certificateFile \"" + missing + "\" cannot be read: No such file or directory"},
      {"a certificate that is a folder", folder, key,
       "certificateFile \"" + folder + "\" cannot be read: Is a directory"},
      {"a certificate that is not PEM", text, key,
       "certificateFile \"" + text + "\" holds no PEM certificate chain"},
      {"no key", certificate, "", "no privateKeyFile: a secure port needs a private key in PEM"},
      {"a key that is not there", certificate, missing,
       "privateKeyFile \"" + missing + "\" cannot be read: No such file or directory"},
      {"a key that is not PEM", certificate, text,
       "privateKeyFile \"" + text + "\" holds no PEM private key"},
      {"the key of another certificate", certificate, otherKey,
       "privateKeyFile \"" + otherKey + "\" is not the key of certificateFile \"" + certificate +
           "\""},
      {"both right", certificate, key, ""},
  };
  for (const Case& c : cases) {
    WebServerSettings settings;
    settings.secure = true;
    settings.certificateFile = c.certificateFile;
    settings.privateKeyFile = c.privateKeyFile;
    WebServer server(std::make_shared<Connector>(), std::make_shared<HttpRouterImpl>(), settings);
    try {
      server.start();
      EXPECT_EQ(c.error, "") << c.name;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), "The web server cannot start on 127.0.0.1:0: " + c.error) << c.name;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace connector::http
