// Commands of the environment program for the main job: a mobile client's
// session against the routes and providers that the connector host wired.
// Built into ostrel from here, since the client seals with the pairing-key
// cipher of this system; the environment itself knows nothing of it.

#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <variant>

#include "command_table.h"
#include "connector/configuration/configuration_messages.h"
#include "connector/container/v1/container_dispatcher.h"
#include "connector/http/http_response.h"
#include "connector/http/http_router_service_provider.h"
#include "connector/http/poco_https_server.h"
#include "connector/http/web_server.h"
#include "connector/stand_in/mobile_route_hops.h"
#include "connector/stand_in/recorder.h"
#include "connector/stand_in/web_client.h"
#include "connector_lookup.h"
#include "mobile_client.h"

namespace ostrel {
namespace {

using namespace connector;
using namespace mobile_client;

// The key of the phone paired by the last pairingKey, which the mobile
// session seals with. A secret: never shown, never taken from a statement
// (the program echoes statements).
std::string& pairedKey() {
  static std::string key;
  return key;
}

std::string newPairingKey() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string key;
  for (int i = 0; i < 24; ++i) key += kAlphabet[pick(random)];
  return key;
}

// Pairs a phone: makes a new pairing key and sets it through the connector's
// configuration provider. Only the key's length is shown.
void pairingKey(Interpreter& in, const std::vector<Value>&) {
  const std::string key = newPairingKey();
  auto reply = registeredConnector()
                   ->handle(std::make_unique<configuration::ConfigurationSet>(
                                "connector.pairingKey.key", key, "user"),
                            Address("connector/configuration"))
                   .get();
  if (!dynamic_cast<configuration::ConfigurationSetReply*>(reply.get())) {
    throw std::runtime_error("The configuration provider did not answer the setting.");
  }
  pairedKey() = key;
  in.out() << "Pairing key set through connector/configuration (" << key.size()
           << " bytes; not shown).\n";
}

// What a service area's message map does for its messages, for the length
// of a session: "Echo" goes to the host's echo provider.
class EchoMapping {
 public:
  explicit EchoMapping(Connector& connector)
      : stage_(dynamic_cast<container::v1::ContainerDispatcherServiceProvider*>(
            connector.getServiceProvider("connector/v1/container").get())) {
    if (!stage_) throw std::runtime_error("No container dispatcher on connector/v1/container.");
    stage_->dispatcher()->registerMessageMapping("Echo", Address("echo"), 0);
    stage_->dispatcher()->registerMessageFactory(
        "Echo", [](const container::v1::ContainerEntry& e) {
          return std::make_unique<stand_in::TextMessage>(e.content);
        });
  }
  ~EchoMapping() { stage_->dispatcher()->deregisterMessageMapping("Echo"); }
  EchoMapping(const EchoMapping&) = delete;
  EchoMapping& operator=(const EchoMapping&) = delete;

