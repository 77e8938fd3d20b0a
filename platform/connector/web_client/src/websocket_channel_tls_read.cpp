// What the websocket client reads over TLS, and its close (which reads until
// the answer comes).

#include "websocket_channel_ops.h"
#include "websocket_channel_tls.h"

namespace connector::stand_in::detail {

template beast::error_code TlsWebSocketChannel::receive(beast::flat_buffer&,
                                                        std::chrono::milliseconds, bool*);
template void TlsWebSocketChannel::close(std::chrono::milliseconds);
template int TlsWebSocketChannel::closeStatus() const;
template std::string TlsWebSocketChannel::closeReason() const;

}  // namespace connector::stand_in::detail
