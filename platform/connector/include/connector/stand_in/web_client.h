#pragma once

// A client of the web server over real loopback connections, plain or TLS,
// for tests, benchmarks and the demo: HTTP requests on one keep-alive
// connection, and websockets.

#include <chrono>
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

// One connection, reused for every request while the server keeps it open.
// Not thread-safe: one client per thread.
class WebClient {
 public:
  explicit WebClient(WebEndpoint endpoint);
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // Sends the request (with a Content-Length when the body is not empty)
  // and reads the whole reply. Throws std::runtime_error when the connection
  // fails.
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

  void sendText(const std::string& payload);
  // The next data or close frame; pings are answered on the way. Throws
  // std::runtime_error when nothing comes within the receive timeout.
  Received receive();
  // Sends a normal close frame.
  void close();

 private:
  struct Session;
  std::unique_ptr<Session> session_;
};

}  // namespace connector::stand_in
