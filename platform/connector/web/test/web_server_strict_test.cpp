// The web server against clients that break HTTP/1.1 and RFC 6455 on
// purpose, byte by byte on raw loopback connections.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "connector/http/web_socket.h"
#include "web_server_fixture.h"

namespace connector::http {
namespace {

using stand_in::RawConnection;

constexpr std::chrono::seconds kWait{5};

class WebServerStrictTest : public WebServerTest {
 protected:
  void SetUp() override {
    routeBodyReader("/read");
    route("/hidden", [this](std::unique_ptr<HttpRequest>&&) {
      ++hiddenRuns_;
      return makeReadyHttpResponse(200, "hidden");
    });
  }

  std::atomic<int> hiddenRuns_{0};
};

// A request that a lenient reader would end early, so that its body would be
// taken for the request that follows.
const std::string kHidden = "GET /hidden HTTP/1.1\r\nHost: x\r\n\r\n";

TEST_F(WebServerStrictTest, MalformedFramingGets400AndClosesAndTheHiddenRequestNeverRuns) {
  const std::uint16_t port = serve().port();
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string post = "POST /read HTTP/1.1\r\nHost: x\r\n";
  const Case cases[] = {
      {"chunk size not hex",
       post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + kHidden + "\r\n0\r\n\r\n"},
      {"chunk size too long",
       post + "Transfer-Encoding: chunked\r\n\r\n1000000000000000000000022\r\n" + kHidden +
           "\r\n0\r\n\r\n"},
      {"negative length", post + "Content-Length: -1\r\n\r\n" + kHidden},
      {"two lengths", post + "Content-Length: 0\r\nContent-Length: 34\r\n\r\n" + kHidden},
      {"length not a number", post + "Content-Length: abc\r\n\r\n" + kHidden},
      {"chunked then identity", post + "Transfer-Encoding: chunked, identity\r\n\r\n" + kHidden},
      {"coding and length",
       post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + kHidden},
      {"length and coding",
       post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n" + kHidden},
  };
  for (const Case& c : cases) {
    RawConnection connection(port);
    connection.send(c.bytes);
    RawConnection::Answer answer = connection.readUntilClosed(kWait);
    EXPECT_EQ(answer.bytes.substr(0, 12), "HTTP/1.1 400") << c.name;
    EXPECT_TRUE(answer.closed) << c.name;
    EXPECT_EQ(answer.bytes.find("hidden"), std::string::npos) << c.name;
  }
  EXPECT_EQ(hiddenRuns_.load(), 0);
}

TEST_F(WebServerStrictTest, BodyThatEndsEarlyIsNeverAnswered200) {
  const std::uint16_t port = serve().port();
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"shorter than its length",
       "POST /read HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"},
      {"chunked without its last chunk",
       "POST /read HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"},
  };
  for (const Case& c : cases) {
    RawConnection connection(port);
    connection.send(c.bytes);
    connection.shutdownSend();
    RawConnection::Answer answer = connection.readUntilClosed(kWait);
    EXPECT_EQ(answer.bytes.substr(0, 12), "HTTP/1.1 400") << c.name;
    EXPECT_NE(answer.bytes.find("Request body incomplete."), std::string::npos) << c.name;
    EXPECT_TRUE(answer.closed) << c.name;
  }
}

TEST_F(WebServerStrictTest, HeadRules) {
  WebServerSettings settings;
  settings.maxBodyBytes = 1000;
  const std::uint16_t port = serve(settings).port();
  struct Case {
    const char* name;
    std::string bytes;
    const char* statusLine;
    bool closed;
  };
  const Case cases[] = {
      {"unknown protocol", "GET /read FOO/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400", true},
      {"unknown version", "GET /read HTTP/2.0\r\nHost: x\r\n\r\n", "HTTP/1.1 400", true},
      {"no host", "GET /read HTTP/1.1\r\n\r\n", "HTTP/1.1 400", true},
      {"two hosts", "GET /read HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", "HTTP/1.1 400", true},
      {"upgrade on post",
       "POST /read HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
       "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
       "Content-Length: 0\r\n\r\n",
       "HTTP/1.1 400", true},
      {"too large after expect",
       "POST /read HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 1001\r\n\r\n",
       "HTTP/1.1 413", true},
      {"absolute form", "GET http://x/read HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200", false},
      {"method in lower case", "get /read HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 501", true},
      {"target of no form", "GET read HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400", true},
      {"version 1.0 answered in 1.0", "GET /read HTTP/1.0\r\n\r\n", "HTTP/1.0 200", true},
      {"version 1.1 kept open", "GET /read HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200", false},
  };
  for (const Case& c : cases) {
    RawConnection connection(port);
    connection.send(c.bytes);
    RawConnection::Answer answer = connection.readUntilClosed(std::chrono::seconds(2));
    EXPECT_EQ(answer.bytes.substr(0, 12), c.statusLine) << c.name;
    EXPECT_EQ(answer.bytes.find("100 Continue"), std::string::npos) << c.name;
    EXPECT_EQ(answer.closed, c.closed) << c.name;
  }
}

TEST_F(WebServerStrictTest, DeadlinesEndRequestsAndConnectionsThatStall) {
  WebServerSettings settings;
  settings.headTimeout = std::chrono::milliseconds(300);
  settings.bodyTimeout = std::chrono::milliseconds(300);
  settings.keepAliveTimeout = std::chrono::milliseconds(300);
  const std::uint16_t port = serve(settings).port();
  struct Case {
    const char* name;
    std::string bytes;
    const char* statusLine;  // of the last answer; empty: none
  };
  const Case cases[] = {
      {"idle after a request", "GET /read HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200"},
      {"head never finished", "GET /read HTTP/1.1\r\nHost: x\r\n", ""},
      {"body never finished", "POST /read HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc",
       "HTTP/1.1 408"},
  };
  for (const Case& c : cases) {
    RawConnection connection(port);
    connection.send(c.bytes);
    RawConnection::Answer answer = connection.readUntilClosed(kWait);
    EXPECT_EQ(answer.bytes.substr(0, 12), c.statusLine) << c.name;
    EXPECT_TRUE(answer.closed) << c.name;
  }
}

std::string closePayload(std::uint16_t code, const std::string& reason = "") {
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)} + reason;
}

