#include "web_socket_session.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>

#include "web_streams.h"

namespace connector::http::detail {
namespace {

using Poco::Net::WebSocket;
using FrameQueue = QueueSubscriber<WebSocketFrame>;

// How often a session with nothing to do looks at its socket anyway; the
// wake descriptor normally ends the wait first.
constexpr int kIdlePollMs = 500;
constexpr std::chrono::milliseconds kLinger{1000};
constexpr std::size_t kMaxCloseReason = 123;  // a close frame's payload is at most 125 bytes

int sendFlags(const WebSocketFrame& frame) {
  int flags = static_cast<int>(frame.opcode);
  if (frame.final) flags |= WebSocket::FRAME_FLAG_FIN;
  return flags;
}

}  // namespace

// The server's side of the incoming stream: it remembers a cancel, after
// which the frames of the client are dropped.
class WebSocketSession::Incoming : public reactive_streams::Subscription {
 public:
  void request(std::uint64_t) override {}
  void cancel() override { cancelled = true; }
  std::atomic<bool> cancelled{false};
};

// The descriptor that wakes the session's thread. Shared with the wake
// callback, which a publisher may still be running on another thread when the
// session ends, so that it never writes to a closed (or reused) descriptor.
class WebSocketSession::Waker {
 public:
  Waker() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("Cannot create the websocket wake descriptor.");
  }
  ~Waker() { ::close(fd_); }
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  int fd() const { return fd_; }
  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(fd_, &one, sizeof one);
  }
  void drain() {
    std::uint64_t count;
    [[maybe_unused]] ssize_t read = ::read(fd_, &count, sizeof count);
  }

 private:
  const int fd_;
};

struct WebSocketSession::Queues {
  std::shared_ptr<FrameQueue> outgoing = std::make_shared<FrameQueue>();
  std::shared_ptr<Incoming> incoming = std::make_shared<Incoming>();
};

WebSocketSession::WebSocketSession(Poco::Net::WebSocket& socket, http::WebSocket& reply,
                                   std::size_t maxFrameBytes, std::chrono::milliseconds readTimeout)
    : socket_(socket),
      reply_(reply),
      readTimeout_(readTimeout),
      waker_(std::make_shared<Waker>()),
      queues_(std::make_shared<Queues>()) {
  socket_.setMaxPayloadSize(static_cast<int>(maxFrameBytes));
  const Poco::Timespan timeout(static_cast<long>(readTimeout.count() / 1000),
                               static_cast<long>(readTimeout.count() % 1000) * 1000);
  socket_.setReceiveTimeout(timeout);
  socket_.setSendTimeout(timeout);
}

WebSocketSession::~WebSocketSession() { queues_->outgoing->setWake(nullptr); }

void WebSocketSession::goAway() {
  goingAway_ = true;
  waker_->wake();
}