 private:
  container::v1::ContainerDispatcherServiceProvider* stage_;
};

struct Check {
  Interpreter& in;
  int failures = 0;
  void operator()(bool ok, const std::string& what) {
    in.out() << "  " << (ok ? "ok      " : "FAILED  ") << what << "\n";
    failures += ok ? 0 : 1;
  }
};

// The paired phone: a sealed JSON request and a refused one, then a
// websocket with a sealed frame each way, all through "connector/http/router"
// as the web server sends them.
void mobileSession(Interpreter& in, const std::vector<Value>&) {
  const std::string key = pairedKey();
  if (key.empty()) throw std::runtime_error("No phone is paired: run pairingKey first.");
  std::shared_ptr<Connector> connector = registeredConnector();
  EchoMapping echo(*connector);

  auto pool = std::make_shared<stand_in::WorkerPool>(2);
  auto post = [&](const std::string& sealKey, const std::string& json) {
    auto request = std::make_unique<http::HttpRequest>(
        "post", "/messageservice/json/pairingkey", http::HeaderMap{}, http::HeaderMap{},
        stand_in::makeStreamedBody(pool, seal(sealKey, json), 16));
    std::unique_ptr<Message> reply =
        connector->handle(std::move(request), Address("connector/http/router")).get();
    auto* response = dynamic_cast<http::HttpResponse*>(reply.get());
    if (!response) return std::pair<int, std::string>{0, ""};
    return std::pair<int, std::string>{
        response->status, response->body ? stand_in::readWholeBody(response->body) : ""};
  };

  Check check{in};
  auto [status, body] = post(key, echoRequest("hello from the phone", key.size()));
  in.out() << "  POST /messageservice/json/pairingkey -> " << status
           << ", opened: " << open(key, body) << "\n";
  check(
      status == 200 && open(key, body) == R"({"replies":{"Echo":["echo: hello from the phone"]}})",
      "sealed request answered with a sealed echo");
  auto [wrongStatus, wrongBody] = post("not-the-pairing-key", echoRequest("x", key.size()));
  check(wrongStatus == 403 && wrongBody == http::makeJsonStatusBody(403, "Pairing key mismatch"),
        "request sealed with another key: 403 \"Pairing key mismatch\"");

  auto upgrade = std::make_unique<http::HttpRequest>(
      "get", "/messageservice/async/pairingkey", http::HeaderMap{{"upgrade", "websocket"}},
      http::HeaderMap{{"pem", pairing_key::makePairingToken(key)}});
  std::unique_ptr<Message> reply =
      connector->handle(std::move(upgrade), Address("connector/http/router")).get();
  auto* socket = dynamic_cast<http::WebSocket*>(reply.get());
  check(socket != nullptr, "websocket upgrade with the pairing token accepted");
  if (socket) {
    auto fromServer = std::make_shared<ClientEnd>();
    auto toServer = std::make_shared<ClientSender>();
    socket->outgoing->subscribe(fromServer);
    toServer->subscribe(socket->incoming);
    toServer->send(seal(key, "ping"));
    auto frames = fromServer->frames();
    check(frames.size() == 1 && open(key, frames[0]) == "echo: ping",
          "a sealed frame comes back sealed with the key");
  }
  if (check.failures) throw std::runtime_error("The mobile session misbehaved.");
  in.out() << "Mobile session completed as expected.\n";
}

// The HTTP router's route table, as the router provider routes by it.
void routes(Interpreter& in, const std::vector<Value>&) {
  auto* entry = dynamic_cast<http::HttpRouterServiceProvider*>(
      registeredConnector()->getServiceProvider("connector/http/router").get());
  if (!entry) throw std::runtime_error("No router provider on connector/http/router.");
  http::HttpRouter::RouteTable table = entry->router()->listRoutes();
  in.out() << "Route table: " << table.size() << " routes\n";
  for (const auto& [path, chain] : table) {
    in.out() << "  \"" << path << "\" -> " << chain.toString() << "\n";
  }
}

// The paired phone over real connections: the registered connector is served
// on a free loopback port for the length of the session (the server goes
// before the command returns, so that it keeps nothing of the connector), and
// the phone posts sealed requests, is refused with a wrong key and runs a
// websocket with the "pem" token until the pairing key changes.
void webSession(Interpreter& in, const std::vector<Value>&) {
  const std::string key = pairedKey();
  if (key.empty()) throw std::runtime_error("No phone is paired: run pairingKey first.");
  http::WebServer server(registeredConnector(), http::WebServerSettings{});
  server.start();
  in.out() << "Serving the connector on 127.0.0.1:" << server.port() << "\n";
  const stand_in::WebEndpoint endpoint{server.port(), false, {}};
  EchoMapping echo(*registeredConnector());
  Check check{in};
  stand_in::WebClient client(endpoint);
  const std::string json = echoRequest("hello over the wire", key.size());
  stand_in::WebReply sealed =
      client.request("POST", "/messageservice/json/pairingkey", seal(key, json));
  in.out() << "  POST /messageservice/json/pairingkey -> " << sealed.status
           << ", opened: " << open(key, sealed.body) << "\n";
  check(sealed.status == 200 &&
            open(key, sealed.body) == R"({"replies":{"Echo":["echo: hello over the wire"]}})",
        "a sealed request gets a sealed echo over the wire");
  stand_in::WebReply wrong =
      client.request("POST", "/messageservice/json/pairingkey", seal("some-other-key-1", json));
  in.out() << "  with another key -> " << wrong.status << " " << wrong.body << "\n";
  check(wrong.status == 403, "a request sealed with another key gets 403");
  {
    stand_in::WebSocketClient socket(endpoint, "/messageservice/async/pairingkey",
                                     http::HeaderMap{{"pem", pairing_key::makePairingToken(key)}});
    socket.sendText(seal(key, "ping"));
    stand_in::WebSocketClient::Received frame = socket.receive();
    check(!frame.closed && open(key, frame.payload) == "echo: ping",
          "a sealed frame comes back sealed with the key on the websocket");
    registeredConnector()
        ->handle(std::make_unique<configuration::ConfigurationSet>("connector.pairingKey.key",
                                                                   newPairingKey(), "user"),
                 Address("connector/configuration"))
        .get();
    stand_in::WebSocketClient::Received end = socket.receive();
    check(end.closed && end.closeStatus == 1000,
          "a key change closes the live websocket with a normal close frame");
  }
  pairedKey().clear();
  check(server.stop(), "the server stops with its connections ended");
  if (check.failures != 0) throw std::runtime_error("The phone's session over the wire failed.");
}

volatile std::sig_atomic_t interrupted = 0;

// Serves the registered connector until SIGINT or SIGTERM, so that any client
// can be pointed at it: on a free loopback port, or with the web server's
// settings (TLS included) from a settings file (readWebServerSettingsFile),
// a port given as a number taking the place of the file's.
void serve(Interpreter& in, const std::vector<Value>& args) {
  http::WebServerSettings settings;
  std::optional<std::uint16_t> port;
  for (const Value& arg : args) {
    if (const auto* file = std::get_if<std::string>(&arg.data)) {
      settings = http::readWebServerSettingsFile(*file);
    } else if (const auto* number = std::get_if<double>(&arg.data);
               number && *number >= 0 && *number <= 65535) {
      port = static_cast<std::uint16_t>(*number);
    } else {
      throw std::runtime_error("serve takes a port number and a settings file.");
    }
  }
  if (port) settings.port = *port;
  if (settings.secure) http::PocoHttpsServer::initializeConnectorSSL();
  http::WebServer server(registeredConnector(), settings);
  server.start();
  interrupted = 0;
  auto previousInt = std::signal(SIGINT, [](int) { interrupted = 1; });
  auto previousTerm = std::signal(SIGTERM, [](int) { interrupted = 1; });
  in.out() << "serving on " << settings.host << ":" << server.port()
           << (server.secure() ? " over TLS" : "") << "; interrupt to stop" << std::endl;
  while (!interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  server.stop();
  in.out() << "stopped serving\n";
}

// The stand-ins track what they build only while recording, which is off
// unless switched on, so that a long session keeps no record.
void record(Interpreter& in, const std::vector<Value>&) {
  stand_in::recorder::setRecording(true);
  in.out() << "Recording the connector objects.\n";
}

// What the connector stand-ins built while recording and is still alive.
void alive(Interpreter& in, const std::vector<Value>&) {
  auto objects = stand_in::recorder::liveObjects();
  in.out() << "Connector objects alive: " << objects.size() << "\n";
  for (const auto& object : objects) in.out() << "  " << object.identity << "\n";
}

const CommandRegistrar kPairingKey{
    {"pairingKey", "pairingKey",
     "Pairs a phone: a new pairing key, set through the connector's configuration provider.",
     &pairingKey}};
const CommandRegistrar kMobileSession{
    {"mobileSession", "mobileSession",
     "Runs the paired phone's session against the connector's routes.", &mobileSession}};
const CommandRegistrar kWebSession{
    {"webSession", "webSession",
     "Serves the connector on a loopback port and runs the paired phone's session over it.",
     &webSession}};
const CommandRegistrar kServe{
    {"serve", "serve [port] ['settings file']",
     "Serves the connector until interrupted, after printing the port; with a settings file "
     "(connector.webServer.* = value lines) the web server's settings come from it.",
     &serve}};
const CommandRegistrar kRoutes{
    {"routes", "routes", "Lists the HTTP router's routes of the registered connector.", &routes}};
const CommandRegistrar kRecord{
    {"record", "record", "Records the connector objects built from now on, for alive.", &record}};
const CommandRegistrar kAlive{
    {"alive", "alive", "Lists the connector objects that are alive.", &alive}};

}  // namespace
}  // namespace ostrel
