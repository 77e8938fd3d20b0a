#pragma once

// The frame writes of a websocket (see websocket_connection_accept.h for
// why they are apart).

#include "websocket_connection.h"

namespace connector::http::detail {

template <typename Stream>
void WebSocketConnection<Stream>::write() {
  if (frame_.opcode != WebSocketFrame::Opcode::kContinuation) {
    ws_.text(frame_.opcode == WebSocketFrame::Opcode::kText);
  }
  writing_ = Writing::kFrame;
  writeDue_ = Clock::now() + server_.settings_.writeTimeout;
  ws_.async_write_some(frame_.final, boost::asio::buffer(frame_.payload.data, frame_.payload.size),
                       step(&WebSocketConnection::onWritten));
}

}  // namespace connector::http::detail
