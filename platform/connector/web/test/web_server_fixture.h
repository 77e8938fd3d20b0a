#pragma once

// The web server over loopback sockets with hand-made providers behind a
// router, for the web server's tests.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connector/http/http_response.h"
#include "connector/http/http_router.h"
#include "connector/http/http_service_provider.h"
#include "connector/http/web_server.h"
#include "connector/reactive_streams/reactive_streams.h"
#include "connector/stand_in/mobile_route_hops.h"
#include "connector/stand_in/web_client.h"

namespace connector::http {
namespace {

using common::DataBuffer;
using stand_in::WebEndpoint;

using Handler = std::function<Future<std::unique_ptr<Message>>(std::unique_ptr<HttpRequest>&&)>;

class FunctionProvider : public HttpServiceProvider {
 public:
  explicit FunctionProvider(Handler handler) : handler_(std::move(handler)) {}
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<HttpRequest>&& request, Address&&,
                                          std::shared_ptr<Context>&&) override {
    return handler_(std::move(request));
  }

 private:
  Handler handler_;
};

// A reply whose body is published in pieces from another thread.
class PiecewiseBody : public reactive_streams::PublisherAPI<DataBuffer> {
 public:
  explicit PiecewiseBody(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  ~PiecewiseBody() override {
    if (sender_.joinable()) sender_.join();
  }
  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }
  void subscribe(std::shared_ptr<reactive_streams::SubscriberAPI<DataBuffer>> subscriber) override {
    subscriber->onSubscribe(std::weak_ptr<reactive_streams::Subscription>());
    sender_ = std::thread([this, subscriber] {
      for (const auto& piece : pieces_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        subscriber->onNext(DataBuffer(piece));
      }
      subscriber->onComplete();
    });
  }

 private:
  std::vector<std::string> pieces_;
  std::thread sender_;
};

// Sends the bytes and returns all the server answers until it closes the
// connection.
inline std::string rawExchange(std::uint16_t port, const std::string& bytes) {
  stand_in::RawConnection connection(port);
  connection.send(bytes);
  stand_in::RawConnection::Answer answer = connection.readUntilClosed(std::chrono::seconds(5));
  return answer.closed ? answer.bytes : answer.bytes + "<server kept the connection open>";
}

// One client frame with the mask key 1 2 3 4 (or none), its length written
// as the given one.
inline std::string frame(std::uint8_t first, const std::string& payload, bool masked = true) {
  std::string bytes(1, static_cast<char>(first));
  const char mask = masked ? static_cast<char>(0x80) : 0;
  if (payload.size() < 126) {
    bytes += static_cast<char>(mask | static_cast<char>(payload.size()));
  } else {
    bytes += static_cast<char>(mask | 126);
    bytes += static_cast<char>(payload.size() >> 8);
    bytes += static_cast<char>(payload.size() & 0xff);
  }
  if (!masked) return bytes + payload;
  const char key[4] = {1, 2, 3, 4};
  bytes.append(key, 4);
  for (std::size_t i = 0; i < payload.size(); ++i) bytes += payload[i] ^ key[i % 4];
  return bytes;
}

class WebServerTest : public ::testing::Test {
 protected:
  void route(const std::string& path, Handler handler) {
    const std::string address = "test" + path;
    connector_->addServiceProvider(address, std::make_shared<FunctionProvider>(std::move(handler)));
    router_->addRoute(path, Address(address));
  }

  // A route that reads the whole body (a failed one too) and answers "read".
  void routeBodyReader(const std::string& path) {
    route(path, [](std::unique_ptr<HttpRequest>&& request) {
      try {
        stand_in::readWholeBody(request->body);
      } catch (const std::exception&) {
      }
      return makeReadyHttpResponse(200, "read");
    });
  }

  WebServer& serve(WebServerSettings settings = {}) {
    server_ = std::make_unique<WebServer>(connector_, router_, settings);
    server_->start();
    return *server_;
  }

  WebEndpoint endpoint() const { return {server_->port(), false, {}}; }

  std::shared_ptr<Connector> connector_ = std::make_shared<Connector>("default");
  std::shared_ptr<HttpRouterImpl> router_ = std::make_shared<HttpRouterImpl>();
  std::unique_ptr<WebServer> server_;
};

}  // namespace
}  // namespace connector::http
