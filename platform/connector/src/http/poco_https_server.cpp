/*
 * Runs an HTTP or HTTPS server on Poco and turns each request into a connector message, whose
 * reply goes back as a whole body, a chunked stream or a websocket session. Impl::serve converts,
 * routes, waits and writes on the connection's own pool thread, so a slow reply occupies that
 * thread. A secure server needs initializeConnectorSSL before start. Stop raises a flag that the
 * waiting loops poll, asks the websockets to leave, stops the listener and then cuts the remaining
 * sockets. A stopped server cannot be started again.
 */
#include "connector/http/poco_https_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

#include <boost/variant/get.hpp>

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerConnection.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/NetSSL.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/Net/TCPServerConnectionFactory.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/String.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>

#include "connector/configuration/configuration.h"
#include "connector/http/http_response.h"
#include "connector/http/web_socket.h"
#include "connector/stand_in/recorder.h"
#include "web_socket_session.h"
#include "web_streams.h"

namespace connector::http {
namespace {

using Poco::Net::HTTPResponse;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

// Counts the calls to initializeConnectorSSL, while sslOnce limits the real initialisation to one.
// start refuses TLS while the count is zero.
std::atomic<std::size_t> sslCalls{0};
std::once_flag sslOnce;

// Poco takes seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
Poco::Timespan toTimespan(std::chrono::milliseconds ms) {
  return Poco::Timespan(static_cast<long>(ms.count() / 1000),
                        static_cast<long>(ms.count() % 1000) * 1000);
}

// The lambda takes unsigned char because tolower is undefined for negative values other than EOF.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// "a=1; b=x=y" gives a -> 1 and b -> x=y: the value of a cookie may hold '='
// (Base64 padding does).
void addCookies(const std::string& header, HeaderMap& cookies) {
  std::size_t at = 0;
  // For "a=1;" the first pair ends at 3 and at becomes 4, the header's size; that last round finds
  // an empty pair and skips it. Then at is 5 and the loop ends.
  while (at <= header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    const std::string pair = trimmed(header.substr(at, end - at));
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      if (eq == std::string::npos) {
        cookies.emplace(pair, std::string());
      } else {
        cookies.emplace(trimmed(pair.substr(0, eq)), trimmed(pair.substr(eq + 1)));
      }
    }
    at = end + 1;
  }
}

// The whole header value must be "websocket", in upper or lower case; a list of protocols does not
// match.
bool isUpgrade(const HTTPServerRequest& request) {
  return Poco::icompare(request.get("Upgrade", ""), "websocket") == 0;
}

// Header names the server writes itself from how it sends the body.
bool isFramingHeader(const std::string& name) {
  const std::string lower = lowerCase(name);
  return lower == "content-length" || lower == "transfer-encoding" || lower == "connection";
}

// Pass close when part of the request body may be unread: on a kept connection the rest would be
// taken for the next request. It has to be set before send, which writes the headers.
void sendText(HTTPServerResponse& response, int status, const std::string& text, bool close) {
  if (close) response.setKeepAlive(false);
  response.setStatusAndReason(static_cast<HTTPResponse::HTTPStatus>(status));
  response.setContentType("text/plain");
  response.setContentLength(static_cast<std::streamsize>(text.size()));
  response.send() << text;
}

// The reply future's outcome, waited for with the server's stop in view.
class ReplySlot {
 public:
  void set(std::unique_ptr<Message> reply, std::exception_ptr error) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reply_ = std::move(reply);
      error_ = error;
      done_ = true;
    }
    // Only a reply wakes the waiter; a stop does not.
    ready_.notify_all();
  }

  // False when stopping turned true before the reply came.
  bool wait(const std::atomic<bool>& stopping) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      // Looked at only while no reply is there, so a reply that has already arrived is still
      // delivered during a stop.
      if (stopping) return false;
      // Wakes at least every 100 ms, because stopping is raised without notifying ready_.
      ready_.wait_for(lock, std::chrono::milliseconds(100));
    }
    return true;
  }

  // Read without the lock, so only after wait has returned true.
  std::unique_ptr<Message> reply_;
  std::exception_ptr error_;

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  bool done_ = false;
};

