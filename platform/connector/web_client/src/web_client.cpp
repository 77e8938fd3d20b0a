#include "connector/stand_in/web_client.h"

#include <stdexcept>
#include <utility>

#include <boost/beast/http.hpp>

#include "client_link.h"

namespace connector::stand_in {

using namespace detail;
namespace bhttp = beast::http;

struct WebClient::Session {
  explicit Session(WebEndpoint endpoint) : endpoint(std::move(endpoint)) {}

  WebEndpoint endpoint;
  Link link;
  std::unique_ptr<TcpStream> plain;
  std::unique_ptr<TlsStream> secure;
  beast::flat_buffer buffer;
  bool reused = false;

  TcpStream& lowest() { return secure ? beast::get_lowest_layer(*secure) : *plain; }

  void open() {
    buffer.clear();
    reused = false;
    if (endpoint.secure) {
      plain.reset();
      secure = std::make_unique<TlsStream>(link.io, link.tlsFor(endpoint));
      link.connect(beast::get_lowest_layer(*secure), endpoint.port);
      link.handshake(*secure);
    } else {
      plain = std::make_unique<TcpStream>(link.io);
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
    parser.body_limit(std::uint64_t{1} << 32);
    if (!error) {
      error = session_->run([&](auto& stream, auto done) {
        bhttp::async_read(stream, session_->buffer, parser, done);
      });
    }
    if (error) {
      session_->close();
      failure = error.message();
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
    if (!response.keep_alive()) session_->close();
    return reply;
  }
  throw std::runtime_error("Request " + method + " " + path + " failed: " + failure);
}

}  // namespace connector::stand_in
