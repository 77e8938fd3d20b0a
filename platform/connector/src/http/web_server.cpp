/*
 * Accepts TCP connections, plain or TLS, and hands them to the HTTP or HTTPS serving code, spread
 * over several I/O contexts that are run by one thread apiece. The acceptor and its retry timer
 * live on the first context: start() binds the port and posts the first accept(), and onAccept()
 * serves or refuses the new socket and then accepts again. Connections are kept alive by a map
 * under mutex_, which also gives the count for the connection cap and lets stop() wait until the
 * map is empty. stop() closes the acceptor on its own thread, tells the open connections to go
 * away and waits up to the grace period. The second half builds the settings from a configuration
 * or from a "key = value" file, and refuses unknown names and values of the wrong kind.
 */
#include "connector/http/web_server.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <boost/asio/write.hpp>
#include <boost/variant/get.hpp>

#include "connector/configuration/configuration.h"
#include "connector/http/poco_https_server.h"
#include "fault_log.h"
#include "serve.h"

namespace connector::http {
namespace {

using tcp = net::ip::tcp;

std::size_t ioThreadsOf(const WebServerSettings& settings) {
  if (settings.ioThreads > 0) return settings.ioThreads;
  // hardware_concurrency() may return 0 when the count is unknown; the floor of 1 keeps contexts_
  // non-empty, which nextContext() and start() rely on.
  return std::max(1u, std::thread::hardware_concurrency());
}

// An explicit workerThreads wins but is capped by maxThreads, and maxThreads itself counts as at
// least 1. Without one, it is half the hardware threads and no fewer than 2: 16 threads and a
// maxThreads of 64 give 8, a single core gives 2, and a maxThreads of 1 gives 1 in both cases.
std::size_t workerThreadsOf(const WebServerSettings& settings) {
  const std::size_t most = std::max<std::size_t>(settings.maxThreads, 1);
  if (settings.workerThreads > 0) return std::min(settings.workerThreads, most);
  return std::min<std::size_t>(std::max(2u, std::thread::hardware_concurrency() / 2), most);
}

// What a connection beyond the cap is told before it is closed.
const std::string kTooManyConnections =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 21\r\n"
    "Connection: close\r\n\r\nToo many connections.";

}  // namespace

// workers_ is sized from settings_, not from the parameter, which has been moved from by then.
// Members are initialised in the order of their declaration, so settings_ has to stay declared
// before workers_.
WebServer::Impl::Impl(std::shared_ptr<Connector> connector, std::shared_ptr<HttpRouter> router,
                      WebServerSettings settings)
    : connector_(std::move(connector)),
      router_(std::move(router)),
      settings_(std::move(settings)),
      workers_(workerThreadsOf(settings_), std::max<std::size_t>(settings_.maxThreads, 1)) {
  if (!connector_) throw std::invalid_argument("The web server needs a connector.");
  for (std::size_t i = ioThreadsOf(settings_); i > 0; --i) {
    // The hint of 1 tells Asio that a single thread runs the context, which start() keeps to.
    // Handlers of one context therefore never run at the same time as each other.
    contexts_.push_back(std::make_unique<net::io_context>(1));
  }
}

// Round robin: with 4 contexts, a counter at 5 picks index 1. Relaxed order is enough because the
// counter guards no other data.
net::io_context& WebServer::Impl::nextContext() {
  return *contexts_[next_.fetch_add(1, std::memory_order_relaxed) % contexts_.size()];
}

// The order matters: connections are asked to leave while the I/O threads still run, then those
// threads are joined, then the workers are stopped, and the remaining connections are released
// last, when no I/O thread can be inside one of their handlers.
WebServer::Impl::~Impl() {
  stop(std::chrono::milliseconds(2000));
  // Reaches connections that were added after stop() took its copy of the map.
  cutAll();
  work_.clear();
  // Dropping the work guards lets an idle context run out; stop() also ends one that still has
  // pending operations, so that join() does not wait for them.
  for (auto& context : contexts_) context->stop();
  for (auto& thread : ioThreads_) thread.join();
  // A provider that still blocks a worker is waited for; requests not yet
  // handed on are dropped.
  workers_.stop();
  gate_->close();
  std::unordered_map<detail::ConnectionBase*, std::shared_ptr<detail::ConnectionBase>> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapped out so that the connections are destroyed without mutex_ held: a destructor that
    // came back into remove() or active() would otherwise lock the same mutex twice.
    left.swap(connections_);
  }
  left.clear();
}

