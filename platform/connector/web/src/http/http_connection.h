#pragma once

// One HTTP connection of the web server, plain or TLS, from its first byte
// to its end or to its upgrade. Every member is used on the connection's
// I/O thread only; other threads reach it through post(), behind the gate.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "connector/http/http_response.h"
#include "connector/http/web_socket.h"
#include "request_body.h"
#include "request_head.h"
#include "serve.h"
#include "stream_queue.h"
#include "streams.h"
#include "web_server_impl.h"

namespace connector::http::detail {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

// What a provider's reply future brought.
struct ReplyOutcome {
  std::unique_ptr<Message> reply;
  std::exception_ptr error;
};

// How long a closing connection reads and drops what the client still
// sends, so that closing does not reset the connection before the client
// has read the last reply.
constexpr std::chrono::milliseconds kLinger{1000};
constexpr std::size_t kBodyChunkBytes = 16 * 1024;

inline bool isFramingHeader(const std::string& name) {
  return beast::iequals(name, "content-length") || beast::iequals(name, "transfer-encoding") ||
         beast::iequals(name, "connection");
}

template <typename Stream>
class HttpConnection : public ConnectionBase,
                       public BodySource,
                       public std::enable_shared_from_this<HttpConnection<Stream>> {
 public:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  HttpConnection(WebServer::Impl& server, Stream&& stream)
      : server_(server), stream_(std::move(stream)), bodyTimer_(stream_.get_executor()) {}

  ~HttpConnection() override {
    if (body_) body_->finish(over());
  }

  auto executor() { return stream_.get_executor(); }

  // On the connection's I/O thread.
  void run() {
    if constexpr (kTls) {
      lowest().expires_after(server_.settings_.handshakeTimeout);
      stream_.async_handshake(boost::asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code error) {
                                if (error) return self->finish();
                                self->readHead();
                              });
    } else {
      readHead();
    }
  }

  void goAway() override {
    post([](HttpConnection& self) { self.finish(); });
  }
  void bodyDemanded() override {
    post([](HttpConnection& self) { self.readBody(); });
  }
  void bodyCancelled() override {
    post([](HttpConnection& self) {
      // What the subscriber left is read and dropped once the reply is out.
      if (self.body_) self.body_->finish(nullptr);
    });
  }

  // From a worker or a provider's thread, behind the gate.
  void replied(std::shared_ptr<ReplyOutcome> outcome) {
    post([outcome](HttpConnection& self) { self.onReply(*outcome); });
  }

 private:
  enum class BodyEnd { kNone, kComplete, kTooLarge, kTimedOut, kShort, kBroken };

  TcpStream& lowest() { return beast::get_lowest_layer(stream_); }

  template <typename F>
  void post(F f) {
    boost::asio::post(stream_.get_executor(),
                      [self = this->shared_from_this(), f = std::move(f)] { f(*self); });
  }

  static std::exception_ptr over() {
    return std::make_exception_ptr(std::runtime_error("The request is over."));
  }

