#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "connector/connector.h"
#include "connector/detail/visibility.h"
#include "connector/http/http_router.h"

namespace connector::configuration {
class Configuration;
}

namespace connector::http {

// What one listening port of the web server is. The defaults serve plain HTTP
// on a free loopback port.
struct WebServerSettings {
  std::string host = "127.0.0.1";
  // 0 lets the system pick a free port; PocoHttpsServer::port() tells which.
  std::uint16_t port = 0;
  // A secure port speaks TLS with the certificate and private key in these
  // PEM files; initializeConnectorSSL() must have run before it starts.
  bool secure = false;
  std::string certificateFile;
  std::string privateKeyFile;
  // Connections served at once; further ones wait in a queue of maxQueued,
  // beyond which they are closed at once. An open websocket holds a thread.
  std::size_t maxThreads = 32;
  std::size_t maxQueued = 64;
  // A client that sends nothing for this long while a request (its head, its
  // body or a websocket frame) is on its way is cut off.
  std::chrono::milliseconds readTimeout{5000};
  // An idle keep-alive connection is closed after this long.
  std::chrono::milliseconds keepAliveTimeout{10000};
  // Larger request bodies get 413; larger incoming websocket frames close
  // the socket with status 1009.
  std::size_t maxBodyBytes = 8u << 20;
  std::size_t maxFrameBytes = 1u << 20;
};

// Reads the settings of one port from the configuration service:
//   connector.webServer.port            unsigned/int, default 0
//   connector.webServer.secure          bool, default false
//   connector.webServer.certificateFile text
//   connector.webServer.privateKeyFile  text
//   connector.webServer.maxThreads      unsigned/int
// Keys that are absent keep their defaults; a value of the wrong kind throws
// std::invalid_argument naming the key.
CONNECTOR_VISIBLE WebServerSettings
readWebServerSettings(const configuration::Configuration& configuration);

// The connector's web server: HTTP/1.1 with keep-alive on one loopback port,
// plain or TLS, websockets included.
//
// Each request becomes an HttpRequest (method in lower case, header names in
// lower case, cookies split at the first '=', the body as a publisher that
// reads from the socket on the thread that asks for it), is looked up in the
// router (404 "Not found." without a route) and handed to the connector along
// the route's address, on the server thread that read it. Header and cookie
// values, the path and the query are passed on as received. Providers may block
// that thread; other connections have their own. The reply is written back
// with its status, headers and body, streamed as it is published. A reply
// that is a WebSocket to an upgrade request accepts the upgrade: frames from
// the client go to its incoming subscriber, frames from its outgoing
// publisher go to the client, and the end of the outgoing stream closes the
// socket with a normal close frame.
//
// Refusals: a body over maxBodyBytes gets 413 "Request body too large.", a
// malformed request head 400, a body that stalls beyond readTimeout 408
// "Request body timed out."; a failed reply future gets 500
// "Internal server error.". Each of these closes the connection.
class CONNECTOR_VISIBLE PocoHttpsServer {
 public:
  // Sets up the TLS library for the process. Safe to call any number of
  // times from any thread; the set-up happens once and lasts for the
  // process. The host calls it on every start.
  static void initializeConnectorSSL();
  // How often initializeConnectorSSL() has been called.
  static std::size_t initializeConnectorSSLCalls();

  PocoHttpsServer(std::shared_ptr<Connector> connector, std::shared_ptr<HttpRouter> router,
                  WebServerSettings settings = {});
  // Without a router of its own: every request goes to the connector's
  // router provider at "connector/http/router", which looks the route up
  // (and answers 404 itself). For serving a connector whose router only its
  // builder holds.
  PocoHttpsServer(std::shared_ptr<Connector> connector, WebServerSettings settings);
  // Stops with the default grace.
  ~PocoHttpsServer();

  PocoHttpsServer(const PocoHttpsServer&) = delete;
  PocoHttpsServer& operator=(const PocoHttpsServer&) = delete;

  // Binds and starts listening. Throws std::runtime_error when the port
  // cannot be bound, or when it is secure and TLS is not initialised or the
  // certificate or key cannot be loaded. Starting twice does nothing.
  void start();

  // The port listened on; 0 before start.
  std::uint16_t port() const;
  bool secure() const;

  // Stops accepting, answers requests still arriving with 503, closes idle
  // connections and websockets (status 1001) and cuts the sockets of the
  // rest, then waits up to grace for the server threads to come back. True
  // when they all did. A provider that still blocks a thread keeps it;
  // the destructor then waits for it.
  bool stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

  // Connections being served right now (websockets included).
  std::size_t activeConnections() const;

  class Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace connector::http