// Holds mutex_ throughout, so of two concurrent calls one starts the server and the other returns.
// A failure while binding or loading the certificate leaves started_ false and both optionals
// empty, and start() can be called again.
void WebServer::Impl::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) return;
  const std::string where = settings_.host + ":" + std::to_string(settings_.port);
  if (settings_.secure && PocoHttpsServer::initializeConnectorSSLCalls() == 0) {
    throw std::runtime_error(
        "TLS is not initialised: call PocoHttpsServer::initializeConnectorSSL() first.");
  }
  try {
    if (settings_.secure) {
      tls_.emplace(net::ssl::context::tls_server);
      // Set here rather than left to how the TLS library was built.
      if (SSL_CTX_set_min_proto_version(tls_->native_handle(), TLS1_2_VERSION) != 1) {
        throw std::runtime_error("cannot require TLS 1.2");
      }
      tls_->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                        net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                        net::ssl::context::no_tlsv1_1);
      tls_->use_certificate_chain_file(settings_.certificateFile);
      tls_->use_private_key_file(settings_.privateKeyFile, net::ssl::context::pem);
    }
    const tcp::endpoint endpoint(net::ip::make_address(settings_.host), settings_.port);
    acceptor_.emplace(*contexts_.front());
    acceptor_->open(endpoint.protocol());
    // Lets a restarted server take its port while old connections linger;
    // a port another socket listens on still cannot be bound.
    acceptor_->set_option(net::socket_base::reuse_address(true));
    acceptor_->bind(endpoint);
    acceptor_->listen(net::socket_base::max_listen_connections);
    // Read back from the socket, because a configured port of 0 makes the system choose one.
    port_ = acceptor_->local_endpoint().port();
  } catch (const std::exception& e) {
    acceptor_.reset();
    tls_.reset();
    throw std::runtime_error("The web server cannot start on " + where + ": " + e.what());
  }
  started_ = true;
  // On the acceptor's executor, so that the timer, the accept handlers and the close posted by
  // stop() all run on one thread and need no lock among them.
  retry_.emplace(acceptor_->get_executor());
  for (auto& context : contexts_) {
    // Without the guard, run() would return at once on a context that has no connection yet, and
    // its thread would end.
    work_.push_back(net::make_work_guard(*context));
    // The capture binds to the io_context itself, not to the loop variable, and so stays valid
    // after the loop; contexts_ must not drop it before the thread is joined.
    ioThreads_.emplace_back([&context = *context] {
      // The last net under the connections' own handlers: a fault that
      // escapes one is logged, and the thread goes on serving the others.
      for (;;) {
        try {
          // A normal return means the context was stopped or ran out of work, and ends the thread.
          // After an exception, run() may be called again without restart().
          context.run();
          return;
        } catch (...) {
          detail::logIoThreadFault(std::current_exception());
        }
      }
    });
  }
  // Posted rather than called, as the acceptor is used on its own thread from here on.
  net::post(acceptor_->get_executor(), [this] { accept(); });
}

void WebServer::Impl::accept() {
  if (stopping_) return;
  net::io_context& context = nextContext();
  // The new socket is created on the chosen context, while the handler runs on the acceptor's
  // executor.
  acceptor_->async_accept(context,
                          [this, &context](boost::system::error_code error, tcp::socket socket) {
                            onAccept(error, std::move(socket), context);
                          });
}

