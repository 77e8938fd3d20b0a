/*
 * Drives a websocket through a channel that hides whether the connection is plain or TLS. The
 * constructor connects, upgrades and throws if either fails, so a constructed client is ready for
 * messages. Sending and receiving block, and the ended flag makes a timeout, failed read or close
 * final for receive() and close().
 */
#include "connector/stand_in/web_client.h"

#include <stdexcept>

#include "websocket_channel.h"

namespace connector::stand_in {

struct WebSocketClient::Session {
  detail::Link link;
  // Must stay below link: the channel uses link's io_context and so has to be destroyed first.
  std::unique_ptr<detail::WebSocketChannel> channel;
  boost::beast::flat_buffer buffer;
  std::chrono::milliseconds receiveTimeout{5000};
  bool ended = false;
};

WebSocketClient::WebSocketClient(WebEndpoint endpoint, const std::string& path,
                                 const http::HeaderMap& cookies,
                                 std::chrono::milliseconds receiveTimeout)
    : session_(std::make_unique<Session>()) {
  session_->receiveTimeout = receiveTimeout;
  // Both factories return a connected channel, so only the upgrade is left to do.
  session_->channel = endpoint.secure ? detail::tlsWebSocketChannel(session_->link, endpoint)
                                      : detail::plainWebSocketChannel(session_->link, endpoint);
  std::string cookieHeader;
  for (const auto& [name, value] : cookies) {
    if (!cookieHeader.empty()) cookieHeader += "; ";
    cookieHeader += name + "=" + value;
  }
  const std::string host = std::string(detail::kHost) + ":" + std::to_string(endpoint.port);
  unsigned status = 0;
  const boost::beast::error_code error =
      session_->channel->upgrade(host, path, cookieHeader, status);
  if (error) {
    throw std::runtime_error("Upgrade refused with status " + std::to_string(status) + ": " +
                             error.message());
  }
}

WebSocketClient::~WebSocketClient() = default;

void WebSocketClient::sendText(const std::string& payload) {
  const boost::beast::error_code error = session_->channel->sendText(payload);
  if (error) throw std::runtime_error("Sending a websocket frame failed: " + error.message());
}

WebSocketClient::Received WebSocketClient::receive() {
  if (session_->ended) return {true, 0, {}};
  session_->buffer.clear();
  bool timedOut = false;
  const boost::beast::error_code error =
      session_->channel->receive(session_->buffer, session_->receiveTimeout, &timedOut);
  // Comes before the error test because a timeout also aborts the read with an error, which would
  // otherwise pass for a close.
  if (timedOut) {
    session_->ended = true;
    throw std::runtime_error("No websocket frame within the receive timeout.");
  }
  if (error) {
    // A close frame counts even when answering it fails because the server
    // has closed the connection since.
    session_->ended = true;
    // A connection that drops without a close frame gives status 0 and an empty reason.
    return {true, session_->channel->closeStatus(), session_->channel->closeReason()};
  }
  return {false, 0, boost::beast::buffers_to_string(session_->buffer.data())};
}

void WebSocketClient::close() {
  if (session_->ended) return;
  // Set before closing, so a second close() does nothing whatever this one's outcome.
  session_->ended = true;
  session_->channel->close(std::chrono::milliseconds(2000));
}

}  // namespace connector::stand_in