// The status of the close frame among the server's unmasked frames, or -1.
int closeStatusIn(const std::string& bytes) {
  std::size_t at = 0;
  while (at + 2 <= bytes.size()) {
    const auto opcode = static_cast<std::uint8_t>(bytes[at]) & 0x0f;
    std::size_t length = static_cast<std::uint8_t>(bytes[at + 1]) & 0x7f;
    std::size_t header = 2;
    if (length == 126) {
      if (at + 4 > bytes.size()) return -1;
      length = (static_cast<std::uint8_t>(bytes[at + 2]) << 8) |
               static_cast<std::uint8_t>(bytes[at + 3]);
      header = 4;
    }
    if (opcode == 0x8) {
      if (length < 2 || at + header + 2 > bytes.size()) return 0;
      return (static_cast<std::uint8_t>(bytes[at + header]) << 8) |
             static_cast<std::uint8_t>(bytes[at + header + 1]);
    }
    at += header + length;
  }
  return -1;
}

class WebServerWebSocketRulesTest : public WebServerTest {
 protected:
  void SetUp() override {
    route("/ws", [this](std::unique_ptr<HttpRequest>&&) {
      auto echo = reactive_streams::makeTransform<WebSocketFrame, WebSocketFrame>(
          [this](WebSocketFrame&& frame) {
            ++messages_;
            frame.payload = common::DataBuffer("echo: " + frame.payload.toString());
            return std::move(frame);
          });
      return makeReadyFuture(std::unique_ptr<Message>(std::make_unique<WebSocket>(echo, echo)));
    });
    WebServerSettings settings;
    settings.maxFrameBytes = 1000;
    settings.webSocketIdleTimeout = std::chrono::milliseconds(1000);
    serve(settings);
  }

  // An upgraded raw connection.
  std::unique_ptr<RawConnection> upgrade() {
    auto connection = std::make_unique<RawConnection>(server_->port());
    connection->send(
        "GET /ws HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    const std::string head = connection->readUntil("\r\n\r\n", kWait);
    EXPECT_EQ(head.substr(0, 12), "HTTP/1.1 101");
    return connection;
  }

  std::atomic<int> messages_{0};
};

TEST_F(WebServerWebSocketRulesTest, EachBrokenRuleClosesWithItsStatus) {
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  };
  const Case cases[] = {
      {"unmasked client frame", frame(0x81, "hello", false), 1002},
      {"ping over 125 bytes", frame(0x89, std::string(200, 'p')), 1002},
      {"fragmented ping", frame(0x09, "p"), 1002},
      {"reserved data opcode", frame(0x83, "x"), 1002},
      {"reserved control opcode", frame(0x8b, "x"), 1002},
      {"reserved bit set", frame(0xc1, "x"), 1002},
      {"continuation without a start", frame(0x80, "x"), 1002},
      {"close with a reserved status", frame(0x88, closePayload(999)), 1002},
      {"close with an overlong payload", frame(0x88, closePayload(1000, std::string(130, 'r'))),
       1002},
      {"message over the limit", frame(0x81, std::string(1001, 'm')), 1009},
      {"message over the limit in pieces",
       frame(0x01, std::string(600, 'm')) + frame(0x80, std::string(600, 'm')), 1009},
      {"text that is not UTF-8", frame(0x81, "a\xff"), 1007},
      {"text cut inside a character before an empty last frame",
       frame(0x01, "a\xc3") + frame(0x80, ""), 1007},
  };
  for (const Case& c : cases) {
    std::unique_ptr<RawConnection> connection = upgrade();
    connection->send(c.bytes);
    RawConnection::Answer answer = connection->readUntilClosed(kWait);
    EXPECT_EQ(closeStatusIn(answer.bytes), c.status) << c.name;
    EXPECT_TRUE(answer.closed) << c.name;
  }
  EXPECT_EQ(messages_.load(), 0);
}

TEST_F(WebServerWebSocketRulesTest, SilentClientIsPingedAndThenClosed) {
  std::unique_ptr<RawConnection> connection = upgrade();
  RawConnection::Answer answer = connection->readUntilClosed(kWait);
  ASSERT_FALSE(answer.bytes.empty());
  EXPECT_EQ(static_cast<std::uint8_t>(answer.bytes[0]), 0x89);  // a ping
  EXPECT_TRUE(answer.closed);
}

TEST_F(WebServerWebSocketRulesTest, MessageSplitAcrossFramesArrivesOnceWhole) {
  std::unique_ptr<RawConnection> connection = upgrade();
  connection->send(frame(0x01, "hel") + frame(0x89, "between") + frame(0x00, "l") +
                   frame(0x80, "o"));
  // The pong, then the one echo.
  EXPECT_NE(connection->readUntil("echo: hello", kWait).find("echo: hello"), std::string::npos);
  connection->send(frame(0x88, closePayload(1000)));
  RawConnection::Answer answer = connection->readUntilClosed(kWait);
  EXPECT_EQ(closeStatusIn(answer.bytes), 1000);
  EXPECT_EQ(messages_.load(), 1);
}

}  // namespace
}  // namespace connector::http
