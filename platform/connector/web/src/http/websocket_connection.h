#pragma once

// One accepted websocket of the web server, plain or TLS. Every member is
// used on the connection's I/O thread only; frames published on other threads
// are queued and that thread is woken to send them.
//
// What one websocket holds is bounded: its outgoing queue asks for a window
// of frames at a time, and the client's next message is read only while that
// queue has room, so that a client that sends and never reads makes nothing
// pile up, whatever its publisher does with the demand. A frame the client
// does not take within writeTimeout closes the websocket with 1008, and as
// the close frame cannot reach a client that does not read either, a close
// that is not over within kCloseWait drops the connection (other closes have
// handshakeTimeout).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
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
#include "fault_log.h"
#include "serve.h"
#include "stream_queue.h"
#include "streams.h"
#include "utf8.h"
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
// How long a close the server decides on its own (as it stops, or as the
// client has taken nothing for writeTimeout) waits for the client to take
// the close frame and answer it; a frame that went out stays readable after
// the socket is closed.
constexpr std::chrono::milliseconds kCloseWait{1000};

template <typename Stream>
class WebSocketConnection : public ConnectionBase,
                            public std::enable_shared_from_this<WebSocketConnection<Stream>> {
 public:
  WebSocketConnection(WebServer::Impl& server, Stream&& stream, std::shared_ptr<WebSocket> reply)
      : server_(server),
        ws_(std::move(stream)),
        reply_(std::move(reply)),
        timer_(ws_.get_executor()) {}

  // On the connection's I/O thread: answers the upgrade
  // (websocket_connection_accept.h).
  void start(UpgradeRequest&& request);

  void goAway() override { post(&WebSocketConnection::onGoAway); }

 private:
  using Clock = std::chrono::steady_clock;
  using CloseCode = boost::beast::websocket::close_code;
  using Timer =
      boost::asio::basic_waitable_timer<Clock, boost::asio::wait_traits<Clock>, IoExecutor>;
  using Continuation = void (WebSocketConnection::*)(boost::beast::error_code);

  // The websocket as a whole:
  //   kAccepting -> kOpen -> kClosing -> kEnded
  //   kAccepting -> kClosing  (a close decided during the opening handshake
  //                            goes out once that is over)
  //   any -> kEnded           (the socket failed, the close is over, or the
  //                            time it had ran out)
  enum class Phase { kAccepting, kOpen, kClosing, kEnded };
  // The client's messages, one read at a time:
  //   kIdle -> kReading -> kIdle
  //   kIdle -> kPaused (the outgoing queue is full) -> kReading (it has room)
  enum class Reading { kIdle, kReading, kPaused };
  // What goes to the client, one write at a time, the close frame last:
  //   kIdle -> kFrame -> kIdle
  //   kIdle -> kClose
  enum class Writing { kIdle, kFrame, kClose };

  // The completion handler of every operation on the stream and the timer:
  // one type, so that each operation is instantiated once.
  struct Step {
    std::shared_ptr<WebSocketConnection> self;
    Continuation next;
    void operator()(boost::beast::error_code error, std::size_t = 0) const {
      ((*self).*next)(error);
    }
  };
  Step step(Continuation next) { return {this->shared_from_this(), next}; }

  struct Posted {
    std::shared_ptr<WebSocketConnection> self;
    void (WebSocketConnection::*next)();
    void operator()() const { ((*self).*next)(); }
  };
  void post(void (WebSocketConnection::*next)()) {
    boost::asio::post(ws_.get_executor(), Posted{this->shared_from_this(), next});
  }

  void onGoAway() { closeWith(CloseCode::going_away, "", kCloseWait); }

  void onAccept(boost::beast::error_code error) {
    request_.reset();
    if (error) return end();
    if (phase_ == Phase::kAccepting) phase_ = Phase::kOpen;
    if (reply_->incoming && guarded("Subscriber::onSubscribe", [&] {
          reply_->incoming->onSubscribe(incomingSubscription_);
        })) {
      incoming_ = reply_->incoming;
    }
    // One that closes before it is open sends nothing.
    if (reply_->outgoing && phase_ == Phase::kOpen) {
      outgoing_ = std::make_shared<StreamQueue<WebSocketFrame>>(
          [gate = server_.gate_, connection = this->weak_from_this()] {
            gate->run([&] {
              if (auto c = connection.lock()) c->post(&WebSocketConnection::pump);
            });
          });
      guarded("Publisher::subscribe", [&] { reply_->outgoing->subscribe(outgoing_); });
    }
    read();
    if (server_.stopping_) closeWith(CloseCode::going_away, "", kCloseWait);
    if (phase_ == Phase::kClosing && writing_ == Writing::kIdle) {
      if (outgoing_) outgoing_->cancel();
      sendClose();
    }
  }

  // Reads the client's next message (websocket_connection_read.h).
  void read();

  void onRead(boost::beast::error_code error) {
    reading_ = Reading::kIdle;
    // Protocol errors and messages over the limit have been answered with
    // their close frame by the stream already.
    if (error) return end();
    if (phase_ == Phase::kEnded) return;
    WebSocketFrame frame;
    const auto data = in_.data();
    frame.payload.append(static_cast<const unsigned char*>(data.data()), data.size());
    frame.opcode = ws_.got_text() ? WebSocketFrame::Opcode::kText : WebSocketFrame::Opcode::kBinary;
    frame.final = true;
    in_.consume(in_.size());
    // The stream checks text as it comes, but lets a character cut short by
    // an empty last frame through; such a client is closed as one that
    // breaks the framing rules.
    if (frame.opcode == WebSocketFrame::Opcode::kText &&
        !isUtf8(std::string_view(reinterpret_cast<const char*>(frame.payload.data),
                                 frame.payload.size))) {
      return closeWith(CloseCode::bad_payload, "", kCloseWait);
    }
    if (phase_ == Phase::kOpen && incoming_ && !incomingSubscription_->cancelled) {
      deliver(std::move(frame));
    }
    if (phase_ == Phase::kOpen && outgoing_ && outgoing_->full()) {
      reading_ = Reading::kPaused;
      return;
    }
    read();
  }

  void deliver(WebSocketFrame&& frame) {
    const bool delivered = guarded("Subscriber::onNext", [&] {
      try {
        incoming_->onNext(std::move(frame));
      } catch (const std::exception& e) {
        // A message the stages refuse (one sealed with another key, say)
        // ends the connection, and the client is told why.
        closeWith(CloseCode::policy_error, std::string(e.what()).substr(0, kMaxCloseReason));
      }
    });
    if (!delivered) incoming_.reset();
  }

  void pump() {
    if (phase_ == Phase::kEnded || writing_ != Writing::kIdle || !outgoing_) return;
    if (phase_ == Phase::kClosing) return sendClose();
    switch (outgoing_->take(frame_)) {
      case StreamQueue<WebSocketFrame>::Next::kItem:
        write();
        break;
      case StreamQueue<WebSocketFrame>::Next::kEnd:
        return closeWith(outgoing_->error() ? CloseCode::internal_error : CloseCode::normal, "");
      case StreamQueue<WebSocketFrame>::Next::kEmpty:
        break;
    }
    if (reading_ == Reading::kPaused && !outgoing_->full()) read();
  }

  // Writes frame_ (websocket_connection_write.h).
  void write();

  void onWritten(boost::beast::error_code error) {
    writing_ = Writing::kIdle;
    if (error) return end();
    pump();
  }

  // Closes after the frame being written, dropping those still queued. The
  // close must be over within the bound (the first close sets the frame; a
  // later one may only shorten its time).
  void closeWith(CloseCode code, std::string reason, std::chrono::milliseconds bound) {
    if (phase_ == Phase::kEnded) return;
    if (phase_ != Phase::kClosing) {
      const bool accepted = phase_ == Phase::kOpen;
      phase_ = Phase::kClosing;
      closeReason_ = boost::beast::websocket::close_reason(code, reason);
      if (accepted) {
        if (outgoing_) outgoing_->cancel();
        if (writing_ == Writing::kIdle) sendClose();
      }
    }
    const Clock::time_point due = Clock::now() + bound;
    if (due >= closeDue_) return;
    closeDue_ = due;
    if (timer_.expiry() > due) watch();
  }
  void closeWith(CloseCode code, std::string reason) {
    closeWith(code, std::move(reason), server_.settings_.handshakeTimeout);
  }

  // The closing handshake, which reads the client's answer
  // (websocket_connection_read.h).
  void sendClose();

  void onClosed(boost::beast::error_code) { end(); }

  // The timer waits for the next deadline: the close's while closing, else
  // that of the frame being written; without either it looks again after
  // writeTimeout, so that a write never has to reset it.
  void watch() {
    if (phase_ == Phase::kClosing) {
      timer_.expires_at(closeDue_);
    } else if (writing_ == Writing::kFrame) {
      timer_.expires_at(writeDue_);
    } else {
      timer_.expires_after(server_.settings_.writeTimeout);
    }
    timer_.async_wait(step(&WebSocketConnection::onTimer));
  }

  void onTimer(boost::beast::error_code error) {
    // Cancelled: another wait took its place, or the connection ended.
    if (error || phase_ == Phase::kEnded) return;
    const Clock::time_point now = Clock::now();
    if (phase_ == Phase::kClosing && now >= closeDue_) return end();
    if (phase_ == Phase::kOpen && writing_ == Writing::kFrame && now >= writeDue_) {
      closeWith(CloseCode::policy_error, "", kCloseWait);
    }
    watch();
  }

  // Runs provider code: what it throws is logged and closes the websocket
  // with 1011.
  template <typename F>
  bool guarded(const char* call, F&& f) {
    try {
      f();
      return true;
    } catch (...) {
      logProviderFault(call, std::current_exception());
      closeWith(CloseCode::internal_error, "");
      return false;
    }
  }

  void end() {
    if (phase_ == Phase::kEnded) return;
    phase_ = Phase::kEnded;
    if (incoming_ && !incomingSubscription_->cancelled) {
      guarded("Subscriber::onComplete", [&] { incoming_->onComplete(); });
    }
    incoming_.reset();
    if (outgoing_) outgoing_->cancel();
    timer_.cancel();
    boost::beast::get_lowest_layer(ws_).close();
    server_.remove(this);
  }

  WebServer::Impl& server_;
  // Without permessage-deflate, which the server never offers.
  boost::beast::websocket::stream<Stream, false> ws_;
  std::shared_ptr<WebSocket> reply_;
  std::optional<UpgradeRequest> request_;
  boost::beast::flat_buffer in_;
  std::shared_ptr<IncomingSubscription> incomingSubscription_ =
      std::make_shared<IncomingSubscription>();
  // The incoming subscriber while it takes the client's messages.
  std::shared_ptr<reactive_streams::SubscriberAPI<WebSocketFrame>> incoming_;
  std::shared_ptr<StreamQueue<WebSocketFrame>> outgoing_;
  WebSocketFrame frame_;  // the one being written
  boost::beast::websocket::close_reason closeReason_;
  Timer timer_;
  Phase phase_ = Phase::kAccepting;
  Reading reading_ = Reading::kIdle;
  Writing writing_ = Writing::kIdle;
  Clock::time_point writeDue_;
  Clock::time_point closeDue_ = Clock::time_point::max();
};

}  // namespace connector::http::detail
