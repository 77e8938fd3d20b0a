// Plays one mobile client session against the pairing-key security on the
// connector stand-in and prints each step: pairing, a sealed JSON request and
// its sealed reply, refusals, a websocket with sealed frames both ways, and a
// key change with what it does to live and new connections. Exits 0 when
// every step behaves as expected, 1 otherwise.

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <boost/variant/get.hpp>

#include "connector/configuration/configuration.h"
#include "connector/connector.h"
#include "connector/container/v1/container_dispatcher.h"
#include "connector/http/http_response.h"
#include "connector/http/http_router.h"
#include "connector/http/http_router_service_provider.h"
#include "connector/http/web_socket.h"
#include "connector/pairing_key/bayeux_pairing_key_service_provider.h"
#include "connector/pairing_key/pairing_key_cipher.h"
#include "connector/pairing_key/pairing_key_http_route_provider.h"
#include "connector/pairing_key/v1/length_check_service_provider.h"
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"
#include "connector/reactive_streams/reactive_streams.h"
#include "connector/stand_in/mobile_route_hops.h"
#include "mobile_client.h"
#include "ostrel/diagnostic_logger.h"

namespace {

using namespace connector;
using namespace mobile_client;
using common::DataBuffer;
using http::HttpRequest;
using http::HttpResponse;
using http::WebSocket;
using http::WebSocketFrame;

int failures = 0;

void check(bool ok, const std::string& what) {
  std::cout << "    " << (ok ? "ok      " : "FAILED  ") << what << "\n";
  if (!ok) ++failures;
}

void step(const std::string& title) { std::cout << "\n== " << title << "\n"; }

std::string shorten(const std::string& text) {
  return text.size() <= 72 ? text
                           : text.substr(0, 60) + "... (" + std::to_string(text.size()) + " chars)";
}

struct Session {
  std::shared_ptr<stand_in::WorkerPool> pool = std::make_shared<stand_in::WorkerPool>(4);
  std::shared_ptr<configuration::ConfigurationImpl> configuration =
      std::make_shared<configuration::ConfigurationImpl>();
  std::shared_ptr<Connector> connector = std::make_shared<Connector>("default");
  std::shared_ptr<http::HttpRouterImpl> router = std::make_shared<http::HttpRouterImpl>();
  std::unique_ptr<pairing_key::PairingKeyHttpRouteProvider> routes;

  Session() {
    auto pass = std::make_shared<stand_in::HttpPassThroughProvider>();
    auto dispatcher = std::make_shared<container::v1::ContainerDispatcherImpl>();
    dispatcher->registerMessageMapping("Echo", Address("demo/echo"), 0);
    dispatcher->registerMessageFactory("Echo", [](const container::v1::ContainerEntry& entry) {
      return std::make_unique<stand_in::TextMessage>(entry.content);
    });
    add("connector/http/router", std::make_shared<http::HttpRouterServiceProvider>(router));
    add("connector/http/localhostFilter", pass);
    add("connector/v1/httpNonce", pass);
    add("connector/http/session", pass);
    add("connector/v1/http", std::make_shared<stand_in::ContainerHttpProvider>(pool));
    add("connector/v1/clientType",
        std::make_shared<stand_in::ContainerPassThroughProvider>("ClientType"));
    add("connector/v1/container",
        std::make_shared<container::v1::ContainerDispatcherServiceProvider>(dispatcher));
    add("demo/echo", std::make_shared<stand_in::EchoServiceProvider>());
    add("connector/bayeux/webSocket", std::make_shared<stand_in::EchoWebSocketProvider>());
    add("connector/v1/pairingKey",
        std::make_shared<pairing_key::v1::PairingKeyHttpServiceProvider>(configuration));
    add("connector/v1/pairingKey/lengthCheck",
        std::make_shared<pairing_key::v1::LengthCheckServiceProvider>(configuration));
    add("connector/v1/pairingKey/bayeux",
        std::make_shared<pairing_key::BayeuxPairingKeyServiceProvider>(configuration));
    routes = std::make_unique<pairing_key::PairingKeyHttpRouteProvider>(
        router,
        Address("connector/http/localhostFilter", "connector/v1/httpNonce",
                "connector/http/session", "connector/v1/pairingKey", "connector/v1/http",
                "connector/v1/pairingKey/lengthCheck", "connector/v1/clientType",
                "connector/v1/container"),
        Address("connector/http/localhostFilter", "connector/v1/httpNonce",
                "connector/http/session", "connector/v1/pairingKey/bayeux",
                "connector/bayeux/webSocket", "connector/bayeux/service"));
  }