// Each way out of here must keep the accept loop going, by calling accept() or by arming the
// timer, unless the server is stopping; a path that forgets it leaves the server deaf to new
// connections.
void WebServer::Impl::onAccept(boost::system::error_code error, tcp::socket socket,
                               net::io_context& context) {
  if (error == net::error::operation_aborted || stopping_) return;
  if (error) {
    // Out of descriptors, most likely: try again shortly instead of
    // spinning.
    retry_->expires_after(std::chrono::milliseconds(20));
    retry_->async_wait([this](boost::system::error_code waited) {
      // A timer cancelled by stop() arrives with an error set, and then no new accept is begun.
      if (!waited) accept();
    });
    return;
  }
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  // With a cap of 100, the connection that arrives while 100 are in the map is refused.
  if (active() >= settings_.maxConnections) {
    refuse(std::move(socket));
    accept();
    return;
  }
  // The same socket on its context's own executor.
  boost::system::error_code failed;
  // The protocol (IPv4 or IPv6) is needed to rebuild the socket and has to be read before
  // release(), which leaves the old object without its descriptor. If reading it fails, release()
  // is skipped, so the old socket still owns the descriptor and closes it below.
  const tcp protocol = socket.local_endpoint(failed).protocol();
  const auto handle = failed ? tcp::socket::native_handle_type{} : socket.release(failed);
  if (failed) {
    socket.close(ignored);
    accept();
    return;
  }
  detail::TcpStream::socket_type peer(context.get_executor(), protocol, handle);
  if (tls_) {
    detail::serveHttps(*this, std::move(peer), *tls_);
  } else {
    detail::serveHttp(*this, std::move(peer));
  }
  accept();
}

// The shared pointer in the handler keeps the socket open until the write is done; under TLS it
// has no other holder, so returning closes the socket. The buffer points at a constant that
// outlives the write.
void WebServer::Impl::refuse(tcp::socket socket) {
  auto held = std::make_shared<tcp::socket>(std::move(socket));
  // A TLS client would need a handshake to be told; it is only closed.
  if (tls_) return;
  net::async_write(*held, net::buffer(kTooManyConnections),
                   [held](boost::system::error_code, std::size_t) {
                     boost::system::error_code ignored;
                     held->shutdown(tcp::socket::shutdown_send, ignored);
                     held->close(ignored);
                   });
}

void WebServer::Impl::add(std::shared_ptr<detail::ConnectionBase> connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  detail::ConnectionBase* key = connection.get();
  connections_.emplace(key, std::move(connection));
}

void WebServer::Impl::remove(detail::ConnectionBase* connection) {
  // Declared outside the locked block so that the last reference, if this is it, is dropped after
  // mutex_ is released.
  std::shared_ptr<detail::ConnectionBase> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(connection);
    // Removing a connection twice is harmless: the second call finds nothing.
    if (found == connections_.end()) return;
    released = std::move(found->second);
    connections_.erase(found);
    if (connections_.empty()) emptied_.notify_all();
  }
}

std::size_t WebServer::Impl::active() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

// goAway() is called on a copy, without the lock, since a connection that ends during the call may
// come back into remove(). The shared pointers keep the connections alive meanwhile.
void WebServer::Impl::cutAll() {
  std::vector<std::shared_ptr<detail::ConnectionBase>> open;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open.reserve(connections_.size());
    for (const auto& entry : connections_) open.push_back(entry.second);
  }
  for (const auto& connection : open) connection->goAway();
}

// True as soon as the map is empty, at once if it already is; false if connections remain at the
// deadline.
bool WebServer::Impl::awaitEmpty(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  return emptied_.wait_until(lock, deadline, [&] { return connections_.empty(); });
}