// The sockets of the connections being served, so that stop can cut them.
// The descriptor is shut down directly: a TLS session may be in use by its
// server thread, and only the descriptor may be touched from another.
class ConnectionRegistry {
 public:
  void add(Poco::Net::StreamSocket* socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.insert(socket);
    // A connection that registers after cutAll has gone through the set is cut here instead.
    if (cut_) cut(*socket);
  }
  void remove(Poco::Net::StreamSocket* socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.erase(socket);
  }
  std::size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sockets_.size();
  }
  // Cuts every connection, and each that is still being set up.
  void cutAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    cut_ = true;
    for (auto* socket : sockets_) cut(*socket);
  }

 private:
  static void cut(Poco::Net::StreamSocket& socket) {
    // The shutdown ends blocked reads and writes but leaves the descriptor open, so the server
    // thread still closes it itself and its number cannot be reused under that thread.
    if (socket.impl()->initialized()) ::shutdown(socket.impl()->sockfd(), SHUT_RDWR);
  }

  mutable std::mutex mutex_;
  std::set<Poco::Net::StreamSocket*> sockets_;
  bool cut_ = false;
};

// Keeps its socket registered for exactly as long as it lives. This destructor runs before the
// base destroys the socket, and remove waits for the registry's lock, so a cut never meets a
// destroyed socket.
class TrackedConnection : public Poco::Net::HTTPServerConnection {
 public:
  TrackedConnection(const Poco::Net::StreamSocket& socket, Poco::Net::HTTPServerParams::Ptr params,
                    Poco::Net::HTTPRequestHandlerFactory::Ptr handlers,
                    ConnectionRegistry& registry)
      : HTTPServerConnection(socket, params, handlers), registry_(registry) {
    // Inside the constructor the plain name means the argument; the connection's own socket is the
    // one that must be registered.
    registry_.add(&this->socket());
  }
  ~TrackedConnection() override { registry_.remove(&socket()); }

 private:
  ConnectionRegistry& registry_;
};

// Serves HTTP on each connection like the stock HTTP server, and keeps track
// of the connections for stop.
class TrackedConnectionFactory : public Poco::Net::TCPServerConnectionFactory {
 public:
  TrackedConnectionFactory(Poco::Net::HTTPServerParams::Ptr params,
                           Poco::Net::HTTPRequestHandlerFactory::Ptr handlers,
                           ConnectionRegistry& registry)
      : params_(std::move(params)), handlers_(std::move(handlers)), registry_(registry) {}
  Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override {
    return new TrackedConnection(socket, params_, handlers_, registry_);
  }

 private:
  Poco::Net::HTTPServerParams::Ptr params_;
  Poco::Net::HTTPRequestHandlerFactory::Ptr handlers_;
  ConnectionRegistry& registry_;
};

}  // namespace

// The state behind the public server. Handlers own it while they run, so it outlives a request in
// progress; the handler factory refers to it weakly.
class PocoHttpsServer::Impl : public std::enable_shared_from_this<Impl> {
 public:
  // A maxThreads of 0 is raised to 1, here for the pool and again in start for the parameters.
  Impl(std::shared_ptr<Connector> connector, std::shared_ptr<HttpRouter> router,
       WebServerSettings settings)
      : connector_(std::move(connector)),
        router_(std::move(router)),
        settings_(std::move(settings)),
        threads_(1, static_cast<int>(std::max<std::size_t>(settings_.maxThreads, 1))) {
    if (!connector_) throw std::invalid_argument("The web server needs a connector.");
  }

  void start();
  bool stop(std::chrono::milliseconds grace);
  void serve(HTTPServerRequest& request, HTTPServerResponse& response);

  std::size_t active() const { return connections_.size(); }

  std::shared_ptr<Connector> connector_;
  std::shared_ptr<HttpRouter> router_;
  const WebServerSettings settings_;
  Poco::ThreadPool threads_;
  ConnectionRegistry connections_;
  // Declared after the pool and the registry, so it is destroyed before them; it uses both.
  std::unique_ptr<Poco::Net::TCPServer> server_;
  // Zero until start has succeeded. Atomic, since it is read without the mutex.
  std::atomic<std::uint16_t> port_{0};
  // Never goes back to false.
  std::atomic<bool> stopping_{false};
  // Requests inside serve. active() counts something else: open connections, including those idle
  // between two requests.
  std::atomic<std::size_t> active_{0};
  mutable std::mutex mutex_;  // guards server_ and sessions_
  // Pointers to sessions on the stack of runWebSocket, which must take its own out before it
  // returns.
  std::set<detail::WebSocketSession*> sessions_;