  void add(const std::string& address, std::shared_ptr<ServiceProvider> provider) {
    connector->addServiceProvider(address, std::move(provider));
  }

  void setKey(const std::string& key) {
    configuration->set("connector.pairingKey.key", std::string(key), "user");
  }

  // Posts a sealed JSON request as the web server would; returns status and body.
  std::pair<int, std::string> post(const std::string& sealedBody) {
    auto request = std::make_unique<HttpRequest>("post", "/messageservice/json/pairingkey",
                                                 http::HeaderMap{}, http::HeaderMap{},
                                                 stand_in::makeStreamedBody(pool, sealedBody, 16));
    std::unique_ptr<Message> reply =
        connector->handle(std::move(request), Address("connector/http/router")).get();
    auto* response = dynamic_cast<HttpResponse*>(reply.get());
    if (!response) return {0, ""};
    return {response->status, response->body ? stand_in::readWholeBody(response->body) : ""};
  }

  struct Socket {
    std::unique_ptr<Message> reply;
    std::shared_ptr<ClientEnd> in = std::make_shared<ClientEnd>();
    std::shared_ptr<ClientSender> out = std::make_shared<ClientSender>();
    bool accepted() const { return dynamic_cast<WebSocket*>(reply.get()) != nullptr; }
    int status() const {
      auto* r = dynamic_cast<HttpResponse*>(reply.get());
      return r ? r->status : 0;
    }
  };

