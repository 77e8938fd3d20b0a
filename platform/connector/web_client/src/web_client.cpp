/*
 * Blocking HTTP, websocket and raw TCP clients for a server on the loopback address, built on
 * Asio's asynchronous operations. Each client's Session owns a Link, whose io_context runs only
 * inside a call, so nothing progresses between calls. Most operations go through runTimed, which
 * starts one operation beside a timer and returns when both have finished. A limit that runs out
 * there closes the connection; sendWithin has its own timer, which only cancels the write. Calls
 * on one client must not overlap, since they restart and run the same context.
 */
#include "connector/stand_in/web_client.h"

#include <stdexcept>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace connector::stand_in {
namespace {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

constexpr const char* kHost = "127.0.0.1";
constexpr std::chrono::milliseconds kRequestTimeout{10000};

// Runs one asynchronous operation on the client's own context until it
// completes, closing the connection when it takes longer than the limit.
template <typename Start>
beast::error_code runTimed(net::io_context& io, beast::tcp_stream& lowest,
                           std::chrono::milliseconds limit, bool* timedOut, Start&& start) {
  // Both handlers refer to these locals, which works because run() returns only after the two
  // handlers have run.
  net::steady_timer timer(io);
  bool done = false;
  beast::error_code result;
  if (timedOut) *timedOut = false;
  timer.expires_after(limit);
  timer.async_wait([&](beast::error_code error) {
    // A cancelled wait arrives with an error. Checking done covers a timer that had already
    // expired, its handler queued, when the operation finished.
    if (error || done) return;
    if (timedOut) *timedOut = true;
    // Closing the stream aborts the pending operation, whose handler then runs with an error and
    // lets run() return.
    lowest.close();
  });
  start([&](beast::error_code error, auto&&...) {
    result = error;
    done = true;
    // Without this, run() would wait out the timer, so an answer after 5 ms would still take the
    // whole limit.
    timer.cancel();
  });
  // A context that has run out of work stays stopped; without restart() the next operation's run()
  // would return at once.
  io.restart();
  io.run();
  return result;
}

// A connection made on the client's context: plain, or TLS trusting the
// endpoint's certificate as its own authority.
struct Link {
  net::io_context io;
  std::unique_ptr<ssl::context> tls;

  void connect(beast::tcp_stream& lowest, std::uint16_t port) {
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
    // The stream must be connected already. The limit acts on the TCP layer, since closing that
    // ends a stalled handshake.
    const beast::error_code error =
        runTimed(io, beast::get_lowest_layer(stream), kRequestTimeout, nullptr,
                 [&](auto done) { stream.async_handshake(ssl::stream_base::client, done); });
    if (error) throw std::runtime_error("TLS handshake failed: " + error.message());
  }
};

}  // namespace

struct WebClient::Session {
  explicit Session(WebEndpoint endpoint) : endpoint(std::move(endpoint)) {}

  WebEndpoint endpoint;
  // Declared before the streams because members are destroyed in reverse order, and the streams
  // need the io_context until they are gone.
  Link link;
  std::unique_ptr<beast::tcp_stream> plain;
  std::unique_ptr<beast::ssl_stream<beast::tcp_stream>> secure;
  beast::flat_buffer buffer;
  bool reused = false;

  beast::tcp_stream& lowest() { return secure ? beast::get_lowest_layer(*secure) : *plain; }

  void open() {
    // Bytes left over from the previous connection would be parsed as the start of the next
    // response.
    buffer.clear();
    reused = false;
    if (endpoint.secure) {
      plain.reset();
      secure =
          std::make_unique<beast::ssl_stream<beast::tcp_stream>>(link.io, link.tlsFor(endpoint));
      link.connect(beast::get_lowest_layer(*secure), endpoint.port);
      link.handshake(*secure);
    } else {
      plain = std::make_unique<beast::tcp_stream>(link.io);
      link.connect(*plain, endpoint.port);
    }
  }