// True when no connection is left within the grace period, or when the server was never started.
// May be called again: the acceptor is closed once, but the connections are told and awaited each
// time. The deadline is fixed on entry, so time spent in cutAll() counts against the grace.
bool WebServer::Impl::stop(std::chrono::milliseconds grace) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) return true;
  }
  if (!stopping_.exchange(true)) {
    // Closing the acceptor aborts the pending accept, and onAccept() then returns without starting
    // another.
    net::post(acceptor_->get_executor(), [this] {
      boost::system::error_code ignored;
      acceptor_->close(ignored);
      retry_->cancel();
    });
  }
  cutAll();
  return awaitEmpty(deadline);
}

WebServer::WebServer(std::shared_ptr<Connector> connector, std::shared_ptr<HttpRouter> router,
                     WebServerSettings settings)
    : impl_(std::make_shared<Impl>(std::move(connector), std::move(router), std::move(settings))) {
  // Checked after Impl is built, so a null connector is reported first. The constructor below
  // passes no router and skips this check.
  if (!impl_->router_) throw std::invalid_argument("The web server needs a router.");
}

WebServer::WebServer(std::shared_ptr<Connector> connector, WebServerSettings settings)
    : impl_(std::make_shared<Impl>(std::move(connector), nullptr, std::move(settings))) {}

WebServer::~WebServer() = default;

void WebServer::start() { impl_->start(); }

// Holds the bound port once start() has succeeded.
std::uint16_t WebServer::port() const { return impl_->port_.load(); }

bool WebServer::secure() const { return impl_->settings_.secure; }

bool WebServer::stop(std::chrono::milliseconds grace) { return impl_->stop(grace); }

std::size_t WebServer::activeConnections() const { return impl_->active(); }

