#pragma once

// The reads of a websocket: the client's messages, and the closing
// handshake, which reads the client's answer (see
// websocket_connection_accept.h for why they are apart).

#include "websocket_connection.h"

namespace connector::http::detail {

template <typename Stream>
void WebSocketConnection<Stream>::read() {
  reading_ = Reading::kReading;
  ws_.async_read(in_, step(&WebSocketConnection::onRead));
}

template <typename Stream>
void WebSocketConnection<Stream>::sendClose() {
  writing_ = Writing::kClose;
  ws_.async_close(closeReason_, step(&WebSocketConnection::onClosed));
}

}  // namespace connector::http::detail