 private:
  std::unique_ptr<HttpRequest> convert(HTTPServerRequest& request);
  void writeReply(HTTPServerResponse& response, HttpResponse& reply);
  void runWebSocket(HTTPServerRequest& request, HTTPServerResponse& response, WebSocket& reply);
};

namespace {

class Handler : public Poco::Net::HTTPRequestHandler {
 public:
  explicit Handler(std::shared_ptr<PocoHttpsServer::Impl> server) : server_(std::move(server)) {}
  void handleRequest(HTTPServerRequest& request, HTTPServerResponse& response) override {
    server_->serve(request, response);
  }

 private:
  std::shared_ptr<PocoHttpsServer::Impl> server_;
};

// Holds the server weakly: Impl owns the TCP server, which owns this factory, and a strong pointer
// would close the circle and keep Impl alive for good.
class HandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit HandlerFactory(std::weak_ptr<PocoHttpsServer::Impl> server)
      : server_(std::move(server)) {}
  Poco::Net::HTTPRequestHandler* createRequestHandler(const HTTPServerRequest&) override {
    auto server = server_.lock();
    return server ? new Handler(std::move(server)) : nullptr;
  }

 private:
  std::weak_ptr<PocoHttpsServer::Impl> server_;
};

}  // namespace

// Does nothing when server_ is set, which is also the case after a stop. When Poco reports a
// failure, such as a taken port, server_ is cleared, so start can be tried again.
void PocoHttpsServer::Impl::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (server_) return;
  auto params = new Poco::Net::HTTPServerParams;
  params->setMaxThreads(static_cast<int>(std::max<std::size_t>(settings_.maxThreads, 1)));
  params->setMaxQueued(static_cast<int>(settings_.maxQueued));
  params->setTimeout(toTimespan(settings_.readTimeout));
  params->setKeepAlive(true);
  params->setKeepAliveTimeout(toTimespan(settings_.keepAliveTimeout));
  params->setMaxKeepAliveRequests(0);  // no limit
  Poco::Net::HTTPServerParams::Ptr paramsPtr(params);
  try {
    const Poco::Net::SocketAddress address(settings_.host, settings_.port);
    std::unique_ptr<Poco::Net::ServerSocket> socket;
    if (settings_.secure) {
      if (sslCalls.load() == 0) {
        throw std::runtime_error(
            "TLS is not initialised: call PocoHttpsServer::initializeConnectorSSL() first.");
      }
      Poco::Net::Context::Params tls;
      tls.privateKeyFile = settings_.privateKeyFile;
      tls.certificateFile = settings_.certificateFile;
      // In server use this means that clients are not asked for a certificate.
      tls.verificationMode = Poco::Net::Context::VERIFY_NONE;
      tls.loadDefaultCAs = false;
      Poco::Net::Context::Ptr context(
          new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, tls));
      socket = std::make_unique<Poco::Net::SecureServerSocket>(context);
    } else {
      socket = std::make_unique<Poco::Net::ServerSocket>();
    }
    // Without sharing the port: a second server on a taken port must fail.
    socket->bind(address, true, false);
    socket->listen(64);
    Poco::Net::HTTPRequestHandlerFactory::Ptr handlers(new HandlerFactory(weak_from_this()));
    server_ = std::make_unique<Poco::Net::TCPServer>(
        new TrackedConnectionFactory(paramsPtr, handlers, connections_), threads_, *socket,
        paramsPtr);
    server_->start();
    // Read back from the server, because with port 0 in the settings the system picks a free one.
    port_ = server_->port();
  } catch (const Poco::Exception& e) {
    server_.reset();
    throw std::runtime_error("The web server cannot start on " + settings_.host + ":" +
                             std::to_string(settings_.port) + ": " + e.displayText());
  }
}