  void close() {
    if (plain) plain->close();
    if (secure) beast::get_lowest_layer(*secure).close();
    plain.reset();
    secure.reset();
  }

  bool isOpen() const { return plain || secure; }

  template <typename F>
  beast::error_code run(F&& start) {
    return runTimed(link.io, lowest(), kRequestTimeout, nullptr, [&](auto done) {
      if (secure) {
        start(*secure, done);
      } else {
        start(*plain, done);
      }
    });
  }
};

WebClient::WebClient(WebEndpoint endpoint)
    : session_(std::make_unique<Session>(std::move(endpoint))) {}

WebClient::~WebClient() = default;

WebReply WebClient::request(const std::string& method, const std::string& path,
                            const std::string& body, const http::HeaderMap& headers) {
  bhttp::request<bhttp::string_body> request;
  request.method_string(method);
  request.target(path);
  request.version(11);
  request.set(bhttp::field::host,
              std::string(kHost) + ":" + std::to_string(session_->endpoint.port));
  for (const auto& [name, value] : headers) request.insert(name, value);
  // prepare_payload sets Content-Length from the body, 5 for "hello"; for an empty body no length
  // field is added here.
  if (!body.empty()) {
    request.body() = body;
    request.prepare_payload();
  }
  request.keep_alive(true);
  std::string failure;
  // A kept connection the server has closed in the meantime fails at once;
  // the request then goes once more on a new one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (!session_->isOpen()) session_->open();
    } catch (const std::runtime_error& e) {
      throw std::runtime_error("Request " + method + " " + path + " failed: " + e.what());
    }
    const bool reused = session_->reused;
    beast::error_code error =
        session_->run([&](auto& stream, auto done) { bhttp::async_write(stream, request, done); });
    bhttp::response_parser<bhttp::string_body> parser;
    // 1 << 32 is 4294967296 bytes, or 4 GiB, which replaces Beast's smaller default; a 32-bit int
    // could not hold the shifted value.
    parser.body_limit(std::uint64_t{1} << 32);
    if (!error) {
      error = session_->run([&](auto& stream, auto done) {
        bhttp::async_read(stream, session_->buffer, parser, done);
      });
    }
    if (error) {
      session_->close();
      failure = error.message();
      // The session is closed by now, so attempt 1 opens a new connection with reused false, and a
      // second failure breaks out. A failure on a freshly opened connection is not repeated. The
      // limit counts for write and read separately, and running into it on a reused connection
      // also leads here.
      if (reused && attempt == 0) continue;
      break;
    }
    auto& response = parser.get();
    WebReply reply;
    reply.status = static_cast<int>(response.result_int());
    for (const auto& field : response) {
      reply.headers.emplace(std::string(field.name_string()), std::string(field.value()));
    }
    reply.body = std::move(response.body());
    session_->reused = true;
    // When the server will not keep the connection, closing makes the next request open a new one,
    // which resets reused.
    if (!response.keep_alive()) session_->close();
    return reply;
  }
  throw std::runtime_error("Request " + method + " " + path + " failed: " + failure);
}

struct WebSocketClient::Session {
  Link link;
  std::unique_ptr<websocket::stream<beast::tcp_stream>> plain;
  std::unique_ptr<websocket::stream<beast::ssl_stream<beast::tcp_stream>>> secure;
  beast::flat_buffer buffer;
  std::chrono::milliseconds receiveTimeout{5000};
  // Set by a timeout, a failed read or close(); afterwards receive() and close() return at once
  // without using the stream.
  bool ended = false;

  beast::tcp_stream& lowest() {
    return secure ? beast::get_lowest_layer(*secure) : beast::get_lowest_layer(*plain);
  }

  template <typename F>
  beast::error_code run(std::chrono::milliseconds limit, bool* timedOut, F&& start) {
    return runTimed(link.io, lowest(), limit, timedOut, [&](auto done) {
      if (secure) {
        start(*secure, done);
      } else {
        start(*plain, done);
      }
    });
  }
};

