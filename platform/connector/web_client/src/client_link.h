#pragma once

// What the clients of the web client share: a connection made on the
// client's own I/O context, and one asynchronous operation run on it until it
// completes or its time is up.

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>

#include "connector/stand_in/web_client.h"

namespace connector::stand_in::detail {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// The client's streams run on the concrete executor of its context, not a
// type-erased one: every operation goes through it, and the type-erased one
// weighs on the compiler for each of them.
using TcpStream = beast::basic_stream<net::ip::tcp, net::io_context::executor_type>;
using TlsStream = beast::ssl_stream<TcpStream>;

constexpr const char* kHost = "127.0.0.1";
constexpr std::chrono::milliseconds kRequestTimeout{10000};

// Runs one asynchronous operation on the client's own context until it
// completes, closing the connection when it takes longer than the limit.
template <typename Start>
beast::error_code runTimed(net::io_context& io, TcpStream& lowest, std::chrono::milliseconds limit,
                           bool* timedOut, Start&& start) {
  net::steady_timer timer(io);
  bool done = false;
  beast::error_code result;
  if (timedOut) *timedOut = false;
  timer.expires_after(limit);
  timer.async_wait([&](beast::error_code error) {
    if (error || done) return;
    if (timedOut) *timedOut = true;
    lowest.close();
  });
  start([&](beast::error_code error, auto&&...) {
    result = error;
    done = true;
    timer.cancel();
  });
  io.restart();
  io.run();
  return result;
}

// A connection made on the client's context: plain, or TLS trusting the
// endpoint's certificate as its own authority.
struct Link {
  net::io_context io;
  std::unique_ptr<ssl::context> tls;

  void connect(TcpStream& lowest, std::uint16_t port) {
    const tcp::endpoint endpoint(net::ip::make_address(kHost), port);
    const beast::error_code error = runTimed(io, lowest, kRequestTimeout, nullptr, [&](auto done) {
      lowest.async_connect(endpoint, done);
    });
    if (error)
      throw std::runtime_error("Cannot connect to port " + std::to_string(port) + ": " +
                               error.message());
  }

  ssl::context& tlsFor(const WebEndpoint& endpoint) {
    if (!tls) {
      tls = std::make_unique<ssl::context>(ssl::context::tls_client);
      tls->load_verify_file(endpoint.trustedCertificateFile);
      tls->set_verify_mode(ssl::verify_peer);
    }
    return *tls;
  }

  template <typename TlsStream>
  void handshake(TlsStream& stream) {
    const beast::error_code error =
        runTimed(io, beast::get_lowest_layer(stream), kRequestTimeout, nullptr,
                 [&](auto done) { stream.async_handshake(ssl::stream_base::client, done); });
    if (error) throw std::runtime_error("TLS handshake failed: " + error.message());
  }
};

}  // namespace connector::stand_in::detail
