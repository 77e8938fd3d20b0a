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
  // 0 lets the system pick a free port; WebServer::port() tells which.
  std::uint16_t port = 0;
  // A secure port speaks TLS (1.2 at least) with the certificate chain and
  // private key in these PEM files; PocoHttpsServer::initializeConnectorSSL()
  // must have run before it starts.
  bool secure = false;
  std::string certificateFile;
  std::string privateKeyFile;
  // Threads that wait on the sockets; 0 takes the machine's cores. They
  // never run a provider.
  std::size_t ioThreads = 0;
  // Threads that hand requests to the connector while none is held up; 0
  // takes half the machine's cores (at least two), the I/O threads doing the
  // rest of the work.
  std::size_t workerThreads = 0;
  // A provider that blocks holds its thread until it returns. A thread busy
  // with one request for longer than 20 ms counts as held up, and further
  // threads are started, up to maxThreads in all, so that workerThreads are
  // free to go on; those beyond workerThreads end once they are no longer
  // needed.
  std::size_t maxThreads = 32;
  // Open connections (websockets included) beyond which a new one is
  // answered 503 and closed.
  std::size_t maxConnections = 10000;
  // The whole request head must arrive within headTimeout of its first
  // byte (of the connection, for the first request).
  std::chrono::milliseconds headTimeout{10000};
  // The whole body must arrive within bodyTimeout of the head, whether or
  // not anyone reads it: no later than the providers that read bodies would
  // give up on a body that a client holds back.
  std::chrono::milliseconds bodyTimeout{30000};
  // An idle keep-alive connection is closed after this long.
  std::chrono::milliseconds keepAliveTimeout{10000};
  // A TLS handshake, and a websocket's opening and closing handshakes, must
  // be over within this long.
  std::chrono::milliseconds handshakeTimeout{10000};
  // A websocket that sends nothing for half of this is pinged, and closed
  // when nothing comes back before the whole of it has passed.
  std::chrono::milliseconds webSocketIdleTimeout{60000};
  // A write to a peer (a reply, a chunk, a websocket frame) that is not
  // taken within this long ends the connection: a peer that stops reading
  // holds nothing for longer.
  std::chrono::milliseconds writeTimeout{30000};
  // Larger request heads get 400, larger bodies 413; larger incoming
  // websocket messages close the socket with status 1009.
  std::size_t maxHeaderBytes = 16u << 10;
  std::size_t maxBodyBytes = 8u << 20;
  std::size_t maxFrameBytes = 1u << 20;
  // A request body of up to this many bytes is read whole before its
  // request reaches a worker, so that a client that holds its body back
  // holds no worker; larger bodies stream to their provider as they come.
  std::size_t bodyBufferBytes = 1u << 20;
};

// Reads the settings of one port from the configuration service, each from
// "connector.webServer.<name>" with <name> as in WebServerSettings:
//   port                                   unsigned/int, at most 65535
//   secure                                 bool
//   host, certificateFile, privateKeyFile  text
//   ioThreads, workerThreads, maxThreads   unsigned/int, at most 1024
//   maxConnections                         unsigned/int, at most 1000000
//   maxHeaderBytes                         unsigned/int, at most 4294967295
//   maxBodyBytes, maxFrameBytes, bodyBufferBytes
//                                          unsigned/int
//   headTimeout, bodyTimeout, keepAliveTimeout, handshakeTimeout,
//   webSocketIdleTimeout, writeTimeout     unsigned/int, in milliseconds, at
//                                          most 86400000 (a day)
// Keys that are absent keep their defaults; a value of the wrong kind or past
// its maximum throws std::invalid_argument naming the key.
CONNECTOR_VISIBLE WebServerSettings
readWebServerSettings(const configuration::Configuration& configuration);

// Reads the settings from a file of lines "connector.webServer.<name> = value"
// (blank lines and lines starting with '#' are skipped; of a key written
// twice the later line counts): "true" and "false" are truth values, whole
// numbers unsigned (up to 18446744073709551615, with the maxima above),
// anything else text (trimmed). Throws std::runtime_error when the file cannot
// be read, and std::invalid_argument for a line without '=', a key that names
// no setting, or a value of the wrong kind or past its maximum, its text
// starting with "<path>:<line>: ".
CONNECTOR_VISIBLE WebServerSettings readWebServerSettingsFile(const std::string& path);