  void readHead() {
    if (done_) return;
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.settings_.maxHeaderBytes));
    parser_->body_limit(server_.settings_.maxBodyBytes);
    body_.reset();
    bodyEnd_ = BodyEnd::kNone;
    draining_ = false;
    if (!first_ && buffer_.size() == 0) {
      // Between requests the keep-alive limit applies; the head's own limit
      // starts with its first byte.
      lowest().expires_after(server_.settings_.keepAliveTimeout);
      stream_.async_read_some(buffer_.prepare(4096), [self = this->shared_from_this()](
                                                         beast::error_code error, std::size_t n) {
        self->buffer_.commit(n);
        if (error) return self->finish();
        self->readHeadBytes();
      });
      return;
    }
    first_ = false;
    readHeadBytes();
  }

  void readHeadBytes() {
    lowest().expires_after(server_.settings_.headTimeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = this->shared_from_this()](
                                 beast::error_code error, std::size_t) { self->onHead(error); });
  }

  void onHead(beast::error_code error) {
    if (done_) return;
    if (error) {
      if (error == bhttp::error::body_limit) return refuse(413, "Request body too large.");
      if (error == bhttp::error::end_of_stream || error == beast::error::timeout ||
          error == boost::asio::error::eof || error == boost::asio::error::operation_aborted ||
          error == boost::asio::error::connection_reset || buffer_.size() == 0) {
        return finish();
      }
      return refuse(400, "Bad request.");
    }
    const auto& head = parser_->get();
    version_ = head.version() == 10 ? 10 : 11;
    keepAlive_ = head.keep_alive();
    if (const auto refusal = refusalOf(head)) return refuse(refusal->status, refusal->text);
    if (server_.stopping_) return refuse(503, "Server is stopping.");
    upgrade_ = asksForWebSocket(head);
    std::unique_ptr<HttpRequest> request = convertHead(head);
    if (!parser_->is_done()) {
      body_ = std::make_shared<RequestBody>(server_.gate_, this->weak_from_this());
      request->body = body_;
      if (takeBufferedBody()) {
        dispatch(std::move(request));
        return;
      }
      bodyDeadline_ = std::chrono::steady_clock::now() + server_.settings_.bodyTimeout;
      const auto expect = head.find(bhttp::field::expect);
      if (expect != head.end() && beast::iequals(expect->value(), "100-continue") &&
          version_ == 11) {
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        lowest().expires_after(server_.settings_.headTimeout);
        auto held = std::make_shared<std::unique_ptr<HttpRequest>>(std::move(request));
        boost::asio::async_write(
            stream_, boost::asio::buffer(kContinue),
            [self = this->shared_from_this(), held](beast::error_code error, std::size_t) {
              if (error) return self->finish();
              self->dispatch(std::move(*held));
            });
        return;
      }
    }
    dispatch(std::move(request));
  }

  // A small body that came whole with its head is taken at once, so that
  // its subscriber gets it on its own thread without a turn on this one.
  bool takeBufferedBody() {
    const auto length = parser_->content_length();
    if (!length || *length > kBodyChunkBytes || buffer_.size() < *length) return false;
    common::DataBuffer whole;
    whole.reserve(static_cast<std::size_t>(*length));
    auto& body = parser_->get().body();
    body.data = whole.data;
    body.size = static_cast<std::size_t>(*length);
    beast::error_code error;
    const std::size_t used = parser_->put(buffer_.data(), error);
    buffer_.consume(used);
    if (error == bhttp::error::need_buffer) error = {};
    if (error || !parser_->is_done()) {
      endBody(BodyEnd::kBroken, "Request body broken: " + error.message());
      return true;
    }
    whole.size = static_cast<std::size_t>(*length);
    bodyEnd_ = BodyEnd::kComplete;
    body_->preload(std::move(whole));
    return true;
  }

  void dispatch(std::unique_ptr<HttpRequest> request) {
    std::optional<Address> route = server_.router_ ? server_.router_->findRoute(request->path)
                                                   : Address("connector/http/router");
    if (!route) {
      writeText(404, "Not found.");
      return;
    }
    waiting_ = true;
    server_.workers_.post([connector = server_.connector_, gate = server_.gate_,
                           connection = this->weak_from_this(), request = std::move(request),
                           route = std::move(*route)]() mutable {
      connector
          ->handle(std::unique_ptr<Message>(std::move(request)), std::move(route),
                   connector->newContext())
          .then([gate, connection](Future<std::unique_ptr<Message>>& reply) {
            auto outcome = std::make_shared<ReplyOutcome>();
            try {
              outcome->reply = reply.get();
            } catch (...) {
              outcome->error = std::current_exception();
            }
            gate->run([&] {
              if (auto c = connection.lock()) c->replied(outcome);
            });
            return true;
          });
    });
  }

  // Reads the next piece of the body when its subscriber wants one, or when
  // the rest is being dropped.
  void readBody() {
    if (done_ || reading_ || !body_ || parser_->is_done()) return;
    if (!draining_ && !body_->wanted()) return;
    reading_ = true;
    chunk_ = common::DataBuffer();
    chunk_.reserve(kBodyChunkBytes);
    auto& body = parser_->get().body();
    body.data = chunk_.data;
    body.size = kBodyChunkBytes;
    // Past the deadline the read is cancelled, not the connection closed,
    // so that the client can still be told.
    lowest().expires_never();
    bodyTimer_.expires_at(bodyDeadline_);
    bodyTimer_.async_wait([self = this->shared_from_this()](beast::error_code error) {
      if (error || !self->reading_) return;
      self->timedOut_ = true;
      beast::error_code ignored;
      self->lowest().socket().cancel(ignored);
    });
    bhttp::async_read_some(stream_, buffer_, *parser_,
                           [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             self->onBody(error);
                           });
  }

  void onBody(beast::error_code error) {
    reading_ = false;
    bodyTimer_.cancel();
    if (done_) return;
    if (error == bhttp::error::need_buffer) error = {};
    if (timedOut_) error = beast::error::timeout;
    chunk_.size = kBodyChunkBytes - parser_->get().body().size;
    if (error) {
      if (error == bhttp::error::body_limit) {
        endBody(BodyEnd::kTooLarge, "Request body too large.");
      } else if (error == beast::error::timeout) {
        endBody(BodyEnd::kTimedOut, "Request body timed out.");
      } else if (error == bhttp::error::partial_message || error == boost::asio::error::eof) {
        endBody(BodyEnd::kShort, "Request body incomplete.");
      } else {
        endBody(BodyEnd::kBroken, "Request body broken: " + error.message());
      }
      if (draining_ || !waiting_) finish();
      return;
    }
    if (chunk_.size > 0 && !draining_) body_->deliver(std::move(chunk_));
    if (parser_->is_done()) {
      bodyEnd_ = BodyEnd::kComplete;
      body_->finish(nullptr);
      if (draining_) afterReply();
      return;
    }
    readBody();
  }

  void endBody(BodyEnd end, const std::string& why) {
    bodyEnd_ = end;
    body_->finish(std::make_exception_ptr(std::runtime_error(why)));
  }

  void onReply(ReplyOutcome& outcome) {
    waiting_ = false;
    if (done_) return;
    switch (bodyEnd_) {
      case BodyEnd::kTooLarge:
        return refuse(413, "Request body too large.");
      case BodyEnd::kTimedOut:
        return refuse(408, "Request body timed out.");
      case BodyEnd::kShort:
        return refuse(400, "Request body incomplete.");
      case BodyEnd::kBroken:
        return refuse(400, "Bad request.");
      default:
        break;
    }
    auto* reply = dynamic_cast<HttpResponse*>(outcome.reply.get());
    if (outcome.error || !reply) return refuse(500, "Internal server error.");
    if (auto* socket = dynamic_cast<WebSocket*>(reply)) {
      if (!upgrade_ || !parser_->is_done()) return refuse(500, "Internal server error.");
      outcome.reply.release();
      return upgrade(std::shared_ptr<WebSocket>(socket));
    }
    writeReply(*reply);
  }

  void upgrade(std::shared_ptr<WebSocket> reply) {
    serveWebSocket(server_, std::move(stream_), std::move(reply), parser_->release());
    done_ = true;
    server_.remove(this);
  }

  template <typename Body>
  void prepareHead(bhttp::response<Body>& response, unsigned status) {
    response.version(version_);
    response.result(status);
    response.keep_alive(keepAlive_);
  }

  void writeReply(HttpResponse& reply) {
    auto head = std::make_shared<bhttp::response<bhttp::string_body>>();
    prepareHead(*head, reply.status);
    for (const auto& [name, value] : reply.headers) {
      if (!isFramingHeader(name)) head->insert(name, value);
    }
    if (!reply.body) return writeWhole(head);
    replyBody_ = std::make_shared<StreamQueue<common::DataBuffer>>(
        [gate = server_.gate_, connection = this->weak_from_this()] {
          gate->run([&] {
            if (auto c = connection.lock()) {
              c->post([](HttpConnection& self) { self.pumpReply(); });
            }
          });
        });
    replyHead_ = head;
    // Every way on from here takes from the queue (at once, or once the
    // head is out): a one-shot body published inside subscribe needs no
    // wake of this thread.
    replyBody_->takeAfterSubscribing();
    reply.body->subscribe(replyBody_);
    // A body that is whole already (the usual one-shot reply) goes out with
    // its length, as does every body to a 1.0 client; any other is sent in
    // chunks as it comes.
    if (replyBody_->ended() || version_ == 10) {
      whole_ = true;
      pumpReply();
      return;
    }
    head->chunked(true);
    auto serializer = std::make_shared<bhttp::response_serializer<bhttp::string_body>>(*head);
    lowest().expires_never();
    writing_ = true;
    bhttp::async_write_header(
        stream_, *serializer,
        [self = this->shared_from_this(), serializer, head](beast::error_code error, std::size_t) {
          self->writing_ = false;
          if (error) return self->finish();
          self->pumpReply();
        });
  }

  // Takes what the reply body has published: into the whole body, or out
  // as the next chunk.
  void pumpReply() {
    if (done_ || writing_ || !replyBody_) return;
    common::DataBuffer item;
    for (;;) {
      switch (replyBody_->take(item)) {
        case StreamQueue<common::DataBuffer>::Next::kItem:
          if (whole_) {
            replyHead_->body().append(reinterpret_cast<const char*>(item.data), item.size);
            continue;
          }
          writeChunk(std::move(item));
          return;
        case StreamQueue<common::DataBuffer>::Next::kEnd:
          if (replyBody_->error()) {
            // A whole body can still be refused; a chunked one has its
            // status out already, and only a cut connection tells the
            // client that it is broken.
            if (whole_) return refuse(500, "Internal server error.");
            return finish();
          }
          replyBody_.reset();
          if (whole_) return writeWhole(std::move(replyHead_));
          return writeLastChunk();
        case StreamQueue<common::DataBuffer>::Next::kEmpty:
          return;
      }
    }
  }

  void writeChunk(common::DataBuffer&& item) {
    auto held = std::make_shared<common::DataBuffer>(std::move(item));
    writing_ = true;
    boost::asio::async_write(
        stream_, bhttp::make_chunk(boost::asio::buffer(held->data, held->size)),
        [self = this->shared_from_this(), held](beast::error_code error, std::size_t) {
          self->writing_ = false;
          if (error) return self->finish();
          self->pumpReply();
        });
  }

  void writeLastChunk() {
    writing_ = true;
    boost::asio::async_write(
        stream_, bhttp::make_chunk_last(),
        [self = this->shared_from_this()](beast::error_code error, std::size_t) {
          self->writing_ = false;
          if (error) return self->finish();
          self->afterReply();
        });
  }

  void writeText(unsigned status, const std::string& text) {
    auto response = std::make_shared<bhttp::response<bhttp::string_body>>();
    prepareHead(*response, status);
    response->set(bhttp::field::content_type, "text/plain");
    response->body() = text;
    writeWhole(std::move(response));
  }

  void writeWhole(std::shared_ptr<bhttp::response<bhttp::string_body>> response) {
    response->prepare_payload();
    // A reply the client does not read in time ends the connection.
    lowest().expires_after(server_.settings_.bodyTimeout);
    writing_ = true;
    bhttp::async_write(
        stream_, *response,
        [self = this->shared_from_this(), response](beast::error_code error, std::size_t) {
          self->writing_ = false;
          if (error) return self->finish();
          self->afterReply();
        });
  }

  void afterReply() {
    replyHead_.reset();
    whole_ = false;
    if (!keepAlive_) return closeGracefully();
    if (body_ && !parser_->is_done()) {
      // The rest of a body nobody read, dropped so that the connection can
      // take its next request.
      if (!draining_) {
        draining_ = true;
        body_->finish(over());
        readBody();
      }
      return;
    }
    readHead();
  }

  // Answers with the text and closes the connection: what follows on it can
  // no longer be told apart from the request.
  void refuse(unsigned status, const std::string& text) {
    keepAlive_ = false;
    if (body_) body_->finish(over());
    if (replyBody_) replyBody_->cancel();
    replyBody_.reset();
    if (writing_) return finish();
    writeText(status, text);
  }

  void closeGracefully() {
    if (done_) return;
    lowest().expires_after(kLinger);
    if constexpr (kTls) {
      stream_.async_shutdown(
          [self = this->shared_from_this()](beast::error_code) { self->finish(); });
    } else {
      beast::error_code ignored;
      lowest().socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
      drop();
    }
  }

  void drop() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(4096), [self = this->shared_from_this()](
                                                       beast::error_code error, std::size_t) {
      if (error) return self->finish();
      self->drop();
    });
  }

  // Ends the connection.
  void finish() {
    if (done_) return;
    done_ = true;
    lowest().close();
    bodyTimer_.cancel();
    if (body_) body_->finish(over());
    if (replyBody_) replyBody_->cancel();
    server_.remove(this);
  }

  WebServer::Impl& server_;
  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::buffer_body>> parser_;
  std::shared_ptr<RequestBody> body_;
  common::DataBuffer chunk_;
  std::chrono::steady_clock::time_point bodyDeadline_;
  boost::asio::steady_timer bodyTimer_;
  bool timedOut_ = false;
  BodyEnd bodyEnd_ = BodyEnd::kNone;
  std::shared_ptr<StreamQueue<common::DataBuffer>> replyBody_;
  std::shared_ptr<bhttp::response<bhttp::string_body>> replyHead_;
  unsigned version_ = 11;
  bool keepAlive_ = true;
  bool upgrade_ = false;
  bool first_ = true;
  bool reading_ = false;   // a body read is on its way
  bool writing_ = false;   // a write is on its way
  bool waiting_ = false;   // the request is with a provider
  bool draining_ = false;  // the rest of the body is being dropped
  bool whole_ = false;     // the reply body is gathered before it goes
  bool done_ = false;
};

}  // namespace connector::http::detail
