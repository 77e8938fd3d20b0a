// Websockets over TLS: their opening handshake. Their reads and their writes
// are instantiated in units of their own (serve_websocket_tls_read.cpp,
// serve_websocket_tls_write.cpp).

#include <memory>
#include <utility>

#include "serve.h"
#include "websocket_connection_accept.h"

namespace connector::http::detail {

void serveWebSocket(WebServer::Impl& server, TlsStream&& stream, std::shared_ptr<WebSocket> reply,
                    UpgradeRequest&& request) {
  auto socket =
      std::make_shared<WebSocketConnection<TlsStream>>(server, std::move(stream), std::move(reply));
  server.add(socket);
  socket->start(std::move(request));
}

}  // namespace connector::http::detail
