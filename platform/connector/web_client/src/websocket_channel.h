#pragma once

// The websocket client's connection, plain or TLS, behind one interface, so
// that each kind is compiled in a unit of its own.

#include <chrono>
#include <memory>
#include <string>

#include <boost/beast/core/flat_buffer.hpp>

#include "client_link.h"

namespace connector::stand_in::detail {

class WebSocketChannel {
 public:
  virtual ~WebSocketChannel() = default;

  // Each waits at most its limit; timedOut (when given) tells whether the
  // limit ended it.
  virtual beast::error_code upgrade(const std::string& host, const std::string& path,
                                    const std::string& cookieHeader, unsigned& status) = 0;
  virtual beast::error_code sendText(const std::string& payload) = 0;
  virtual beast::error_code receive(beast::flat_buffer& into, std::chrono::milliseconds limit,
                                    bool* timedOut) = 0;
  virtual void close(std::chrono::milliseconds limit) = 0;
  // The close frame that came: its status and reason.
  virtual int closeStatus() const = 0;
  virtual std::string closeReason() const = 0;
};

// Connected (and, over TLS, through the TLS handshake); throws
// std::runtime_error when that fails.
std::unique_ptr<WebSocketChannel> plainWebSocketChannel(Link& link, const WebEndpoint& endpoint);
std::unique_ptr<WebSocketChannel> tlsWebSocketChannel(Link& link, const WebEndpoint& endpoint);

}  // namespace connector::stand_in::detail
