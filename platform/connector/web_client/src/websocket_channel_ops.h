/*
 * Carries out the websocket operations of a channel by handing each asynchronous call to run,
 * which blocks until it completes or its limit closes the connection. Failures come back as error
 * codes. The stream must be connected and upgraded before messages pass, and the close getters
 * read what the stream kept from a received close frame.
 */
#pragma once

// The operations of WebSocketChannelOf, for the units that instantiate them.

#include <string>

#include "websocket_channel_impl.h"

namespace connector::stand_in::detail {

template <typename Stream>
beast::error_code WebSocketChannelOf<Stream>::upgrade(const std::string& host,
                                                      const std::string& path,
                                                      const std::string& cookieHeader,
                                                      unsigned& status) {
  namespace websocket = beast::websocket;
  // Set before the handshake, which applies it to the request; cookieHeader is copied because the
  // stream keeps the decorator.
  ws_.set_option(
      websocket::stream_base::decorator([cookieHeader](websocket::request_type& request) {
        if (!cookieHeader.empty()) request.set(beast::http::field::cookie, cookieHeader);
      }));
  ws_.read_message_max(16u << 20);
  websocket::response_type response;
  const beast::error_code error = run(kRequestTimeout, nullptr, [&](auto done) {
    ws_.async_handshake(response, host, path, done);
  });
  status = response.result_int();
  return error;
}

template <typename Stream>
beast::error_code WebSocketChannelOf<Stream>::sendText(const std::string& payload) {
  ws_.text(true);
  return run(kRequestTimeout, nullptr,
             [&](auto done) { ws_.async_write(net::buffer(payload), done); });
}

template <typename Stream>
beast::error_code WebSocketChannelOf<Stream>::receive(beast::flat_buffer& into,
                                                      std::chrono::milliseconds limit,
                                                      bool* timedOut) {
  // Received bytes are appended to into, so the caller clears it between messages.
  return run(limit, timedOut, [&](auto done) { ws_.async_read(into, done); });
}

template <typename Stream>
void WebSocketChannelOf<Stream>::close(std::chrono::milliseconds limit) {
  // The error is dropped: the close is an attempt within the limit.
  run(limit, nullptr,
      [&](auto done) { ws_.async_close(beast::websocket::close_code::normal, done); });
}

template <typename Stream>
int WebSocketChannelOf<Stream>::closeStatus() const {
  // 0 when no close frame has come.
  return static_cast<int>(ws_.reason().code);
}

template <typename Stream>
std::string WebSocketChannelOf<Stream>::closeReason() const {
  return std::string(ws_.reason().reason.data(), ws_.reason().reason.size());
}

}  // namespace connector::stand_in::detail
