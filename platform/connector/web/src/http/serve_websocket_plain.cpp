// Plain websockets.

#include <memory>
#include <utility>

#include "serve.h"
#include "websocket_connection_accept.h"
#include "websocket_connection_read.h"
#include "websocket_connection_write.h"

namespace connector::http::detail {

// Moves the stream and the reply into the new connection, which leaves the caller's stream spent,
// and calls start directly instead of posting it, being on the I/O thread already; the table comes
// first.
void serveWebSocket(WebServer::Impl& server, PlainStream&& stream, std::shared_ptr<WebSocket> reply,
                    UpgradeRequest&& request) {
  auto socket = std::make_shared<WebSocketConnection<PlainStream>>(server, std::move(stream),
                                                                   std::move(reply));
  server.add(socket);
  socket->start(std::move(request));
}

}  // namespace connector::http::detail
