/*
 * Blocking HTTP and websocket clients for servers on the local machine, built on Poco. Both get a
 * plain or TLS session from connect(): WebClient keeps its session for successive requests, while
 * WebSocketClient upgrades its own in the constructor and then exchanges frames. A failed request,
 * a refused upgrade and a receive timeout surface as std::runtime_error, whereas a connection that
 * breaks during receive() is reported as closed.
 */
#include "connector/stand_in/web_client.h"

#include <sstream>
#include <stdexcept>
#include <utility>

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/StreamCopier.h>

namespace connector::stand_in {
namespace {

constexpr const char* kHost = "127.0.0.1";

std::unique_ptr<Poco::Net::HTTPClientSession> connect(const WebEndpoint& endpoint) {
  if (!endpoint.secure) {
    return std::make_unique<Poco::Net::HTTPClientSession>(kHost, endpoint.port);
  }
  Poco::Net::Context::Params tls;
  tls.caLocation = endpoint.trustedCertificateFile;
  tls.verificationMode = Poco::Net::Context::VERIFY_RELAXED;
  // Leaves the endpoint's own certificate file as the only source of trusted roots, without the
  // system's.
  tls.loadDefaultCAs = false;
  Poco::Net::Context::Ptr context(new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, tls));
  return std::make_unique<Poco::Net::HTTPSClientSession>(kHost, endpoint.port, context);
}

// Poco takes seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
Poco::Timespan toTimespan(std::chrono::milliseconds ms) {
  return Poco::Timespan(static_cast<long>(ms.count() / 1000),
                        static_cast<long>(ms.count() % 1000) * 1000);
}

}  // namespace

struct WebClient::Session {
  std::unique_ptr<Poco::Net::HTTPClientSession> http;
};

WebClient::WebClient(WebEndpoint endpoint) : session_(std::make_unique<Session>()) {
  session_->http = connect(endpoint);
  session_->http->setKeepAlive(true);
  session_->http->setTimeout(Poco::Timespan(10, 0));
}

WebClient::~WebClient() = default;

WebReply WebClient::request(const std::string& method, const std::string& path,
                            const std::string& body, const http::HeaderMap& headers) {
  try {
    Poco::Net::HTTPRequest request(method, path, Poco::Net::HTTPMessage::HTTP_1_1);
    request.setKeepAlive(true);
    for (const auto& [name, value] : headers) request.add(name, value);
    // Has to be set before sendRequest(), which writes the headers; the body follows on the stream
    // it returns.
    if (!body.empty()) request.setContentLength(static_cast<std::streamsize>(body.size()));
    session_->http->sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    std::istream& in = session_->http->receiveResponse(response);
    WebReply reply;
    reply.status = response.getStatus();
    for (const auto& [name, value] : response) reply.headers.emplace(name, value);
    std::ostringstream text;
    // Reads the reply to its end, because the kept-alive connection can carry the next request
    // only after this one is consumed.
    Poco::StreamCopier::copyStream(in, text);
    reply.body = text.str();
    return reply;
  } catch (const Poco::Exception& e) {
    // Drops the connection, so the next request opens a new one instead of meeting leftovers of
    // the failed exchange.
    session_->http->reset();
    throw std::runtime_error("Request " + method + " " + path + " failed: " + e.displayText());
  }
}

struct WebSocketClient::Session {
  std::unique_ptr<Poco::Net::HTTPClientSession> http;
  std::unique_ptr<Poco::Net::WebSocket> socket;
};

WebSocketClient::WebSocketClient(WebEndpoint endpoint, const std::string& path,
                                 const http::HeaderMap& cookies,
                                 std::chrono::milliseconds receiveTimeout)
    : session_(std::make_unique<Session>()) {
  session_->http = connect(endpoint);
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path,
                                 Poco::Net::HTTPMessage::HTTP_1_1);
  std::string cookieHeader;
  // Joins the cookies into a single header, such as "a=1; b=2".
  for (const auto& [name, value] : cookies) {
    if (!cookieHeader.empty()) cookieHeader += "; ";
    cookieHeader += name + "=" + value;
  }
  if (!cookieHeader.empty()) request.set("Cookie", cookieHeader);
  // Declared outside the try block so that the handler can still read the server's status.
  Poco::Net::HTTPResponse response;
  try {
    session_->socket = std::make_unique<Poco::Net::WebSocket>(*session_->http, request, response);
  } catch (const Poco::Exception& e) {
    throw std::runtime_error("Upgrade refused with status " +
                             std::to_string(static_cast<int>(response.getStatus())) + ": " +
                             e.displayText());
  }
  session_->socket->setReceiveTimeout(toTimespan(receiveTimeout));
  // 16 << 20 is 16777216 bytes, or 16 MiB; a larger frame makes receiveFrame() throw.
  session_->socket->setMaxPayloadSize(16 << 20);
}

WebSocketClient::~WebSocketClient() = default;

void WebSocketClient::sendText(const std::string& payload) {
  session_->socket->sendFrame(payload.data(), static_cast<int>(payload.size()),
                              Poco::Net::WebSocket::FRAME_TEXT);
}

// Returns the next data frame or the end of the connection. Pings and pongs are handled inside the
// loop, and each wait after one starts with the full timeout again.
WebSocketClient::Received WebSocketClient::receive() {
  using Poco::Net::WebSocket;
  for (;;) {
    // New for each frame, since receiveFrame() appends to the buffer and grows it as needed.
    Poco::Buffer<char> buffer(0);
    int flags = 0;
    int n = 0;
    try {
      n = session_->socket->receiveFrame(buffer, flags);
    } catch (const Poco::TimeoutException&) {
      throw std::runtime_error("No websocket frame within the receive timeout.");
    } catch (const Poco::Exception&) {
      return {true, 0, {}};
    }
    // The peer ended the connection without a close frame. An empty text frame also has n == 0,
    // but its flags are not zero.
    if (n == 0 && flags == 0) return {true, 0, {}};
    const int opcode = flags & WebSocket::FRAME_OP_BITMASK;
    if (opcode == WebSocket::FRAME_OP_PING) {
      // The protocol requires a pong to carry the payload of its ping.
      session_->socket->sendFrame(
          buffer.begin(), n,
          static_cast<int>(WebSocket::FRAME_FLAG_FIN) | WebSocket::FRAME_OP_PONG);
      continue;
    }
    if (opcode == WebSocket::FRAME_OP_PONG) continue;
    if (opcode == WebSocket::FRAME_OP_CLOSE) {
      Received closed{true, 0, {}};
      if (n >= 2) {
        // The status is in network byte order: 0x03 0xE8 gives 3 * 256 + 232 = 1000. Reading the
        // bytes as unsigned keeps 0xE8 from turning negative. A close frame without a status
        // leaves 0.
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.begin());
        closed.closeStatus = (bytes[0] << 8) | bytes[1];
        closed.payload.assign(buffer.begin() + 2, static_cast<std::size_t>(n - 2));
      }
      close();  // the answering close frame
      return closed;
    }
    return {false, 0, std::string(buffer.begin(), static_cast<std::size_t>(n))};
  }
}

// Sends a close frame without waiting for the answer. Errors are dropped because the peer may
// already be gone, which also makes it usable after a received close.
void WebSocketClient::close() {
  try {
    session_->socket->shutdown();
  } catch (const Poco::Exception&) {
  }
}

}  // namespace connector::stand_in
