#include "connector/http/web_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <boost/asio/write.hpp>

#include "connector/http/poco_https_server.h"
#include "fault_log.h"
#include "serve.h"

namespace connector::http {
namespace {

using tcp = net::ip::tcp;

std::size_t ioThreadsOf(const WebServerSettings& settings) {
  if (settings.ioThreads > 0) return settings.ioThreads;
  return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t workerThreadsOf(const WebServerSettings& settings) {
  const std::size_t most = std::max<std::size_t>(settings.maxThreads, 1);
  if (settings.workerThreads > 0) return std::min(settings.workerThreads, most);
  return std::min<std::size_t>(std::max(2u, std::thread::hardware_concurrency() / 2), most);
}

// What a connection beyond the cap is told before it is closed.
const std::string kTooManyConnections =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 21\r\n"
    "Connection: close\r\n\r\nToo many connections.";

// Throws, naming the setting and the file, when the file cannot be read.
void checkReadable(const char* setting, const std::string& path, const char* needed) {
  if (path.empty()) {
    throw std::runtime_error(std::string("no ") + setting + ": a secure port needs " + needed +
                             " in PEM");
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
  // A folder opens, but gives nothing to read.
  if (!file || (std::fgetc(file.get()) == EOF && std::ferror(file.get()))) {
    const int error = errno;
    throw std::runtime_error(std::string(setting) + " \"" + path +
                             "\" cannot be read: " + std::strerror(error));
  }
}

// The certificate chain and private key of a secure port, from their files.
void useIdentity(net::ssl::context& tls, const WebServerSettings& settings) {
  const std::string& certificate = settings.certificateFile;
  const std::string& key = settings.privateKeyFile;
  // The library's own reasons say little ("unsupported" for a text that is
  // no key), so the texts say what is wrong.
  ERR_clear_error();
  checkReadable("certificateFile", certificate, "a certificate chain");
  if (SSL_CTX_use_certificate_chain_file(tls.native_handle(), certificate.c_str()) != 1) {
    ERR_clear_error();
    throw std::runtime_error("certificateFile \"" + certificate +
                             "\" holds no PEM certificate chain");
  }
  checkReadable("privateKeyFile", key, "a private key");
  if (SSL_CTX_use_PrivateKey_file(tls.native_handle(), key.c_str(), SSL_FILETYPE_PEM) != 1) {
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (ERR_GET_LIB(code) == ERR_LIB_X509 && ERR_GET_REASON(code) == X509_R_KEY_VALUES_MISMATCH) {
      throw std::runtime_error("privateKeyFile \"" + key +
                               "\" is not the key of certificateFile \"" + certificate + "\"");
    }
    throw std::runtime_error("privateKeyFile \"" + key + "\" holds no PEM private key");
  }
}

}  // namespace

WebServer::Impl::Impl(std::shared_ptr<Connector> connector, std::shared_ptr<HttpRouter> router,
                      WebServerSettings settings)
    : connector_(std::move(connector)),
      router_(std::move(router)),
      settings_(std::move(settings)),
      workers_(workerThreadsOf(settings_), std::max<std::size_t>(settings_.maxThreads, 1)) {
  if (!connector_) throw std::invalid_argument("The web server needs a connector.");
  for (std::size_t i = ioThreadsOf(settings_); i > 0; --i) {
    contexts_.push_back(std::make_unique<net::io_context>(1));
  }
}

net::io_context& WebServer::Impl::nextContext() {
  return *contexts_[next_.fetch_add(1, std::memory_order_relaxed) % contexts_.size()];
}

WebServer::Impl::~Impl() {
  stop(std::chrono::milliseconds(2000));
  cutAll();
  work_.clear();
  for (auto& context : contexts_) context->stop();
  for (auto& thread : ioThreads_) thread.join();
  // A provider that still blocks a worker is waited for; requests not yet
  // handed on are dropped.
  workers_.stop();
  gate_->close();
  std::unordered_map<detail::ConnectionBase*, std::shared_ptr<detail::ConnectionBase>> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left.swap(connections_);
  }
  left.clear();
}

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
      useIdentity(*tls_, settings_);
    }
    const tcp::endpoint endpoint(net::ip::make_address(settings_.host), settings_.port);
    acceptor_.emplace(*contexts_.front());
    acceptor_->open(endpoint.protocol());
    // Lets a restarted server take its port while old connections linger;
    // a port another socket listens on still cannot be bound.
    acceptor_->set_option(net::socket_base::reuse_address(true));
    acceptor_->bind(endpoint);
    acceptor_->listen(net::socket_base::max_listen_connections);
    port_ = acceptor_->local_endpoint().port();
  } catch (const std::exception& e) {
    acceptor_.reset();
    tls_.reset();
    throw std::runtime_error("The web server cannot start on " + where + ": " + e.what());
  }
  started_ = true;
  retry_.emplace(acceptor_->get_executor());
  for (auto& context : contexts_) {
    work_.push_back(net::make_work_guard(*context));
    ioThreads_.emplace_back([&context = *context] {
      // The last net under the connections' own handlers: a fault that
      // escapes one is logged, and the thread goes on serving the others.
      for (;;) {
        try {
          context.run();
          return;
        } catch (...) {
          detail::logIoThreadFault(std::current_exception());
        }
      }
    });
  }
  net::post(acceptor_->get_executor(), [this] { accept(); });
}

