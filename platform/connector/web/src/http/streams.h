#pragma once

// The streams a connection of the web server runs on. They run on the
// concrete executor of their I/O context, not a type-erased one: every read
// and write goes through it.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace connector::http::detail {

using IoExecutor = boost::asio::io_context::executor_type;
using TcpStream = boost::beast::basic_stream<boost::asio::ip::tcp, IoExecutor>;
using PlainStream = TcpStream;
using TlsStream = boost::beast::ssl_stream<TcpStream>;

}  // namespace connector::http::detail