  Socket upgrade(const std::string& pem) {
    auto request = std::make_unique<HttpRequest>("get", "/messageservice/async/pairingkey",
                                                 http::HeaderMap{{"upgrade", "websocket"}},
                                                 http::HeaderMap{{"pem", pem}});
    Socket socket;
    socket.reply = connector->handle(std::move(request), Address("connector/http/router")).get();
    if (auto* ws = dynamic_cast<WebSocket*>(socket.reply.get())) {
      ws->outgoing->subscribe(socket.in);
      socket.out->subscribe(ws->incoming);
    }
    return socket;
  }
};

int run() {
  fl::log::add_sink([](const fl::log::diagnostic_record& r) {
    std::cout << "    log [" << r.channel << ", level 0x" << std::hex << r.level << std::dec << "] "
              << r.message << "\n";
  });
  Session session;
  const std::string key = "phone-pairing-16";
  const std::string newKey = "re-paired-phone-key-24by";

  step("Without a pairing key every mobile request is turned away");
  {
    auto [status, body] = session.post(seal(key, echoRequest("hello", key.size())));
    std::cout << "    POST /messageservice/json/pairingkey -> " << status << " \"" << body
              << "\"\n";
    check(status == 503 && body.empty(), "503 with an empty body while no key is configured");
  }

  step("Pairing: the desktop stores a key, the phone learns it (" + std::to_string(key.size()) +
       " bytes; the key itself is never shown)");
  session.setKey(key);
  const auto stored = session.configuration->get("connector.pairingKey.key");
  check(stored && boost::get<std::string>(&*stored) && boost::get<std::string>(*stored) == key,
        "key set under \"connector.pairingKey.key\"");

  step("Sealed JSON request and sealed reply");
  {
    const std::string json = echoRequest("hello from the phone", key.size());
    const std::string sealed = seal(key, json);
    std::cout << "    request JSON : " << json << "\n    sealed body  : " << shorten(sealed)
              << "\n";
    auto [status, body] = session.post(sealed);
    std::cout << "    reply        : " << status << " " << shorten(body) << "\n";
    const std::string opened = open(key, body);
    std::cout << "    opened reply : " << opened << "\n";
    check(status == 200, "status 200");
    check(opened == R"({"replies":{"Echo":["echo: hello from the phone"]}})",
          "reply opens with the key and carries the echo");
  }

  step("A request sealed with another key");
  {
    auto [status, body] = session.post(seal("some-other-key-1", echoRequest("x", key.size())));
    std::cout << "    reply        : " << status << " " << body << "\n";
    check(status == 403 && body == http::makeJsonStatusBody(403, "Pairing key mismatch"),
          "403 \"Pairing key mismatch\", nothing reaches the services");
  }

  step("A request declaring a stale key length");
  {
    auto [status, body] = session.post(seal(key, echoRequest("x", 12)));
    std::cout << "    reply        : " << status << " " << body << "\n";
    check(status == 403 && body == http::makeJsonStatusBody(403, "Incorrect pairing key."),
          "403 \"Incorrect pairing key.\" from the length check");
  }

  step("Websocket upgrade with the \"pem\" token");
  Session::Socket socket = session.upgrade(pairing_key::makePairingToken(key));
  check(socket.accepted(), "upgrade accepted (status " + std::to_string(socket.status()) + ")");
  if (socket.accepted()) {
    const std::string frame = seal(key, R"({"channel":"/meta/connect"})");
    std::cout << "    client sends : " << shorten(frame) << "\n";
    socket.out->send(frame);
    auto frames = socket.in->frames();
    check(frames.size() == 1, "one frame comes back");
    if (!frames.empty()) {
      std::cout << "    client gets  : " << shorten(frames[0])
                << "\n    opened       : " << open(key, frames[0]) << "\n";
      check(open(key, frames[0]) == R"(echo: {"channel":"/meta/connect"})",
            "outgoing frame is sealed with the key");
    }
  }

  step("Key change: the desktop re-pairs with a new key (" + std::to_string(newKey.size()) +
       " bytes)");
  session.setKey(newKey);
  check(socket.in->completed(), "the live websocket's outgoing stream completed");
  {
    Session::Socket stale = session.upgrade(pairing_key::makePairingToken(key));
    check(!stale.accepted() && stale.status() == 500, "upgrade with the old token: 500");
    auto* response = dynamic_cast<HttpResponse*>(stale.reply.get());
    if (response)
      check(stand_in::readWholeBody(response->body) == "Bayeux protocol error.",
            "body \"Bayeux protocol error.\"");
  }
  Session::Socket renewed = session.upgrade(pairing_key::makePairingToken(newKey));
  check(renewed.accepted(), "upgrade with the new token accepted");
  if (renewed.accepted()) {
    renewed.out->send(seal(newKey, "ping"));
    auto frames = renewed.in->frames();
    check(frames.size() == 1 && open(newKey, frames[0]) == "echo: ping",
          "frames are sealed with the new key");
  }
  {
    auto [status, body] = session.post(seal(key, echoRequest("old", key.size())));
    check(status == 403, "HTTP request sealed with the old key: 403");
    auto [status2, body2] = session.post(seal(newKey, echoRequest("new", newKey.size())));
    check(status2 == 200 && open(newKey, body2) == R"({"replies":{"Echo":["echo: new"]}})",
          "HTTP request sealed with the new key: 200, reply sealed with it");
  }

  step("Unpairing: the key is emptied");
  session.setKey("");
  check(renewed.in->completed(), "the websocket opened under the new key is ended too");
  {
    auto [status, body] = session.post(seal(newKey, echoRequest("x", newKey.size())));
    check(status == 503, "HTTP requests get 503 again");
  }

  std::cout << "\n"
            << (failures == 0 ? "Session completed as expected." : "Session FAILED: ")
            << (failures == 0 ? "" : std::to_string(failures) + " step(s) misbehaved.") << "\n";
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::exception& e) {
    std::cerr << "mobile_session: " << e.what() << "\n";
    return 1;
  }
}