void WebSocketSession::run() {
  queues_->outgoing->setWake([waker = waker_] { waker->wake(); });
  if (reply_.incoming) reply_.incoming->onSubscribe(queues_->incoming);
  if (reply_.outgoing) reply_.outgoing->subscribe(queues_->outgoing);
  try {
    for (;;) {
      if (!sendQueued()) break;
      if (goingAway_) {
        close(WebSocket::WS_ENDPOINT_GOING_AWAY, "");
        break;
      }
      // Bytes a TLS session has already decrypted do not show on the
      // descriptor.
      if (socket_.available() <= 0) {
        pollfd fds[2] = {{socket_.impl()->sockfd(), POLLIN, 0}, {waker_->fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, kIdlePollMs);
        if (ready < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) waker_->drain();
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      }
      if (!receiveOne()) break;
    }
  } catch (const Poco::Net::WebSocketException& e) {
    if (e.code() == WebSocket::WS_ERR_PAYLOAD_TOO_BIG) {
      close(WebSocket::WS_PAYLOAD_TOO_BIG, "Frame too large.");
    } else {
      close(WebSocket::WS_PROTOCOL_ERROR, "");
    }
  } catch (const Poco::Exception&) {
    // Timed out or cut off: nothing more can be said on this socket.
  }
  if (reply_.incoming && !queues_->incoming->cancelled) reply_.incoming->onComplete();
  queues_->outgoing->cancel();
  awaitPeerClose();
}

void WebSocketSession::awaitPeerClose() {
  // Closing a socket with unread data in it resets the connection, and the
  // client may then lose the close frame: read what the client still sends
  // until its own close frame comes, for a short while.
  if (!closeSent_ || peerClosed_) return;
  const auto deadline =
      std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(readTimeout_, kLinger);
  try {
    while (std::chrono::steady_clock::now() < deadline) {
      if (socket_.available() <= 0 &&
          !socket_.poll(Poco::Timespan(0, 50 * 1000), Poco::Net::Socket::SELECT_READ)) {
        continue;
      }
      Poco::Buffer<char> buffer(0);
      int flags = 0;
      const int n = socket_.receiveFrame(buffer, flags);
      if ((n == 0 && flags == 0) ||
          (flags & WebSocket::FRAME_OP_BITMASK) == WebSocket::FRAME_OP_CLOSE) {
        return;
      }
    }
  } catch (const Poco::Exception&) {
  }
}

bool WebSocketSession::sendQueued() {
  WebSocketFrame frame;
  for (;;) {
    switch (queues_->outgoing->next(frame, std::chrono::milliseconds(0))) {
      case FrameQueue::Next::kItem:
        socket_.sendFrame(frame.payload.data, static_cast<int>(frame.payload.size),
                          sendFlags(frame));
        break;
      case FrameQueue::Next::kEnd:
        if (queues_->outgoing->error()) {
          close(WebSocket::WS_UNEXPECTED_CONDITION, "");
        } else {
          close(WebSocket::WS_NORMAL_CLOSE, "");
        }
        return false;
      case FrameQueue::Next::kTimeout:
        return true;
    }
  }
}

bool WebSocketSession::receiveOne() {
  Poco::Buffer<char> buffer(0);
  int flags = 0;
  const int n = socket_.receiveFrame(buffer, flags);
  if (n == 0 && flags == 0) return false;  // the peer went away without a close frame
  switch (flags & WebSocket::FRAME_OP_BITMASK) {
    case WebSocket::FRAME_OP_CLOSE:
      peerClosed_ = true;
      close(WebSocket::WS_NORMAL_CLOSE, "");
      return false;
    case WebSocket::FRAME_OP_PING:
      socket_.sendFrame(buffer.begin(), n,
                        static_cast<int>(WebSocket::FRAME_FLAG_FIN) | WebSocket::FRAME_OP_PONG);
      return true;
    case WebSocket::FRAME_OP_PONG:
      return true;
    default:
      break;
  }
  if (queues_->incoming->cancelled || !reply_.incoming) return true;
  WebSocketFrame frame;
  frame.payload.append(reinterpret_cast<const unsigned char*>(buffer.begin()),
                       static_cast<std::size_t>(n));
  frame.opcode = static_cast<WebSocketFrame::Opcode>(flags & WebSocket::FRAME_OP_BITMASK);
  frame.final = (flags & WebSocket::FRAME_FLAG_FIN) != 0;
  try {
    reply_.incoming->onNext(std::move(frame));
  } catch (const std::exception& e) {
    // A frame the stages refuse (one sealed with another key, say) ends the
    // connection, and the client is told why.
    close(WebSocket::WS_POLICY_VIOLATION, std::string(e.what()).substr(0, kMaxCloseReason));
    return false;
  }
  return true;
}

void WebSocketSession::close(Poco::UInt16 status, const std::string& reason) {
  if (closeSent_) return;
  closeSent_ = true;
  try {
    socket_.shutdown(status, reason);
  } catch (const Poco::Exception&) {
  }
}

}  // namespace connector::http::detail
