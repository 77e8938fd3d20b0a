// The reads of websockets over TLS (see serve_websocket_tls.cpp).

#include "websocket_connection_read.h"

namespace connector::http::detail {

template void WebSocketConnection<TlsStream>::read();
template void WebSocketConnection<TlsStream>::sendClose();

}  // namespace connector::http::detail