// The connector's web server: HTTP/1.1 with keep-alive on one port, plain or
// TLS, websockets included. Asynchronous: a fixed set of I/O threads serves
// every connection, so idle, slow and upgraded clients hold no thread.
//
// Each request head is parsed strictly (malformed framing, a missing or
// repeated Host, an unknown version, a target of no form its method takes or
// an upgrade other than GET get 400, a method not registered as it is written
// (methods are case-sensitive) or CONNECT 501 "Not implemented.", and the
// connection is closed, so that no body byte is ever read as a request).
// The target's path and query are taken from the origin form or from the
// absolute form ("http://host/path?query"). The head becomes an HttpRequest
// (method in lower case, header names in lower case, cookies split at the
// first '=', the body as a publisher: read whole before the request goes on
// when it is within bodyBufferBytes, else from the socket as its subscriber
// asks for chunks; its calls come one at a time, on an I/O thread or the
// thread that asks, so subscribers hand on and never wait there), is looked
// up in the router (404 "Not found." without a route) and handed to the
// connector along the route's address on one of the maxThreads workers.
// Header and cookie values, the path and the query are passed on as received.
// The reply is written back with its status, headers and body: whole with its
// length when the body is published at once, otherwise in chunks as it is
// published, the next taken as the last is written; to HEAD, the head alone.
// The status line carries HTTP/1.1 (HTTP/1.0 to a 1.0 client).
//
// A reply that is a WebSocket to an upgrade request accepts the upgrade:
// each whole message from the client (however it was split into frames) goes
// to its incoming subscriber, frames from its outgoing publisher go to the
// client, and the end of the outgoing stream closes the socket with 1000
// (1011 when it failed). Protocol errors of the client close with 1002, a
// message over maxFrameBytes with 1009, a message the incoming stages refuse
// with 1008 and the refusal's text, a client that takes no frame within
// writeTimeout with 1008 (and is dropped a second later if it takes no close
// frame either), an exception from the streams' other calls with 1011. The
// outgoing publisher is asked for a few frames at a time, and the client's
// next message is read only while few frames wait to be written, so that a
// client that sends and never reads makes nothing pile up.
//
// Refusals: a body over maxBodyBytes gets 413 "Request body too large." (at
// once when its length is declared, also after "Expect: 100-continue"), a
// body that does not arrive within bodyTimeout 408 "Request body timed out.",
// a body that ends early 400 "Request body incomplete."; a failed reply
// future gets 500 "Internal server error.", and so does a provider's code that
// throws on an I/O thread (the reply body's subscribe, the request body
// subscriber's calls, the router's lookup), logged on the diagnostic channel
// "connector::http" (once the reply has begun, the connection is closed
// instead); a connection beyond maxConnections 503 "Too many connections.".
// Each of these closes the connection. So does a chunked body whose framing
// (a size line, its extensions, the trailers) runs past maxHeaderBytes, with
// 400 "Bad request.".
class CONNECTOR_VISIBLE WebServer {
 public:
  // Throws std::system_error when its worker threads cannot be started.
  WebServer(std::shared_ptr<Connector> connector, std::shared_ptr<HttpRouter> router,
            WebServerSettings settings = {});
  // Without a router of its own: every request goes to the connector's
  // router provider at "connector/http/router", which looks the route up
  // (and answers 404 itself). For serving a connector whose router only its
  // builder holds.
  WebServer(std::shared_ptr<Connector> connector, WebServerSettings settings);
  // Stops with the default grace, then waits for providers still blocking a
  // worker.
  ~WebServer();

  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds and starts listening. Throws std::runtime_error when the port
  // cannot be bound, or when it is secure and TLS is not initialised or the
  // certificate or key cannot be loaded (the text names the setting, the
  // file and what is wrong with it). Starting twice does nothing.
  void start();

  // The port listened on; 0 before start.
  std::uint16_t port() const;
  bool secure() const;

  // Stops accepting, drops the requests not yet with a worker, closes
  // websockets (status 1001) and cuts every other connection (also one
  // accepted meanwhile), then waits up to grace for them to be gone and for
  // the providers that workers are in to return. True when they all are:
  // from then on no provider is called. A provider still blocking a worker
  // past the grace keeps it; the destructor waits for it.
  bool stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

  // Connections open right now (websockets included).
  std::size_t activeConnections() const;

  class Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace connector::http
