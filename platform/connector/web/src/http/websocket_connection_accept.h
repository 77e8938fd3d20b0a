#pragma once

// The opening handshake of a websocket. Apart from the reads and the writes
// (websocket_connection_read.h, websocket_connection_write.h), so that a unit
// that instantiates one of them for a stream need not compile the others:
// each of the three is heavy over TLS.

#include <memory>
#include <utility>

#include "websocket_connection.h"

namespace connector::http::detail {

template <typename Stream>
void WebSocketConnection<Stream>::start(UpgradeRequest&& request) {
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
  watch();
  ws_.async_accept(*request_, step(&WebSocketConnection::onAccept));
}

}  // namespace connector::http::detail
