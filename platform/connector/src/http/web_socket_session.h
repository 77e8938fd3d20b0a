#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>

#include <Poco/Net/WebSocket.h>

#include "connector/http/web_socket.h"

namespace connector::http::detail {

// One accepted websocket, run to its end on the server thread that accepted
// it. Every socket read and write happens on that thread (a TLS session
// takes no concurrent use): frames published by the reply's outgoing stream
// on other threads are queued and the thread is woken to send them.
class WebSocketSession {
 public:
  WebSocketSession(Poco::Net::WebSocket& socket, WebSocket& reply, std::size_t maxFrameBytes,
                   std::chrono::milliseconds readTimeout);
  ~WebSocketSession();

  WebSocketSession(const WebSocketSession&) = delete;
  WebSocketSession& operator=(const WebSocketSession&) = delete;

  // Exchanges frames until the outgoing stream ends (close frame 1000, or
  // 1011 when it failed), the client closes, a frame from the client is
  // refused (1008 with the reason, 1009 when too large) or goAway() is
  // called (1001). The incoming subscriber then gets onComplete and the
  // outgoing subscription is cancelled.
  void run();

  // From any thread: makes run() close the socket with 1001 and return.
  void goAway();

 private:
  class Incoming;
  class Waker;
  bool sendQueued();
  // False when the exchange is over.
  bool receiveOne();
  void close(Poco::UInt16 status, const std::string& reason);
  void awaitPeerClose();

  Poco::Net::WebSocket& socket_;
  WebSocket& reply_;
  const std::chrono::milliseconds readTimeout_;
  std::shared_ptr<Waker> waker_;
  std::atomic<bool> goingAway_{false};
  bool closeSent_ = false;
  bool peerClosed_ = false;
  struct Queues;
  std::shared_ptr<Queues> queues_;
};

}  // namespace connector::http::detail