// Returns true when all requests and connections ended within the grace period. If the server was
// never started or is already stopping, grace is not used: the call waits for the pool's threads
// and returns true.
bool PocoHttpsServer::Impl::stop(std::chrono::milliseconds grace) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!server_ || stopping_) {
    lock.unlock();
    threads_.joinAll();
    return true;
  }
  // Raised under the mutex and before the loop over the sessions, so that a websocket registering
  // later sees it in runWebSocket.
  stopping_ = true;
  const auto deadline = std::chrono::steady_clock::now() + grace;
  // Websockets first, so that they can still send their close frame before
  // the sockets are cut.
  for (auto* session : sessions_) session->goAway();
  // Sessions need this mutex to take themselves out of the set.
  lock.unlock();
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard<std::mutex> sessions(mutex_);
      if (sessions_.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Ends the accepting of connections before the open ones are cut. One that still slips through
  // is cut as it registers.
  server_->stop();
  connections_.cutAll();
  // Both waits share one deadline: with a grace of 2000 ms and websockets that take 1500, 500 ms
  // are left here.
  while ((active_.load() > 0 || active() > 0) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return active_.load() == 0 && active() == 0;
}

// Method and header names are put in lower case, so "GET" becomes "get" and "Content-Type" becomes
// "content-type". The path is decoded while the query stays as sent: "/a%20b?x=%31" gives "/a b"
// and "x=%31". A malformed URI throws a Poco exception, which serve answers with 400.
std::unique_ptr<HttpRequest> PocoHttpsServer::Impl::convert(HTTPServerRequest& request) {
  auto converted = std::make_unique<HttpRequest>();
  converted->method = lowerCase(request.getMethod());
  const Poco::URI uri(request.getURI());
  converted->path = uri.getPath();
  converted->query = uri.getRawQuery();
  for (const auto& [name, value] : request) {
    std::string lower = lowerCase(name);
    // Cookies are parsed in addition: the header itself is kept too. This comes before lower is
    // moved from.
    if (lower == "cookie") addCookies(value, converted->cookies);
    converted->headers.emplace(std::move(lower), value);
  }
  return converted;
}

// Handles one request from start to end on the connection's thread. Each early return sends its
// own answer, and closes the connection where the request body may not have been read to its end.
void PocoHttpsServer::Impl::serve(HTTPServerRequest& request, HTTPServerResponse& response) {
  // Counts down on every way out, exceptions included; stop waits for the count to reach zero.
  struct Counted {
    explicit Counted(std::atomic<std::size_t>& n) : n(n) { ++n; }
    ~Counted() { --n; }
    std::atomic<std::size_t>& n;
  } counted(active_);

  if (stopping_) return sendText(response, 503, "Server is stopping.", true);
  std::unique_ptr<HttpRequest> converted;
  try {
    converted = convert(request);
  } catch (const Poco::Exception&) {
    return sendText(response, 400, "Bad request.", true);
  }
  // A declared length over the limit is refused before any of the body is read. A chunked body
  // declares none, so the same limit is also given to SocketRequestBody.
  if (request.hasContentLength() &&
      request.getContentLength64() > static_cast<Poco::Int64>(settings_.maxBodyBytes)) {
    return sendText(response, 413, "Request body too large.", true);
  }
  std::shared_ptr<detail::SocketRequestBody> body;
  // Otherwise the request has no body and converted->body is left as it was made.
  if (request.getChunkedTransferEncoding() ||
      (request.hasContentLength() && request.getContentLength64() > 0)) {
    body = std::make_shared<detail::SocketRequestBody>(request.stream(), settings_.maxBodyBytes);
    converted->body = body;
  }
  // Without a router of its own, the server sends every request to this one address and leaves the
  // path lookup to the provider there.
  std::optional<Address> route =
      router_ ? router_->findRoute(converted->path) : Address("connector/http/router");
  if (!route) {
    const bool drained = !body || body->close();
    return sendText(response, 404, "Not found.", !drained);
  }

  // Shared with the callback, because on a stop serve returns before the reply has come and the
  // callback may still write to the slot.
  auto slot = std::make_shared<ReplySlot>();
  connector_->handle(std::move(converted), std::move(*route), connector_->newContext())
      .then([slot](Future<std::unique_ptr<Message>>& reply) {
        try {
          slot->set(reply.get(), nullptr);
        } catch (...) {
          slot->set(nullptr, std::current_exception());
        }
        return true;
      });
  const bool answered = slot->wait(stopping_);
  // The body reads from the request's stream, which does not outlive this call, while a handler
  // may still hold the body. It therefore has to be closed before serve returns.
  const bool bodyDone = !body || body->close();
  if (body) {
    // A body that was too large or too slow decides the answer, whatever reply or error the
    // handler made of it.
    switch (body->end()) {
      case detail::SocketRequestBody::End::kTooLarge:
        return sendText(response, 413, "Request body too large.", true);
      case detail::SocketRequestBody::End::kTimedOut:
        return sendText(response, 408, "Request body timed out.", true);
      default:
        break;
    }
  }
  if (!answered) return sendText(response, 503, "Server is stopping.", true);
  if (!bodyDone) response.setKeepAlive(false);
  // The cast gives null for an empty reply as well as for another message type; both end in a 500.
  // The text of an error is not sent to the client.
  auto* reply = dynamic_cast<HttpResponse*>(slot->reply_.get());
  if (slot->error_ || !reply) return sendText(response, 500, "Internal server error.", true);
  // Must come before writeReply: a websocket reply is also an HttpResponse and would be written as
  // an ordinary one.
  if (auto* socket = dynamic_cast<WebSocket*>(reply)) {
    if (isUpgrade(request)) return runWebSocket(request, response, *socket);
    return sendText(response, 500, "Internal server error.", true);
  }
  writeReply(response, *reply);
}

void PocoHttpsServer::Impl::writeReply(HTTPServerResponse& response, HttpResponse& reply) {
  response.setStatusAndReason(static_cast<HTTPResponse::HTTPStatus>(reply.status));
  for (const auto& [name, value] : reply.headers) {
    if (!isFramingHeader(name)) response.add(name, value);
  }
  if (!reply.body) {
    response.setContentLength(0);
    response.send();
    return;
  }
  auto chunks = std::make_shared<detail::QueueSubscriber<common::DataBuffer>>();
  reply.body->subscribe(chunks);
  using Next = detail::QueueSubscriber<common::DataBuffer>::Next;
  // A body that is already whole (the usual one-shot reply) goes out with
  // its length; one still being published is sent in chunks as it comes.
  if (chunks->ended()) {
    common::DataBuffer whole;
    common::DataBuffer chunk;
    while (chunks->next(chunk, std::chrono::milliseconds(0)) == Next::kItem) {
      whole.append(std::move(chunk));
    }
    // Known only after the queue is drained, but nothing has been sent yet, so the status can
    // still become 500.
    if (chunks->error()) return sendText(response, 500, "Internal server error.", true);
    response.setContentLength(static_cast<std::streamsize>(whole.size));
    response.send().write(reinterpret_cast<const char*>(whole.data),
                          static_cast<std::streamsize>(whole.size));
    return;
  }
  response.setChunkedTransferEncoding(true);
  // Sends the headers, so neither the status nor a header can change from here on.
  std::ostream& out = response.send();
  common::DataBuffer chunk;
  for (;;) {
    // The time limit lets a stop be noticed within about 100 ms even when the publisher is silent.
    switch (chunks->next(chunk, std::chrono::milliseconds(100))) {
      case Next::kItem:
        out.write(reinterpret_cast<const char*>(chunk.data),
                  static_cast<std::streamsize>(chunk.size));
        // Passes each chunk on as it is published instead of leaving it in the stream's buffer.
        out.flush();
        break;
      case Next::kEnd:
        if (chunks->error()) {
          // The status is gone already: cutting the connection before the
          // last chunk is how the client learns that the body is broken.
          throw Poco::IOException("Reply body failed.");
        }
        return;
      case Next::kTimeout:
        if (stopping_) {
          // Tells the publisher that no more is wanted; the throw then ends the reply without its
          // last chunk, as for a failed body.
          chunks->cancel();
          throw Poco::IOException("Server stopping.");
        }
        break;
    }
  }
}

// Holds the server thread until the session is over, so each open websocket takes up one of
// maxThreads.
void PocoHttpsServer::Impl::runWebSocket(HTTPServerRequest& request, HTTPServerResponse& response,
                                         WebSocket& reply) {
  // Added before the Poco socket is made, since its constructor sends the handshake response with
  // these headers.
  for (const auto& [name, value] : reply.headers) {
    if (!isFramingHeader(name)) response.add(name, value);
  }
  std::unique_ptr<Poco::Net::WebSocket> socket;
  try {
    socket = std::make_unique<Poco::Net::WebSocket>(request, response);
  } catch (const Poco::Net::WebSocketException&) {
    // If the handshake response is already out, a second answer would only corrupt the stream.
    if (!response.sent()) sendText(response, 400, "Bad websocket handshake.", true);
    return;
  }
  detail::WebSocketSession session(*socket, reply, settings_.maxFrameBytes, settings_.readTimeout);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the mutex that stop holds while it raises the flag and goes through the
    // sessions: either stop finds this session in the set or the flag is seen here, so none is
    // missed.
    if (stopping_) session.goAway();
    sessions_.insert(&session);
  }
  session.run();
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.erase(&session);
}

