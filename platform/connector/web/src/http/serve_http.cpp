// Plain HTTP connections.

#include <memory>
#include <utility>

#include <boost/asio/post.hpp>

#include "http_connection.h"
#include "serve.h"

namespace connector::http::detail {

// Enters the connection in the table before posting run, so that a stop can reach it before its
// first step; the posted handler holds a reference of its own.
void serveHttp(WebServer::Impl& server, TcpStream::socket_type&& socket) {
  auto connection =
      std::make_shared<HttpConnection<PlainStream>>(server, PlainStream(std::move(socket)));
  server.add(connection);
  boost::asio::post(connection->executor(), [connection] { connection->run(); });
}

}  // namespace connector::http::detail