WebSocketClient::WebSocketClient(WebEndpoint endpoint, const std::string& path,
                                 const http::HeaderMap& cookies,
                                 std::chrono::milliseconds receiveTimeout)
    : session_(std::make_unique<Session>()) {
  session_->receiveTimeout = receiveTimeout;
  if (endpoint.secure) {
    session_->secure = std::make_unique<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>(
        session_->link.io, session_->link.tlsFor(endpoint));
    session_->link.connect(beast::get_lowest_layer(*session_->secure), endpoint.port);
    session_->link.handshake(session_->secure->next_layer());
  } else {
    session_->plain = std::make_unique<websocket::stream<beast::tcp_stream>>(session_->link.io);
    session_->link.connect(beast::get_lowest_layer(*session_->plain), endpoint.port);
  }
  std::string cookieHeader;
  for (const auto& [name, value] : cookies) {
    // Cookies a=1 and b=2 become "a=1; b=2" in one field; without cookies no field is sent.
    if (!cookieHeader.empty()) cookieHeader += "; ";
    cookieHeader += name + "=" + value;
  }
  websocket::response_type response;
  const std::string host = std::string(kHost) + ":" + std::to_string(endpoint.port);
  const beast::error_code error =
      session_->run(kRequestTimeout, nullptr, [&](auto& stream, auto done) {
        // The decorator edits the upgrade request before it goes out. The stream keeps it beyond
        // this constructor, hence the copy of cookieHeader.
        stream.set_option(
            websocket::stream_base::decorator([cookieHeader](websocket::request_type& request) {
              if (!cookieHeader.empty()) request.set(bhttp::field::cookie, cookieHeader);
            }));
        stream.read_message_max(16u << 20);
        stream.async_handshake(response, host, path, done);
      });
  if (error) {
    throw std::runtime_error("Upgrade refused with status " +
                             std::to_string(response.result_int()) + ": " + error.message());
  }
}

WebSocketClient::~WebSocketClient() = default;

void WebSocketClient::sendText(const std::string& payload) {
  const beast::error_code error =
      session_->run(kRequestTimeout, nullptr, [&](auto& stream, auto done) {
        stream.text(true);
        stream.async_write(net::buffer(payload), done);
      });
  if (error) throw std::runtime_error("Sending a websocket frame failed: " + error.message());
}

WebSocketClient::Received WebSocketClient::receive() {
  if (session_->ended) return {true, 0, {}};
  // async_read appends, so without this each message would come with the earlier ones in front.
  session_->buffer.clear();
  bool timedOut = false;
  const beast::error_code error =
      session_->run(session_->receiveTimeout, &timedOut,
                    [&](auto& stream, auto done) { stream.async_read(session_->buffer, done); });
  // Tested before error, because a timeout also aborts the read with an error. The connection is
  // closed by then, so the client has ended.
  if (timedOut) {
    session_->ended = true;
    throw std::runtime_error("No websocket frame within the receive timeout.");
  }
  if (error) {
    // A close frame counts even when answering it fails because the server
    // has closed the connection since.
    session_->ended = true;
    // A close frame with 1001 and "bye" gives {true, 1001, "bye"}; when none came, the code is 0
    // and the reason empty.
    const websocket::close_reason reason =
        session_->secure ? session_->secure->reason() : session_->plain->reason();
    return {true, static_cast<int>(reason.code),
            std::string(reason.reason.data(), reason.reason.size())};
  }
  return {false, 0, beast::buffers_to_string(session_->buffer.data())};
}

void WebSocketClient::close() {
  if (session_->ended) return;
  // Set first, so that even a failed close is final. The outcome is dropped, and 2 seconds bound
  // the wait.
  session_->ended = true;
  session_->run(std::chrono::milliseconds(2000), nullptr, [&](auto& stream, auto done) {
    stream.async_close(websocket::close_code::normal, done);
  });
}

struct RawConnection::Session {
  enum class Read { kData, kClosed, kTimedOut };

