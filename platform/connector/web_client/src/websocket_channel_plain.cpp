// The websocket client over a plain connection.

#include <memory>

#include "websocket_channel_ops.h"

namespace connector::stand_in::detail {

template class WebSocketChannelOf<TcpStream>;

std::unique_ptr<WebSocketChannel> plainWebSocketChannel(Link& link, const WebEndpoint& endpoint) {
  auto channel = std::make_unique<WebSocketChannelOf<TcpStream>>(link);
  link.connect(beast::get_lowest_layer(channel->stream()), endpoint.port);
  return channel;
}

}  // namespace connector::stand_in::detail
