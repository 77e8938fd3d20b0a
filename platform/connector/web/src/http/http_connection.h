#pragma once

// One HTTP connection of the web server, plain or TLS, from its first byte
// to its end or to its upgrade. Every member is used on the connection's
// I/O thread only; other threads reach it through post(), behind the gate.
//
// A connection has at most one read and one write on its way: startRead and
// startWrite are the only members that start them on the stream (the TLS
// handshakes aside, which run while neither side has anything on its way),
// and the state of each side says what its operation is for. Requests are
// parsed from the read buffer as it fills; replies are framed here and
// written as buffers.

#include <algorithm>
#include <array>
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
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "connector/http/http_response.h"
#include "connector/http/web_socket.h"
#include "fault_log.h"
#include "reply_text.h"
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
// What one read asks of the socket.
constexpr std::size_t kReadBytes = 4096;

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

  // The read buffer holds no more than a head may take, so that the framing
  // of a chunked body (its size lines, extensions and trailers) is bounded
  // as the head is.
  HttpConnection(WebServer::Impl& server, Stream&& stream)
      : server_(server),
        stream_(std::move(stream)),
        buffer_(std::max(server.settings_.maxHeaderBytes, kReadBytes)),
        timer_(stream_.get_executor()) {}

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
  void bodyDemanded(std::weak_ptr<RequestBody> body) override {
    post([body](HttpConnection& self) {
      if (self.isCurrent(body)) self.readForSubscriber();
    });
  }
  void bodyCancelled(std::weak_ptr<RequestBody> body) override {
    post([body](HttpConnection& self) {
      // What the subscriber left is read and dropped once the reply is out.
      if (self.isCurrent(body)) self.body_->finish(nullptr);
    });
  }
  void bodyFaulted(std::weak_ptr<RequestBody> body, std::exception_ptr fault) override {
    post([body, fault](HttpConnection& self) {
      if (self.isCurrent(body)) return self.providerFault(fault);
      logProviderFault(fault);
    });
  }

  // From a worker or a provider's thread, behind the gate.
  void replied(std::shared_ptr<ReplyOutcome> outcome) {
    post([outcome](HttpConnection& self) { self.onReply(*outcome); });
  }

 private:
  // The read side. In every state but kIdle and kShut one read is on its way,
  // and the state says what it is for:
  //   kNextHead   the first byte of the next request, on a kept-alive connection
  //   kHead       the rest of a head
  //   kBuffering  a body read whole before its request reaches a worker
  //   kBody       the next piece of a body for its subscriber
  //   kDraining   the rest of a body nobody reads, dropped
  //   kLinger     what comes while the connection closes, dropped (TLS: its
  //               closing handshake)
  //
  //   kIdle --startRead--> kNextHead | kHead | kBuffering | kBody | kDraining | kLinger
  //   each of them --its completion--> kIdle
  //   kBody --the reply is out--> kDraining          (what the read brings is dropped)
  //   kBuffering | kBody | kDraining --closing--> kLinger
  //   any --finish or upgrade--> kShut
  enum class ReadSide { kIdle, kNextHead, kHead, kBuffering, kBody, kDraining, kLinger, kShut };

  // The write side. kContinue, kChunk and kLast have one write on their way.
  //   kIdle       no reply yet: the request is read, or with its provider
  //   kContinue   "100 Continue"
  //   kGathering  a reply body taken whole before it goes (it had ended at
  //               once, or the client speaks HTTP/1.0)
  //   kChunk      a streamed reply's head, or one of its chunks
  //   kStreaming  a streamed reply that waits for its next chunk
  //   kLast       a whole reply, or the last chunk of a streamed one
  //   kAnswered   the reply is out; the next request comes after the rest of
  //               this one's body
  //   kClosing    the last reply is out and the connection closes
  //
  //   kIdle --> kContinue --> kIdle
  //   kIdle --> kGathering --> kLast
  //   kIdle --> kChunk --> kStreaming --> kChunk ... --> kLast
  //   kIdle | kGathering --> kLast --> kAnswered --> kIdle (the next head)
  //                                             \--> kClosing
  //   any --finish or upgrade--> kShut
  enum class WriteSide {
    kIdle,
    kContinue,
    kGathering,
    kChunk,
    kStreaming,
    kLast,
    kAnswered,
    kClosing,
    kShut
  };

  enum class BodyEnd { kNone, kComplete, kTooLarge, kTimedOut, kShort, kBroken };

  using ReplyQueue = StreamQueue<common::DataBuffer>;

  // The one completion handler of each kind, so that the stream's
  // operations are instantiated once for each.
  struct ReadHandler {
    std::shared_ptr<HttpConnection> self;
    void operator()(beast::error_code error, std::size_t n) const { self->onRead(error, n); }
  };
  struct WriteHandler {
    std::shared_ptr<HttpConnection> self;
    void operator()(beast::error_code error, std::size_t n) const { self->onWritten(error, n); }
  };
  struct TimerHandler {
    std::shared_ptr<HttpConnection> self;
    void operator()(beast::error_code error) const { self->onTimer(error); }
  };

  TcpStream& lowest() { return beast::get_lowest_layer(stream_); }

  template <typename F>
  void post(F f) {
    boost::asio::post(stream_.get_executor(),
                      [self = this->shared_from_this(), f = std::move(f)] { f(*self); });
  }

  static std::exception_ptr over() {
    return std::make_exception_ptr(std::runtime_error("The request is over."));
  }

  bool open() const { return write_ != WriteSide::kShut; }

  bool isCurrent(const std::weak_ptr<RequestBody>& body) const {
    const std::shared_ptr<RequestBody> which = body.lock();
    return open() && which && which == body_;
  }

  // The one read: into the buffer, with the deadline of what it is for.
  void startRead(ReadSide what) {
    const std::size_t room = std::min(kReadBytes, buffer_.max_size() - buffer_.size());
    if (room == 0) {
      // A head, or the framing of a chunked body, longer than a head may be.
      if (what == ReadSide::kHead) return refuse(400, "Bad request.");
      return bodyFailed(what, bhttp::error::buffer_overflow);
    }
    read_ = what;
    switch (what) {
      case ReadSide::kNextHead:
        lowest().expires_after(server_.settings_.keepAliveTimeout);
        break;
      case ReadSide::kHead:
        lowest().expires_at(headDeadline_);
        break;
      default:
        // Bodies have their own deadline, which leaves the connection open
        // so that the client can still be told; the linger has the timer.
        lowest().expires_never();
        break;
    }
    stream_.async_read_some(buffer_.prepare(room), ReadHandler{this->shared_from_this()});
  }

  void onRead(beast::error_code error, std::size_t n) {
    if (read_ == ReadSide::kShut) return;
    buffer_.commit(n);
    const ReadSide was = std::exchange(read_, ReadSide::kIdle);
    switch (was) {
      case ReadSide::kNextHead:
        if (error) return finish();
        return readHead();
      case ReadSide::kHead:
        if (error == boost::asio::error::eof && buffer_.size() > 0)
          return refuse(400, "Bad request.");
        if (error) return finish();
        return parseHead();
      case ReadSide::kBuffering:
      case ReadSide::kBody:
      case ReadSide::kDraining:
        // A body that ended meanwhile (its deadline passed) takes no more.
        if (bodyEnd_ != BodyEnd::kNone) return;
        if (error) return bodyFailed(was, error);
        if (was == ReadSide::kBuffering) return bufferBody();
        if (was == ReadSide::kBody) return readForSubscriber();
        return drainBody();
      case ReadSide::kLinger:
        if (error) return finish();
        return linger();
      case ReadSide::kIdle:
      case ReadSide::kShut:
        return;
    }
  }

  // The one write: the buffers in out_, a part at a time, each part with the
  // write deadline, so that a peer that takes nothing for that long is
  // closed while a slow one that keeps taking is not.
  void startWrite(WriteSide what) {
    write_ = what;
    lowest().expires_after(server_.settings_.writeTimeout);
    stream_.async_write_some(out_, WriteHandler{this->shared_from_this()});
  }

  void onWritten(beast::error_code error, std::size_t n) {
    if (write_ == WriteSide::kShut) return;
    if (error) return finish();
    for (auto& part : out_) {
      const std::size_t taken = std::min(n, part.size());
      part += taken;
      n -= taken;
    }
    if (boost::asio::buffer_size(out_) > 0) return startWrite(write_);
    switch (write_) {
      case WriteSide::kContinue:
        write_ = WriteSide::kIdle;
        return takeBody();
      case WriteSide::kChunk:
        write_ = WriteSide::kStreaming;
        return pumpReply();
      case WriteSide::kLast:
        write_ = WriteSide::kAnswered;
        return afterReply();
      default:
        return;
    }
  }

  // The body deadline while a body is read, the linger while closing.
  void armTimer(std::chrono::steady_clock::duration after) {
    timer_.expires_after(after);
    timer_.async_wait(TimerHandler{this->shared_from_this()});
  }

  void onTimer(beast::error_code error) {
    // A wait that ended as the timer was set again is not the one running.
    if (error || !open() || timer_.expiry() > std::chrono::steady_clock::now()) return;
    if (write_ == WriteSide::kClosing) return finish();
    bodyOverdue();
  }

  // A new request: the first of the connection, or one that came right
  // after the last. Its head must be whole within headTimeout from now.
  void readHead() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.settings_.maxHeaderBytes));
    parser_->body_limit(server_.settings_.maxBodyBytes);
    body_.reset();
    bodyEnd_ = BodyEnd::kNone;
    buffered_ = 0;
    headRequest_ = false;
    write_ = WriteSide::kIdle;
    headDeadline_ = std::chrono::steady_clock::now() + server_.settings_.headTimeout;
    parseHead();
  }

  // Between requests the keep-alive limit applies; the head's own limit
  // starts with its first byte.
  void awaitNextRequest() {
    // A late word from this body is no longer about the connection.
    body_.reset();
    if (buffer_.size() > 0) return readHead();
    write_ = WriteSide::kIdle;
    startRead(ReadSide::kNextHead);
  }

  void parseHead() {
    if (buffer_.size() > 0) {
      beast::error_code error;
      buffer_.consume(parser_->put(buffer_.data(), error));
      if (!error) return onHead();
      if (error == bhttp::error::body_limit) return refuse(413, "Request body too large.");
      if (error != bhttp::error::need_more) return refuse(400, "Bad request.");
    }
    startRead(ReadSide::kHead);
  }

  void onHead() {
    const auto& head = parser_->get();
    version_ = head.version() == 10 ? 10 : 11;
    keepAlive_ = head.keep_alive();
    headRequest_ = head.method() == bhttp::verb::head;
    if (const auto refusal = refusalOf(head)) return refuse(refusal->status, refusal->text);
    if (server_.stopping_) return refuse(503, "Server is stopping.");
    upgrade_ = asksForWebSocket(head);
    std::unique_ptr<HttpRequest> request = convertHead(head);
    if (parser_->is_done()) return dispatch(std::move(request));
    body_ = std::make_shared<RequestBody>(server_.gate_, this->weak_from_this());
    request->body = body_;
    held_ = std::move(request);
    armTimer(server_.settings_.bodyTimeout);
    const auto expect = head.find(bhttp::field::expect);
    if (expect != head.end() && beast::iequals(expect->value(), "100-continue") && version_ == 11) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      out_ = {boost::asio::buffer(kContinue)};
      return startWrite(WriteSide::kContinue);
    }
    takeBody();
  }

  // A body of up to bodyBufferBytes is read whole before its request goes on,
  // so that a client that holds it back holds no worker; a larger one goes
  // on with its request and is read as its subscriber asks.
  void takeBody() {
    const auto length = parser_->content_length();
    const std::size_t most = server_.settings_.bodyBufferBytes;
    if (most == 0 || (length && *length > most)) return dispatch(std::move(held_));
    bufferBody();
  }

  // Parses what the buffer holds into the room left in the piece: need_more
  // when the buffer ran out, need_buffer when the room did, none when the
  // body is whole, or what was wrong with it.
  beast::error_code parseInto(common::DataBuffer& piece) {
    auto& body = parser_->get().body();
    while (!parser_->is_done() && buffer_.size() > 0) {
      body.data = piece.data + piece.size;
      body.size = piece.capacity - piece.size;
      beast::error_code error;
      buffer_.consume(parser_->put(buffer_.data(), error));
      piece.size = piece.capacity - body.size;
      if (error) return error;
    }
    return parser_->is_done() ? beast::error_code() : beast::error_code(bhttp::error::need_more);
  }

  // Room for what the buffer holds, up to the piece's most: it grows with
  // what came, so that a client that only announces a body holds no memory
  // for it.
  void growPiece(std::size_t most) {
    if (piece_.size < piece_.capacity) return;
    const std::size_t wanted =
        std::max({piece_.size + buffer_.size(), 2 * piece_.capacity, kBodyChunkBytes});
    piece_.reserve(std::min(most, wanted));
  }

  void bufferBody() {
    const auto length = parser_->content_length();
    const std::size_t most = length ? static_cast<std::size_t>(*length) : kBodyChunkBytes;
    for (;;) {
      growPiece(most);
      const beast::error_code error = parseInto(piece_);
      if (parser_->is_done()) {
        if (piece_.size > 0 && !handOn()) return;
        if (!completeBody()) return;
        return dispatch(std::move(held_));
      }
      if (error == bhttp::error::need_buffer) {
        if (piece_.capacity < most) continue;
        // A whole piece of a chunked body: past bodyBufferBytes the request
        // goes on and the rest is read as its subscriber asks.
        buffered_ += piece_.size;
        if (!handOn()) return;
        if (buffered_ >= server_.settings_.bodyBufferBytes) return dispatch(std::move(held_));
        continue;
      }
      if (error != bhttp::error::need_more) return bodyFailed(ReadSide::kBuffering, error);
      return startRead(ReadSide::kBuffering);
    }
  }

  // Reads the next pieces while the body's subscriber wants them.
  void readForSubscriber() {
    if (read_ != ReadSide::kIdle || held_ || !body_ || bodyEnd_ != BodyEnd::kNone ||
        write_ == WriteSide::kAnswered || write_ == WriteSide::kClosing) {
      return;
    }
    while (body_->wanted()) {
      growPiece(kBodyChunkBytes);
      const beast::error_code error = parseInto(piece_);
      if (piece_.size > 0 && !handOn()) return;
      if (parser_->is_done()) {
        completeBody();
        return;
      }
      if (error == bhttp::error::need_buffer) continue;
      if (error != bhttp::error::need_more) return bodyFailed(ReadSide::kBody, error);
      return startRead(ReadSide::kBody);
    }
  }

  void drainBody() {
    for (;;) {
      piece_.size = 0;
      growPiece(kBodyChunkBytes);
      const beast::error_code error = parseInto(piece_);
      piece_.size = 0;
      if (parser_->is_done()) {
        bodyEnd_ = BodyEnd::kComplete;
        timer_.cancel();
        return awaitNextRequest();
      }
      if (error == bhttp::error::need_buffer) continue;
      if (error != bhttp::error::need_more) return finish();
      return startRead(ReadSide::kDraining);
    }
  }

  // Whether the body's subscriber took the call; one that threw is a
  // provider's fault.
  bool survived(const std::exception_ptr& fault) {
    if (fault) providerFault(fault);
    return !fault;
  }

  // Hands the piece to the body; false when its subscriber threw.
  bool handOn() { return survived(body_->deliver(std::exchange(piece_, common::DataBuffer()))); }

  bool completeBody() {
    bodyEnd_ = BodyEnd::kComplete;
    timer_.cancel();
    return survived(body_->finish(nullptr));
  }

  // Ends the body with the failure; false when its subscriber threw.
  bool endBody(BodyEnd end, const std::string& why) {
    bodyEnd_ = end;
    return survived(body_->finish(std::make_exception_ptr(std::runtime_error(why))));
  }

  // Tells a subscriber still reading that the request is over; what it
  // throws now is only logged, as the connection ends or is refused anyway.
  void endBodyQuietly() {
    if (!body_) return;
    if (std::exception_ptr fault = body_->finish(over())) logProviderFault(fault);
  }

  void bodyFailed(ReadSide was, beast::error_code error) {
    bool told;
    if (error == bhttp::error::body_limit) {
      told = endBody(BodyEnd::kTooLarge, "Request body too large.");
    } else if (error == bhttp::error::partial_message || error == boost::asio::error::eof) {
      told = endBody(BodyEnd::kShort, "Request body incomplete.");
    } else {
      told = endBody(BodyEnd::kBroken, "Request body broken: " + error.message());
    }
    if (told) afterBodyFailed(was);
  }

  // Past the body deadline, whether or not anyone asks for the body.
  void bodyOverdue() {
    if (!body_ || bodyEnd_ != BodyEnd::kNone || parser_->is_done()) return;
    if (!endBody(BodyEnd::kTimedOut, "Request body timed out.")) return;
    afterBodyFailed(read_);
  }

  // A request that no provider has yet is refused at once; one with its
  // provider is refused when the provider answers (it is told through the
  // body); one whose reply is out ends the connection.
  void afterBodyFailed(ReadSide reading) {
    if (reading == ReadSide::kDraining || write_ == WriteSide::kAnswered) return finish();
    if (held_) return refuseForBody();
  }

  void refuseForBody() {
    switch (bodyEnd_) {
      case BodyEnd::kTooLarge:
        return refuse(413, "Request body too large.");
      case BodyEnd::kTimedOut:
        return refuse(408, "Request body timed out.");
      case BodyEnd::kShort:
        return refuse(400, "Request body incomplete.");
      default:
        return refuse(400, "Bad request.");
    }
  }

  void dispatch(std::unique_ptr<HttpRequest> request) {
    std::optional<Address> route;
    try {
      route = server_.router_ ? server_.router_->findRoute(request->path)
                              : Address("connector/http/router");
    } catch (...) {
      return providerFault(std::current_exception());
    }
    if (!route) return writeText(404, "Not found.");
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

  void onReply(ReplyOutcome& outcome) {
    // Refused or ended meanwhile.
    if (write_ != WriteSide::kIdle) return;
    if (bodyEnd_ != BodyEnd::kNone && bodyEnd_ != BodyEnd::kComplete) return refuseForBody();
    auto* reply = dynamic_cast<HttpResponse*>(outcome.reply.get());
    if (outcome.error || !reply) return refuse(500, "Internal server error.");
    if (auto* socket = dynamic_cast<WebSocket*>(reply)) {
      if (!upgrade_ || !parser_->is_done() || read_ != ReadSide::kIdle) {
        return refuse(500, "Internal server error.");
      }
      outcome.reply.release();
      return upgrade(std::shared_ptr<WebSocket>(socket));
    }
    writeReply(*reply);
  }

  void upgrade(std::shared_ptr<WebSocket> reply) {
    timer_.cancel();
    serveWebSocket(server_, std::move(stream_), std::move(reply), parser_->release());
    read_ = ReadSide::kShut;
    write_ = WriteSide::kShut;
    server_.remove(this);
  }

  template <typename Body>
  void prepareHead(bhttp::response<Body>& response, unsigned status) {
    response.version(version_);
    response.result(status);
    response.keep_alive(keepAlive_);
  }

  void writeReply(HttpResponse& reply) {
    try {
      reply_.emplace();
      prepareHead(*reply_, reply.status);
      for (const auto& [name, value] : reply.headers) {
        if (!isFramingHeader(name)) reply_->insert(name, value);
      }
    } catch (...) {
      return providerFault(std::current_exception());
    }
    if (!reply.body) return writeWhole();
    replyBody_ =
        std::make_shared<ReplyQueue>([gate = server_.gate_, connection = this->weak_from_this()] {
          gate->run([&] {
            if (auto c = connection.lock()) {
              c->post([](HttpConnection& self) { self.pumpReply(); });
            }
          });
        });
    // What the publisher hands on before the first take wakes nobody: that
    // take finds it.
    replyBody_->takeAfterSubscribing();
    write_ = WriteSide::kGathering;
    common::DataBuffer first;
    auto next = ReplyQueue::Next::kEmpty;
    try {
      reply.body->subscribe(replyBody_);
      next = replyBody_->take(first);
    } catch (...) {
      return providerFault(std::current_exception());
    }
    // A body that is whole already (the usual one-shot reply) goes out with
    // its length, as does every body to a 1.0 client; any other is sent in
    // chunks as it comes.
    if (next == ReplyQueue::Next::kEnd ||
        (next == ReplyQueue::Next::kItem && replyBody_->ended()) || version_ == 10) {
      if (next == ReplyQueue::Next::kItem) gather(first);
      if (next == ReplyQueue::Next::kEnd) return endOfReplyBody();
      return pumpReply();
    }
    reply_->chunked(true);
    head_ = headText(*reply_);
    if (headRequest_) {
      cancelReply();
      out_ = {boost::asio::buffer(head_)};
      return startWrite(WriteSide::kLast);
    }
    if (next == ReplyQueue::Next::kItem && first.size > 0) {
      frameChunk(std::move(first), boost::asio::buffer(head_));
    } else {
      out_ = {boost::asio::buffer(head_)};
    }
    startWrite(WriteSide::kChunk);
  }

  void gather(const common::DataBuffer& item) {
    reply_->body().append(reinterpret_cast<const char*>(item.data), item.size);
  }

  // Takes what the reply body has published: into the whole body, or out
  // as the next chunk, one at a time as the writes complete.
  void pumpReply() {
    if (!replyBody_ || (write_ != WriteSide::kGathering && write_ != WriteSide::kStreaming)) {
      return;
    }
    common::DataBuffer item;
    for (;;) {
      // The queue catches what the publisher's request throws.
      switch (replyBody_->take(item)) {
        case ReplyQueue::Next::kItem:
          if (write_ == WriteSide::kGathering) {
            gather(item);
            continue;
          }
          if (item.size == 0) continue;
          frameChunk(std::move(item), boost::asio::const_buffer());
          return startWrite(WriteSide::kChunk);
        case ReplyQueue::Next::kEnd:
          return endOfReplyBody();
        case ReplyQueue::Next::kEmpty:
          return;
      }
    }
  }

  void endOfReplyBody() {
    const bool failed = replyBody_->error() != nullptr;
    replyBody_.reset();
    if (failed) {
      // A whole body can still be refused; a chunked one has its status out
      // already, and only a cut connection tells the client that it is
      // broken.
      if (write_ == WriteSide::kGathering) return refuse(500, "Internal server error.");
      return finish();
    }
    if (write_ == WriteSide::kGathering) return writeWhole();
    static const std::string kLastChunk = "0\r\n\r\n";
    out_ = {boost::asio::buffer(kLastChunk)};
    startWrite(WriteSide::kLast);
  }

  // The chunk, framed, after what goes before it.
  void frameChunk(common::DataBuffer&& chunk, boost::asio::const_buffer before) {
    static const std::string kCrLf = "\r\n";
    chunk_ = std::move(chunk);
    chunkLine_ = chunkSizeLine(chunk_.size);
    out_ = {before, boost::asio::buffer(chunkLine_), boost::asio::buffer(chunk_.data, chunk_.size),
            boost::asio::buffer(kCrLf)};
  }

  void writeText(unsigned status, const std::string& text) {
    reply_.emplace();
    prepareHead(*reply_, status);
    reply_->set(bhttp::field::content_type, "text/plain");
    reply_->body() = text;
    writeWhole();
  }

  // The reply with its length; to HEAD, its head alone.
  void writeWhole() {
    try {
      reply_->prepare_payload();
      head_ = headText(*reply_);
    } catch (...) {
      return providerFault(std::current_exception());
    }
    out_ = {boost::asio::buffer(head_),
            headRequest_ ? boost::asio::const_buffer() : boost::asio::buffer(reply_->body())};
    startWrite(WriteSide::kLast);
  }

  void afterReply() {
    replyBody_.reset();
    reply_.reset();
    chunk_ = common::DataBuffer();
    if (!keepAlive_ || (bodyEnd_ != BodyEnd::kNone && bodyEnd_ != BodyEnd::kComplete)) {
      return closeGracefully();
    }
    if (body_ && !parser_->is_done()) {
      // The rest of a body nobody read, dropped so that the connection can
      // take its next request.
      if (std::exception_ptr fault = body_->finish(over())) return providerFault(fault);
      if (read_ == ReadSide::kBody) {
        read_ = ReadSide::kDraining;
        return;
      }
      return drainBody();
    }
    awaitNextRequest();
  }

  // Logs the fault of a provider's code and answers 500, or ends the
  // connection when the reply has begun.
  void providerFault(const std::exception_ptr& fault) {
    logProviderFault(fault);
    refuse(500, "Internal server error.");
  }

  // The queue catches what the publisher's cancel throws.
  void cancelReply() {
    if (!replyBody_) return;
    replyBody_->cancel();
    replyBody_.reset();
  }

  // Answers with the text and closes the connection: what follows on it can
  // no longer be told apart from the request.
  void refuse(unsigned status, const std::string& text) {
    if (!open()) return;
    keepAlive_ = false;
    held_.reset();
    endBodyQuietly();
    cancelReply();
    if (write_ != WriteSide::kIdle && write_ != WriteSide::kGathering) return finish();
    writeText(status, text);
  }

  void closeGracefully() {
    write_ = WriteSide::kClosing;
    armTimer(kLinger);
    if constexpr (!kTls) {
      beast::error_code ignored;
      lowest().socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    }
    if (read_ != ReadSide::kIdle) {
      // The read on its way starts the linger when it ends.
      read_ = ReadSide::kLinger;
      return;
    }
    linger();
  }

  void linger() {
    if constexpr (kTls) {
      read_ = ReadSide::kLinger;
      lowest().expires_after(kLinger);
      stream_.async_shutdown(
          [self = this->shared_from_this()](beast::error_code) { self->finish(); });
    } else {
      buffer_.clear();
      startRead(ReadSide::kLinger);
    }
  }

  // Ends the connection.
  void finish() {
    if (!open()) return;
    read_ = ReadSide::kShut;
    write_ = WriteSide::kShut;
    lowest().close();
    timer_.cancel();
    held_.reset();
    endBodyQuietly();
    cancelReply();
    server_.remove(this);
  }

  WebServer::Impl& server_;
  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::buffer_body>> parser_;
  ReadSide read_ = ReadSide::kIdle;
  WriteSide write_ = WriteSide::kIdle;
  std::chrono::steady_clock::time_point headDeadline_;
  boost::asio::steady_timer timer_;

  // The request.
  unsigned version_ = 11;
  bool keepAlive_ = true;
  bool upgrade_ = false;
  bool headRequest_ = false;
  std::unique_ptr<HttpRequest> held_;  // its body is read before it goes on
  std::shared_ptr<RequestBody> body_;
  BodyEnd bodyEnd_ = BodyEnd::kNone;
  common::DataBuffer piece_;  // of the body, being filled
  std::size_t buffered_ = 0;  // handed to the body before it went on

  // The reply.
  std::optional<bhttp::response<bhttp::string_body>> reply_;
  std::shared_ptr<ReplyQueue> replyBody_;
  std::string head_;
  std::string chunkLine_;
  common::DataBuffer chunk_;
  std::array<boost::asio::const_buffer, 4> out_;  // what the write on its way sends
};

}  // namespace connector::http::detail
