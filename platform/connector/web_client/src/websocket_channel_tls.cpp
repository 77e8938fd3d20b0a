// The websocket client over TLS. Its operations are instantiated in
// websocket_channel_tls_read.cpp and websocket_channel_tls_write.cpp: this
// unit sees only their declarations, so that the table of its virtual
// operations does not instantiate them all here again.

#include <memory>

#include "websocket_channel_tls.h"

namespace connector::stand_in::detail {

std::unique_ptr<WebSocketChannel> tlsWebSocketChannel(Link& link, const WebEndpoint& endpoint) {
  auto channel = std::make_unique<TlsWebSocketChannel>(link, link.tlsFor(endpoint));
  link.connect(beast::get_lowest_layer(channel->stream()), endpoint.port);
  link.handshake(channel->stream().next_layer());
  return channel;
}

}  // namespace connector::stand_in::detail
