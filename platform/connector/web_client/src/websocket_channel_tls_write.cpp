// What the websocket client writes over TLS: its opening handshake and its
// messages.

#include "websocket_channel_ops.h"
#include "websocket_channel_tls.h"

namespace connector::stand_in::detail {

template beast::error_code TlsWebSocketChannel::upgrade(const std::string&, const std::string&,
                                                        const std::string&, unsigned&);
template beast::error_code TlsWebSocketChannel::sendText(const std::string&);

}  // namespace connector::stand_in::detail