  // Appends what comes before the deadline to the text.
  Read readSome(std::string& into, std::chrono::steady_clock::time_point deadline) {
    // The cast drops fractions: with 0.9 ms left the count is 0 and no read starts. The stream
    // then stays open, whereas a read cut off by the limit closes it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Read::kTimedOut;
    char chunk[4096];
    bool timedOut = false;
    std::size_t n = 0;
    const beast::error_code error = runTimed(link.io, stream, left, &timedOut, [&](auto done) {
      stream.async_read_some(net::buffer(chunk),
                             [&n, done](beast::error_code e, std::size_t got) mutable {
                               n = got;
                               done(e);
                             });
    });
    // Appended before the outcome is judged, so bytes that arrive just at the deadline are kept; n
    // is 0 when nothing came.
    into.append(chunk, n);
    if (timedOut) return Read::kTimedOut;
    return error ? Read::kClosed : Read::kData;
  }

  Link link;
  beast::tcp_stream stream{link.io};
  std::string pending;  // what came after a marker
};

RawConnection::RawConnection(std::uint16_t port) : session_(std::make_unique<Session>()) {
  session_->link.connect(session_->stream, port);
}

RawConnection::~RawConnection() = default;

void RawConnection::send(const std::string& bytes) {
  const beast::error_code error =
      runTimed(session_->link.io, session_->stream, kRequestTimeout, nullptr,
               [&](auto done) { net::async_write(session_->stream, net::buffer(bytes), done); });
  if (error) throw std::runtime_error("Sending failed: " + error.message());
}

std::size_t RawConnection::sendWithin(const std::string& bytes, std::chrono::milliseconds wait) {
  // Bypasses runTimed because running out of time must not close the connection here: the pending
  // write is cancelled and the socket stays open.
  tcp::socket& socket = session_->stream.socket();
  net::steady_timer timer(session_->link.io);
  std::size_t sent = 0;
  bool done = false;
  beast::error_code result;
  timer.expires_after(wait);
  timer.async_wait([&](beast::error_code error) {
    beast::error_code ignored;
    if (!error && !done) socket.cancel(ignored);
  });
  net::async_write(socket, net::buffer(bytes), [&](beast::error_code error, std::size_t n) {
    sent = n;
    result = error;
    done = true;
    timer.cancel();
  });
  session_->link.io.restart();
  session_->link.io.run();
  // operation_aborted comes from the timer's cancel and is no failure: with 300000 of 1000000
  // bytes written by then, 300000 is returned. Other errors throw.
  if (result && result != net::error::operation_aborted) {
    throw std::runtime_error("Sending failed: " + result.message());
  }
  return sent;
}

void RawConnection::shutdownSend() {
  beast::error_code ignored;
  session_->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

RawConnection::Answer RawConnection::readUntilClosed(std::chrono::milliseconds wait) {
  Answer answer;
  // Bytes that readUntil got past its marker come first; exchange empties pending, so they are
  // handed out once.
  answer.bytes = std::exchange(session_->pending, {});
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    switch (session_->readSome(answer.bytes, deadline)) {
      case Session::Read::kData:
        break;
      case Session::Read::kClosed:
        answer.closed = true;
        return answer;
      case Session::Read::kTimedOut:
        return answer;
    }
  }
}

std::string RawConnection::readUntil(const std::string& marker, std::chrono::milliseconds wait) {
  std::string got = std::exchange(session_->pending, {});
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // The whole text is searched after each read, so a marker split between two chunks is found.
    const std::size_t at = got.find(marker);
    if (at != std::string::npos) {
      // For "ab;cd" and marker ";", at is 2: pending gets "cd" and "ab;" is returned. The tail is
      // copied before resize cuts it off.
      session_->pending = got.substr(at + marker.size());
      got.resize(at + marker.size());
      return got;
    }
    // The text may come back without the marker after a timeout or a closed connection, so callers
    // must check.
    if (session_->readSome(got, deadline) != Session::Read::kData) return got;
  }
}

}  // namespace connector::stand_in
