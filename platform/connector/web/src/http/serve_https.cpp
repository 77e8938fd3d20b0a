// HTTP connections over TLS.

#include <memory>
#include <utility>

#include <boost/asio/post.hpp>

#include "http_connection.h"
#include "serve.h"

namespace connector::http::detail {

// Layers a TLS stream over the TCP stream, which does no I/O yet, so the accepting thread is not
// held up; the table has the connection before run is posted.
void serveHttps(WebServer::Impl& server, TcpStream::socket_type&& socket,
                boost::asio::ssl::context& tls) {
  auto connection = std::make_shared<HttpConnection<TlsStream>>(
      server, TlsStream(TcpStream(std::move(socket)), tls));
  server.add(connection);
  boost::asio::post(connection->executor(), [connection] { connection->run(); });
}

}  // namespace connector::http::detail
