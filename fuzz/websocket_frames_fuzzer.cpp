// Feeds arbitrary bytes, as a client's frames, to a server-side websocket
// stream set up as the web server sets up its own (an accepted upgrade
// request, a limit on incoming messages, asynchronous reads one message at a
// time), over Beast's in-memory test stream. Input: one byte whose value sets
// the message limit (8 to 2048 bytes), one that sets how many bytes each read
// of the stream gives (1 to 64), then the bytes of the connection after the
// handshake. Checks that every message it takes is within the limit, and that
// a close it takes has a reason of at most 123 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

void require(bool condition) {
  if (!condition) std::abort();
}

// The upgrade request as the web server hands it to the stream.
beast::http::request<beast::http::buffer_body> upgradeRequest() {
  beast::http::request<beast::http::buffer_body> request(beast::http::verb::get, "/ws", 11);
  request.set(beast::http::field::host, "127.0.0.1");
  request.set(beast::http::field::upgrade, "websocket");
  request.set(beast::http::field::connection, "Upgrade");
  request.set(beast::http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  request.set(beast::http::field::sec_websocket_version, "13");
  return request;
}

// Runs what is ready, until nothing is.
void runReady(boost::asio::io_context& context) {
  do {
    context.restart();
  } while (context.poll() > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t limit = (static_cast<std::size_t>(data[0]) + 1) * 8;
  const std::size_t readSize = static_cast<std::size_t>(data[1] % 64) + 1;
  const std::string_view frames(reinterpret_cast<const char*>(data + 2), size - 2);

  boost::asio::io_context context;
  websocket::stream<beast::test::stream> ws(context);
  beast::test::stream client(context);
  ws.next_layer().connect(client);
  ws.next_layer().read_size(readSize);
  ws.read_message_max(limit);
  ws.next_layer().append(beast::string_view(frames.data(), frames.size()));

  beast::flat_buffer message;
  std::function<void()> read = [&] {
    ws.async_read(message, [&](beast::error_code error, std::size_t) {
      if (error) {
        // A close frame's payload is at most 125 bytes, two of them the status.
        if (error == websocket::error::closed) require(ws.reason().reason.size() <= 123);
        return;
      }
      require(message.size() <= limit);
      message.consume(message.size());
      read();
    });
  };
  const auto request = upgradeRequest();
  ws.async_accept(request, [&](beast::error_code error) {
    if (!error) read();
  });
  runReady(context);
  // The client goes: what is still read ends.
  client.close();
  runReady(context);
  return 0;
}
