#pragma once

// A client of the web server over real loopback connections, plain or TLS,
// for tests, benchmarks and the demo: HTTP requests on one keep-alive
// connection, websockets, and a raw connection for peers that break the
// rules. Each object waits on its own sockets on the calling thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "connector/http/http_request.h"

namespace connector::stand_in {

struct WebEndpoint {
  std::uint16_t port = 0;
  bool secure = false;
  // For a secure endpoint: the PEM certificate the server must present
  // (trusted as its own authority, so a throwaway self-signed one works).
  std::string trustedCertificateFile;
};

struct WebReply {
  int status = 0;
  std::string body;
  http::HeaderMap headers;  // names as the server sent them
};

// One connection, reused for every request while the server keeps it open
// (a request that finds it closed opens a new one). Not thread-safe: one
// client per thread.
class WebClient {
 public:
  explicit WebClient(WebEndpoint endpoint);
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // Sends the request (with a Content-Length when the body is not empty)
  // and reads the whole reply, each within 10 s. Throws std::runtime_error
  // when the connection fails.
  WebReply request(const std::string& method, const std::string& path, const std::string& body = {},
                   const http::HeaderMap& headers = {});

 private:
  struct Session;
  std::unique_ptr<Session> session_;
};

// A websocket opened with an upgrade request.
class WebSocketClient {
 public:
  struct Received {
    bool closed = false;  // a close frame (or the end of the connection) came
    int closeStatus = 0;  // its status; 0 when the connection just ended
    std::string payload;  // the frame's payload, or the close reason
  };

  // Throws std::runtime_error (with the status) when the upgrade is refused.
  // Cookies go in one Cookie header, "name=value" joined by "; ".
  WebSocketClient(WebEndpoint endpoint, const std::string& path, const http::HeaderMap& cookies,
                  std::chrono::milliseconds receiveTimeout = std::chrono::milliseconds(5000));
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // Throws std::runtime_error when the frame cannot be sent.
  void sendText(const std::string& payload);
  // The next whole message or close frame; pings are answered on the way.
  // Throws std::runtime_error when nothing comes within the receive timeout.
  Received receive();
  // Closes with a normal close frame (and waits briefly for the answer).
  void close();

 private:
  struct Session;
  std::unique_ptr<Session> session_;
};

// A plain connection that carries bytes exactly as given, for clients that
// break the rules on purpose.
class RawConnection {
 public:
  struct Answer {
    std::string bytes;    // all that came
    bool closed = false;  // the server closed the connection
  };

  // Throws std::runtime_error when the connection cannot be made.
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Throws std::runtime_error when the bytes cannot be sent.
  void send(const std::string& bytes);
  // Sends what the server takes within the wait and returns how many bytes
  // that was: fewer than given when the server stops reading. Throws
  // std::runtime_error when the connection fails.
  std::size_t sendWithin(const std::string& bytes, std::chrono::milliseconds wait);
  // Ends the sending direction; the server still can answer.
  void shutdownSend();
  // Reads until the server closes the connection or the wait passes.
  Answer readUntilClosed(std::chrono::milliseconds wait);
  // Reads until what came holds the marker (returned with all before it and
  // kept apart from what follows) or the wait passes (then all that came
  // is returned, without the marker).
  std::string readUntil(const std::string& marker, std::chrono::milliseconds wait);

 private:
  struct Session;
  std::unique_ptr<Session> session_;
};

}  // namespace connector::stand_in