// May be called repeatedly; each call is counted, but the library is initialised once per process.
void PocoHttpsServer::initializeConnectorSSL() {
  stand_in::recorder::call("connector::http::PocoHttpsServer::initializeConnectorSSL");
  ++sslCalls;
  std::call_once(sslOnce, [] { Poco::Net::initializeSSL(); });
}

std::size_t PocoHttpsServer::initializeConnectorSSLCalls() { return sslCalls.load(); }

PocoHttpsServer::PocoHttpsServer(std::shared_ptr<Connector> connector,
                                 std::shared_ptr<HttpRouter> router, WebServerSettings settings)
    : impl_(std::make_shared<Impl>(std::move(connector), std::move(router), std::move(settings))) {
  // Checked here and not in Impl, where a null router is valid and selects the fixed address.
  if (!impl_->router_) throw std::invalid_argument("The web server needs a router.");
}

PocoHttpsServer::PocoHttpsServer(std::shared_ptr<Connector> connector, WebServerSettings settings)
    : impl_(std::make_shared<Impl>(std::move(connector), nullptr, std::move(settings))) {}

// Gives open work two seconds, then waits without limit for the pool's threads, since their
// connections refer to the registry inside Impl.
PocoHttpsServer::~PocoHttpsServer() {
  impl_->stop(std::chrono::milliseconds(2000));
  impl_->threads_.joinAll();
}