void WebServer::Impl::accept() {
  if (stopping_) return;
  net::io_context& context = nextContext();
  acceptor_->async_accept(context,
                          [this, &context](boost::system::error_code error, tcp::socket socket) {
                            onAccept(error, std::move(socket), context);
                          });
}

void WebServer::Impl::onAccept(boost::system::error_code error, tcp::socket socket,
                               net::io_context& context) {
  if (error == net::error::operation_aborted || stopping_) return;
  if (error) {
    // Out of descriptors, most likely: try again shortly instead of
    // spinning.
    retry_->expires_after(std::chrono::milliseconds(20));
    retry_->async_wait([this](boost::system::error_code waited) {
      if (!waited) accept();
    });
    return;
  }
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  if (active() >= settings_.maxConnections) {
    refuse(std::move(socket));
    accept();
    return;
  }
  // The same socket on its context's own executor.
  boost::system::error_code failed;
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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.emplace(connection.get(), connection);
    // Otherwise it came after the cut: stop still waits for its end.
    if (!stopping_) return;
  }
  connection->goAway();
}

void WebServer::Impl::remove(detail::ConnectionBase* connection) {
  std::shared_ptr<detail::ConnectionBase> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(connection);
    if (found == connections_.end()) return;
    released = std::move(found->second);
    connections_.erase(found);
    if (connections_.empty()) changed_.notify_all();
  }
}

std::size_t WebServer::Impl::active() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

void WebServer::Impl::cutAll() {
  std::vector<std::shared_ptr<detail::ConnectionBase>> open;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open.reserve(connections_.size());
    for (const auto& entry : connections_) open.push_back(entry.second);
  }
  for (const auto& connection : open) connection->goAway();
}

bool WebServer::Impl::awaitEnd(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_until(lock, deadline,
                             [&] { return acceptorClosed_ && connections_.empty(); });
}

bool WebServer::Impl::stop(std::chrono::milliseconds grace) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) return true;
    if (!stopping_.exchange(true)) {
      // On the acceptor's thread, so that no accept is halfway through.
      net::post(acceptor_->get_executor(), [this] {
        boost::system::error_code ignored;
        acceptor_->close(ignored);
        retry_->cancel();
        std::lock_guard<std::mutex> closed(mutex_);
        acceptorClosed_ = true;
        changed_.notify_all();
      });
    }
  }
  // No provider call starts from here on: requests not yet with a worker
  // are dropped, and connections refuse what comes.
  workers_.halt();
  cutAll();
  const bool idle = workers_.awaitIdle(deadline);
  return awaitEnd(deadline) && idle;
}

WebServer::WebServer(std::shared_ptr<Connector> connector, std::shared_ptr<HttpRouter> router,
                     WebServerSettings settings)
    : impl_(std::make_shared<Impl>(std::move(connector), std::move(router), std::move(settings))) {
  if (!impl_->router_) throw std::invalid_argument("The web server needs a router.");
}

WebServer::WebServer(std::shared_ptr<Connector> connector, WebServerSettings settings)
    : impl_(std::make_shared<Impl>(std::move(connector), nullptr, std::move(settings))) {}

WebServer::~WebServer() = default;

void WebServer::start() { impl_->start(); }

std::uint16_t WebServer::port() const { return impl_->port_.load(); }

bool WebServer::secure() const { return impl_->settings_.secure; }

bool WebServer::stop(std::chrono::milliseconds grace) { return impl_->stop(grace); }

std::size_t WebServer::activeConnections() const { return impl_->active(); }

}  // namespace connector::http
