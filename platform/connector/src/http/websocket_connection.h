#pragma once

// One accepted websocket of the web server, plain or TLS. Every member is
// used on the connection's I/O thread only; frames published on other threads
// are queued and that thread is woken to send them.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "connector/http/web_socket.h"
#include "serve.h"
#include "stream_queue.h"
#include "web_server_impl.h"

namespace connector::http::detail {

// The server's side of the incoming stream: it remembers a cancel, after
// which the client's messages are dropped.
class IncomingSubscription : public reactive_streams::Subscription {
 public:
  void request(std::uint64_t) override {}
  void cancel() override { cancelled = true; }
  std::atomic<bool> cancelled{false};
};

// A close frame's payload is at most 125 bytes, two of them the status.
constexpr std::size_t kMaxCloseReason = 123;
// How long a server that stops waits for the client to answer its close
// frame; the frame itself stays readable after the socket is closed.
constexpr std::chrono::milliseconds kGoAwayWait{1000};

template <typename Stream>
class WebSocketConnection : public ConnectionBase,
                            public std::enable_shared_from_this<WebSocketConnection<Stream>> {
 public:
  WebSocketConnection(WebServer::Impl& server, Stream&& stream, std::shared_ptr<WebSocket> reply)
      : server_(server),
        ws_(std::move(stream)),
        reply_(std::move(reply)),
        goAwayTimer_(ws_.get_executor()) {}

  // On the connection's I/O thread.
  void start(UpgradeRequest&& request) {
    namespace websocket = boost::beast::websocket;
    request_.emplace(std::move(request));
    boost::beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeout;
    timeout.handshake_timeout = server_.settings_.handshakeTimeout;
    timeout.idle_timeout = server_.settings_.webSocketIdleTimeout;
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    ws_.read_message_max(server_.settings_.maxFrameBytes);
    ws_.set_option(websocket::stream_base::decorator(
        [headers = reply_->headers](websocket::response_type& response) {
          for (const auto& [name, value] : headers) {
            if (!boost::beast::iequals(name, "content-length") &&
                !boost::beast::iequals(name, "transfer-encoding") &&
                !boost::beast::iequals(name, "connection")) {
              response.insert(name, value);
            }
          }
        }));
    ws_.async_accept(*request_, [self = this->shared_from_this()](boost::beast::error_code error) {
      self->onAccept(error);
    });
  }

  void goAway() override {
    post([](WebSocketConnection& self) {
      self.closeWith(boost::beast::websocket::close_code::going_away, "");
      self.goAwayTimer_.expires_after(kGoAwayWait);
      self.goAwayTimer_.async_wait(
          [self = self.shared_from_this()](boost::beast::error_code error) {
            if (!error) self->end();
          });
    });
  }

 private:
  template <typename F>
  void post(F f) {
    boost::asio::post(ws_.get_executor(),
                      [self = this->shared_from_this(), f = std::move(f)] { f(*self); });
  }

  void onAccept(boost::beast::error_code error) {
    request_.reset();
    if (error) return end();
    accepted_ = true;
    outgoing_ = std::make_shared<StreamQueue<WebSocketFrame>>(
        [gate = server_.gate_, connection = this->weak_from_this()] {
          gate->run([&] {
            if (auto c = connection.lock()) c->post([](WebSocketConnection& self) { self.pump(); });
          });
        });
    if (reply_->incoming) reply_->incoming->onSubscribe(incoming_);
    if (reply_->outgoing) reply_->outgoing->subscribe(outgoing_);
    read();
    if (server_.stopping_) closeWith(boost::beast::websocket::close_code::going_away, "");
    if (closing_ && !closeSent_ && !writing_) {
      outgoing_->cancel();
      sendClose();
    }
  }

  void read() {
    ws_.async_read(in_, [self = this->shared_from_this()](boost::beast::error_code error,
                                                          std::size_t) { self->onRead(error); });
  }

  void onRead(boost::beast::error_code error) {
    // Protocol errors and messages over the limit have been answered with
    // their close frame by the stream already.
    if (error) return end();
    WebSocketFrame frame;
    const auto data = in_.data();
    frame.payload.append(static_cast<const unsigned char*>(data.data()), data.size());
    frame.opcode = ws_.got_text() ? WebSocketFrame::Opcode::kText : WebSocketFrame::Opcode::kBinary;
    frame.final = true;
    in_.consume(in_.size());
    if (!closing_ && reply_->incoming && !incoming_->cancelled) {
      try {
        reply_->incoming->onNext(std::move(frame));
      } catch (const std::exception& e) {
        // A message the stages refuse (one sealed with another key, say)
        // ends the connection, and the client is told why.
        closeWith(boost::beast::websocket::close_code::policy_error,
                  std::string(e.what()).substr(0, kMaxCloseReason));
      }
    }
    read();
  }

  void pump() {
    if (done_ || writing_ || !outgoing_) return;
    if (closing_) {
      if (!closeSent_) sendClose();
      return;
    }
    switch (outgoing_->take(frame_)) {
      case StreamQueue<WebSocketFrame>::Next::kItem:
        write();
        return;
      case StreamQueue<WebSocketFrame>::Next::kEnd:
        closeWith(outgoing_->error() ? boost::beast::websocket::close_code::internal_error
                                     : boost::beast::websocket::close_code::normal,
                  "");
        return;
      case StreamQueue<WebSocketFrame>::Next::kEmpty:
        return;
    }
  }

  void write() {
    if (frame_.opcode != WebSocketFrame::Opcode::kContinuation) {
      ws_.text(frame_.opcode == WebSocketFrame::Opcode::kText);
    }
    writing_ = true;
    ws_.async_write_some(
        frame_.final, boost::asio::buffer(frame_.payload.data, frame_.payload.size),
        [self = this->shared_from_this()](boost::beast::error_code error, std::size_t) {
          self->writing_ = false;
          if (error) return self->end();
          self->pump();
        });
  }

  // Closes after the frame being written, dropping those still queued.
  void closeWith(boost::beast::websocket::close_code code, std::string reason) {
    if (closing_ || done_) return;
    closing_ = true;
    closeReason_ = boost::beast::websocket::close_reason(code, reason);
    if (!accepted_) return;
    if (outgoing_) outgoing_->cancel();
    if (!writing_) sendClose();
  }

  void sendClose() {
    closeSent_ = true;
    ws_.async_close(closeReason_,
                    [self = this->shared_from_this()](boost::beast::error_code) { self->end(); });
  }

  void end() {
    if (done_) return;
    done_ = true;
    if (accepted_ && reply_->incoming && !incoming_->cancelled) reply_->incoming->onComplete();
    if (outgoing_) outgoing_->cancel();
    goAwayTimer_.cancel();
    boost::beast::get_lowest_layer(ws_).close();
    server_.remove(this);
  }

  WebServer::Impl& server_;
  boost::beast::websocket::stream<Stream> ws_;
  std::shared_ptr<WebSocket> reply_;
  std::optional<UpgradeRequest> request_;
  boost::beast::flat_buffer in_;
  std::shared_ptr<IncomingSubscription> incoming_ = std::make_shared<IncomingSubscription>();
  std::shared_ptr<StreamQueue<WebSocketFrame>> outgoing_;
  WebSocketFrame frame_;
  boost::beast::websocket::close_reason closeReason_;
  boost::asio::steady_timer goAwayTimer_;
  bool accepted_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool closeSent_ = false;
  bool done_ = false;
};

}  // namespace connector::http::detail
