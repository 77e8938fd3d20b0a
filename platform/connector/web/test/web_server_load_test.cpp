// The web server holding many slow, idle or surplus connections while other
// clients are answered. Counts are bounded, waits have generous bounds.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "web_server_fixture.h"

namespace connector::http {
namespace {

using stand_in::RawConnection;
using stand_in::WebClient;

// "At once", for a loaded machine: well inside the server's own limits.
constexpr std::chrono::seconds kAtOnce{5};

// Raises the open-file limit to what the hard limit allows; the number of
// descriptors that can be open then.
rlim_t raiseOpenFileLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  getrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_cur;
}

class WebServerLoadTest : public WebServerTest {
 protected:
  void SetUp() override {
    route("/count",
          [](std::unique_ptr<HttpRequest>&&) { return makeReadyHttpResponse(200, "served"); });
  }

  // Whether a new client gets its answer within kAtOnce.
  bool answeredAtOnce() {
    auto reply = std::async(std::launch::async, [port = server_->port()] {
      return WebClient({port, false, {}}).request("GET", "/count").status;
    });
    return reply.wait_for(kAtOnce) == std::future_status::ready && reply.get() == 200;
  }

  // Connections that each got one answer and now sit idle, kept alive.
  std::vector<std::unique_ptr<RawConnection>> idleConnections(std::size_t count) {
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (std::size_t i = 0; i < count; ++i) {
      idle.push_back(std::make_unique<RawConnection>(server_->port()));
      idle.back()->send("GET /count HTTP/1.1\r\nHost: x\r\n\r\n");
      const std::string reply = idle.back()->readUntil("served", kAtOnce);
      if (reply.substr(0, 12) != "HTTP/1.1 200")
        ADD_FAILURE() << "connection " << i << ": " << reply;
    }
    return idle;
  }

  // Serves with a keep-alive limit longer than the test, and opens the idle
  // connections.
  std::vector<std::unique_ptr<RawConnection>> serveWithIdle(std::size_t count) {
    WebServerSettings settings;
    settings.keepAliveTimeout = std::chrono::minutes(2);
    serve(settings);
    return idleConnections(count);
  }

  // Each RawConnection holds its socket and its own wait descriptors.
  static bool roomFor(std::size_t connections) {
    return raiseOpenFileLimit() > connections * 6 + 256;
  }
};

TEST_F(WebServerLoadTest, ClientsDrippingTheirHeadsHoldNoOtherClientUp) {
  constexpr int kDrippers = 64;
  serve();
  std::vector<std::unique_ptr<RawConnection>> drippers;
  for (int i = 0; i < kDrippers; ++i) {
    drippers.push_back(std::make_unique<RawConnection>(server_->port()));
    drippers.back()->send("GET /count HTTP/1.1\r\n");
  }
  const std::string rest = "Host: x\r\nX-Slow: ";
  std::atomic<bool> dripping{true};
  std::thread drip([&] {
    // At most a few seconds, well inside the head's limit.
    for (std::size_t byte = 0; byte < rest.size() && dripping; ++byte) {
      for (auto& d : drippers) d->send(rest.substr(byte, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  EXPECT_TRUE(answeredAtOnce());
  EXPECT_GE(server_->activeConnections(), static_cast<std::size_t>(kDrippers));
  dripping = false;
  drip.join();
}

TEST_F(WebServerLoadTest, TwoThousandIdleKeepAliveConnectionsHoldNoNewClientUp) {
  constexpr std::size_t kIdle = 2000;
  if (!roomFor(kIdle)) GTEST_SKIP() << "the open-file limit is too low";
  auto idle = serveWithIdle(kIdle);
  EXPECT_EQ(server_->activeConnections(), kIdle);
  EXPECT_TRUE(answeredAtOnce());
  // The idle ones are still served too.
  idle.front()->send("GET /count HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(idle.front()->readUntil("served", kAtOnce).substr(0, 12), "HTTP/1.1 200");
}

TEST_F(WebServerLoadTest, StopWithThousandsOfIdleConnectionsEndsThemAll) {
  constexpr std::size_t kIdle = 3000;
  if (!roomFor(kIdle)) GTEST_SKIP() << "the open-file limit is too low";
  auto idle = serveWithIdle(kIdle);
  ASSERT_EQ(server_->activeConnections(), kIdle);
  EXPECT_TRUE(server_->stop(std::chrono::seconds(10)));
  EXPECT_EQ(server_->activeConnections(), 0u);
  std::size_t closed = 0;
  for (auto& connection : idle) closed += connection->readUntilClosed(kAtOnce).closed ? 1 : 0;
  EXPECT_EQ(closed, kIdle);
}

TEST_F(WebServerLoadTest, ConnectionBeyondTheCapGets503AndIsClosed) {
  WebServerSettings settings;
  settings.maxConnections = 4;
  serve(settings);
  auto idle = idleConnections(4);
  RawConnection surplus(server_->port());
  RawConnection::Answer answer = surplus.readUntilClosed(kAtOnce);
  EXPECT_EQ(answer.bytes.substr(0, 12), "HTTP/1.1 503");
  EXPECT_NE(answer.bytes.find("Too many connections."), std::string::npos);
  EXPECT_TRUE(answer.closed);
  // Room again once one goes.
  idle.pop_back();
  for (int i = 0; i < 100 && server_->activeConnections() > 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(answeredAtOnce());
}

}  // namespace
}  // namespace connector::http
