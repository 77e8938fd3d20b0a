#pragma once

#include <memory>

#include "connector/http/http_response.h"
#include "connector/http/web_socket_frame.h"
#include "connector/reactive_streams/publisher.h"
#include "connector/reactive_streams/subscriber.h"

namespace connector::http {

// The reply to an accepted upgrade request (status 101). The web server
// subscribes to `outgoing` to send frames to the client, and hands the frames
// that come from the client to `incoming`. A stage on the way back may put
// processors in front of either stream by replacing the pointers.
class WebSocket : public HttpResponse {
 public:
  WebSocket() : HttpResponse(101) {}
  WebSocket(std::shared_ptr<reactive_streams::PublisherAPI<WebSocketFrame>> outgoing,
            std::shared_ptr<reactive_streams::SubscriberAPI<WebSocketFrame>> incoming)
      : HttpResponse(101), outgoing(std::move(outgoing)), incoming(std::move(incoming)) {}
  ~WebSocket() override = default;

  std::shared_ptr<reactive_streams::PublisherAPI<WebSocketFrame>> outgoing;
  std::shared_ptr<reactive_streams::SubscriberAPI<WebSocketFrame>> incoming;
};

}  // namespace connector::http
