#pragma once

// Where an accepted socket starts its life as a connection, and where an
// upgraded request goes on as a websocket. Each is compiled in a unit of its
// own (serve_*.cpp), so that the connection templates are instantiated once
// for each stream and no one unit carries all of them.

#include <memory>

#include <boost/asio/ssl/context.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/message.hpp>

#include "connector/http/web_socket.h"
#include "streams.h"
#include "web_server_impl.h"

namespace connector::http::detail {

using UpgradeRequest = boost::beast::http::request<boost::beast::http::buffer_body>;

// On any thread: the connection is added to the server's table and started
// on the socket's own I/O thread.
void serveHttp(WebServer::Impl& server, TcpStream::socket_type&& socket);
void serveHttps(WebServer::Impl& server, TcpStream::socket_type&& socket,
                boost::asio::ssl::context& tls);

// On the connection's I/O thread: the stream lives on in the websocket,
// which is added to the server's table and answers the upgrade.
void serveWebSocket(WebServer::Impl& server, PlainStream&& stream, std::shared_ptr<WebSocket> reply,
                    UpgradeRequest&& request);
void serveWebSocket(WebServer::Impl& server, TlsStream&& stream, std::shared_ptr<WebSocket> reply,
                    UpgradeRequest&& request);

}  // namespace connector::http::detail