void PocoHttpsServer::start() { impl_->start(); }

std::uint16_t PocoHttpsServer::port() const { return impl_->port_.load(); }

bool PocoHttpsServer::secure() const { return impl_->settings_.secure; }

bool PocoHttpsServer::stop(std::chrono::milliseconds grace) { return impl_->stop(grace); }

std::size_t PocoHttpsServer::activeConnections() const { return impl_->active(); }

namespace {

// Gives nullopt for an absent key and throws for a value of another kind; kinds are not converted,
// so an int 1 does not pass as a bool.
template <typename T>
std::optional<T> settingOf(const configuration::Configuration& configuration,
                           const std::string& key) {
  std::optional<configuration::OptionValue> value = configuration.get(key);
  if (!value) return std::nullopt;
  // Counts may be stored as unsigned int or int: 8080 is accepted from either, while -1 falls
  // through to the throw.
  if constexpr (std::is_same_v<T, std::size_t>) {
    if (const auto* u = boost::get<unsigned int>(&*value)) return *u;
    if (const auto* i = boost::get<int>(&*value); i && *i >= 0) return static_cast<std::size_t>(*i);
  } else if (const auto* v = boost::get<T>(&*value)) {
    return *v;
  }
  throw std::invalid_argument("The setting \"" + key + "\" has a value of the wrong kind.");
}

}  // namespace

// Reads five keys; a key that is absent leaves the default of WebServerSettings.
WebServerSettings readWebServerSettings(const configuration::Configuration& configuration) {
  WebServerSettings settings;
  if (auto port = settingOf<std::size_t>(configuration, "connector.webServer.port")) {
    // Checked before the narrowing to 16 bits, which would turn 65536 into 0.
    if (*port > 65535) {
      throw std::invalid_argument("The setting \"connector.webServer.port\" is not a port.");
    }
    settings.port = static_cast<std::uint16_t>(*port);
  }
  if (auto secure = settingOf<bool>(configuration, "connector.webServer.secure")) {
    settings.secure = *secure;
  }
  if (auto file = settingOf<std::string>(configuration, "connector.webServer.certificateFile")) {
    settings.certificateFile = *file;
  }
  if (auto file = settingOf<std::string>(configuration, "connector.webServer.privateKeyFile")) {
    settings.privateKeyFile = *file;
  }
  if (auto threads = settingOf<std::size_t>(configuration, "connector.webServer.maxThreads")) {
    settings.maxThreads = *threads;
  }
  return settings;
}

}  // namespace connector::http
