// The frame writes of websockets over TLS (see serve_websocket_tls.cpp).

#include "websocket_connection_write.h"

namespace connector::http::detail {

template void WebSocketConnection<TlsStream>::write();

}  // namespace connector::http::detail