namespace {

// Empty when the key is not set, which lets callers keep their default; a value of another type
// throws instead of being ignored. For sizes, both unsigned and non-negative int values are taken,
// so an int of 5 gives 5 and an int of -1 throws.
template <typename T>
std::optional<T> settingOf(const configuration::Configuration& configuration,
                           const std::string& key) {
  std::optional<configuration::OptionValue> value = configuration.get(key);
  if (!value) return std::nullopt;
  if constexpr (std::is_same_v<T, std::size_t>) {
    if (const auto* u = boost::get<unsigned int>(&*value)) return *u;
    if (const auto* i = boost::get<int>(&*value); i && *i >= 0) return static_cast<std::size_t>(*i);
  } else if (const auto* v = boost::get<T>(&*value)) {
    return *v;
  }
  throw std::invalid_argument("The setting \"" + key + "\" has a value of the wrong kind.");
}

const std::string kPrefix = "connector.webServer.";

// The names a settings file may use, without the prefix. Keep it in step with
// readWebServerSettings(): a name missing here is refused in files, and one missing there is
// accepted but has no effect.
const char* const kSettingNames[] = {"port",
                                     "secure",
                                     "host",
                                     "certificateFile",
                                     "privateKeyFile",
                                     "ioThreads",
                                     "workerThreads",
                                     "maxThreads",
                                     "maxConnections",
                                     "maxHeaderBytes",
                                     "maxBodyBytes",
                                     "maxFrameBytes",
                                     "bodyBufferBytes",
                                     "headTimeout",
                                     "bodyTimeout",
                                     "keepAliveTimeout",
                                     "handshakeTimeout",
                                     "webSocketIdleTimeout",
                                     "writeTimeout"};

// Also strips the carriage return that getline() leaves on lines ending in CRLF. Text of nothing
// but blanks gives an empty string.
std::string trimmedText(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

configuration::OptionValue valueOf(const std::string& text) {
  if (text == "true") return true;
  if (text == "false") return false;
  // Nine digits give at most 999999999, which fits a 32-bit unsigned int, so stoul() cannot
  // overflow here. Longer numbers, "-1" and "30s" stay text, and a numeric setting then rejects
  // them as the wrong kind. The empty check is needed because all_of() is true for an empty range
  // and stoul() throws on one.
  if (!text.empty() && text.size() <= 9 &&
      std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return static_cast<unsigned int>(std::stoul(text));
  }
  return text;
}

void read(const configuration::Configuration& configuration, const char* name, std::string& into) {
  if (auto value = settingOf<std::string>(configuration, kPrefix + name)) into = *value;
}

void read(const configuration::Configuration& configuration, const char* name, std::size_t& into) {
  if (auto value = settingOf<std::size_t>(configuration, kPrefix + name)) into = *value;
}

// The number is taken as milliseconds: 30000 means 30 seconds.
void read(const configuration::Configuration& configuration, const char* name,
          std::chrono::milliseconds& into) {
  if (auto value = settingOf<std::size_t>(configuration, kPrefix + name)) {
    into = std::chrono::milliseconds(*value);
  }
}

}  // namespace

WebServerSettings readWebServerSettings(const configuration::Configuration& configuration) {
  WebServerSettings settings;
  if (auto port = settingOf<std::size_t>(configuration, kPrefix + "port")) {
    // Checked before the cast, which would turn 65536 into 0.
    if (*port > 65535) {
      throw std::invalid_argument("The setting \"connector.webServer.port\" is not a port.");
    }
    settings.port = static_cast<std::uint16_t>(*port);
  }
  if (auto secure = settingOf<bool>(configuration, kPrefix + "secure")) settings.secure = *secure;
  read(configuration, "host", settings.host);
  read(configuration, "certificateFile", settings.certificateFile);
  read(configuration, "privateKeyFile", settings.privateKeyFile);
  read(configuration, "ioThreads", settings.ioThreads);
  read(configuration, "workerThreads", settings.workerThreads);
  read(configuration, "maxThreads", settings.maxThreads);
  read(configuration, "maxConnections", settings.maxConnections);
  read(configuration, "maxHeaderBytes", settings.maxHeaderBytes);
  read(configuration, "maxBodyBytes", settings.maxBodyBytes);
  read(configuration, "maxFrameBytes", settings.maxFrameBytes);
  read(configuration, "bodyBufferBytes", settings.bodyBufferBytes);
  read(configuration, "headTimeout", settings.headTimeout);
  read(configuration, "bodyTimeout", settings.bodyTimeout);
  read(configuration, "keepAliveTimeout", settings.keepAliveTimeout);
  read(configuration, "handshakeTimeout", settings.handshakeTimeout);
  read(configuration, "webSocketIdleTimeout", settings.webSocketIdleTimeout);
  read(configuration, "writeTimeout", settings.writeTimeout);
  return settings;
}

WebServerSettings readWebServerSettingsFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("Cannot read the settings file \"" + path + "\".");
  auto settings = std::make_shared<configuration::ConfigurationImpl>();
  std::string line;
  // Blank and comment lines are counted too, so the number in an error matches the line in the
  // file.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string text = trimmedText(line);
    if (text.empty() || text.front() == '#') continue;
    // Splits at the first "=", so a value may contain more of them. "connector.webServer.port =
    // 8443" gives that key and, through valueOf(), the unsigned number 8443.
    const std::size_t eq = text.find('=');
    const std::string where = path + ":" + std::to_string(number);
    if (eq == std::string::npos) {
      throw std::invalid_argument(where + ": a setting is written \"key = value\".");
    }
    const std::string key = trimmedText(text.substr(0, eq));
    // The full prefix is required: a bare "port" is refused. The prefix test comes first, so
    // substr() is not reached with a key shorter than the prefix, where it could throw.
    const bool known = key.rfind(kPrefix, 0) == 0 &&
                       std::find(std::begin(kSettingNames), std::end(kSettingNames),
                                 key.substr(kPrefix.size())) != std::end(kSettingNames);
    if (!known) throw std::invalid_argument(where + ": no setting is called \"" + key + "\".");
    settings->set(key, valueOf(trimmedText(text.substr(eq + 1))), "file");
  }
  return readWebServerSettings(*settings);
}

}  // namespace connector::http
