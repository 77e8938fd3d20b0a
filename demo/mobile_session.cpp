// Plays one mobile client session against the pairing-key security on the
// connector stand-in, served by the web server on a loopback port and reached
// over real connections, and prints each step: pairing, a sealed JSON request and
// its sealed reply, refusals, a websocket with sealed frames both ways, and a
// key change with what it does to live and new connections. Exits 0 when
// every step behaves as expected, 1 otherwise.
//
//   mobile_session [--port N]                 the session (N = 0: a free port)
//   mobile_session --serve [--settings FILE] [--port N] [--key K] [--max-messages M]
//       serves the routes until interrupted, after printing the port; with
//       FILE the web server's settings (TLS included) are read from it (see
//       readWebServerSettingsFile), N overriding its port; with K the pairing
//       key is set first; with M the container stage takes up to M messages
//       a request (ContainerStageSettings::maxMessagesPerRequest)

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <boost/variant/get.hpp>

#include "connector/http/http_response.h"
#include "connector/http/poco_https_server.h"
#include "connector/http/web_server.h"
#include "connector/stand_in/web_client.h"
#include "mobile_client.h"
#include "mobile_route_assembly.h"
#include "ostrel/diagnostic_logger.h"

namespace {

using namespace connector;
using mobile_client::echoRequest;
using mobile_client::open;
using mobile_client::seal;
using stand_in::WebSocketClient;

// Goes up once for each failed check and is read only after the last step of run, where it decides
// the closing text and the exit status.
int failures = 0;

// Never throws or stops the session, so code after a failed check still runs and must guard
// itself, as the tests of socket and renewed do.
void check(bool ok, const std::string& what) {
  std::cout << "    " << (ok ? "ok      " : "FAILED  ") << what << "\n";
  if (!ok) ++failures;
}

void step(const std::string& title) { std::cout << "\n== " << title << "\n"; }

// Texts of up to 72 characters pass unchanged. A 100-character one becomes its first 60 characters
// followed by "... (100 chars)".
std::string shorten(const std::string& text) {
  return text.size() <= 72 ? text
                           : text.substr(0, 60) + "... (" + std::to_string(text.size()) + " chars)";
}

// The demo's connector, served on a loopback port; the client talks to it
// over real connections.
struct Session {
  explicit Session(http::WebServerSettings settings, stand_in::ContainerStageSettings stage = {})
      : routes(4, stage) {
    if (settings.secure) http::PocoHttpsServer::initializeConnectorSSL();
    server = std::make_unique<http::WebServer>(routes.connector, routes.router, settings);
    server->start();
    client = std::make_unique<stand_in::WebClient>(endpoint());
  }

  void setKey(const std::string& key) { routes.setKey(key); }

  stand_in::WebEndpoint endpoint() const { return {server->port(), false, {}}; }

  // Posts a sealed JSON request; returns status and body.
  std::pair<int, std::string> post(const std::string& sealedBody) {
    // The body goes out exactly as given. Sealing is left to the caller, which lets a step use a
    // wrong key or a wrong declared length.
    stand_in::WebReply reply = client->request("POST", loopback::kJsonRoute, sealedBody);
    return {reply.status, reply.body};
  }

  // An upgrade with the "pem" cookie; empty when refused, with the status
  // and body of the refusal in refusal.
  std::unique_ptr<stand_in::WebSocketClient> upgrade(const std::string& pem,
                                                     std::pair<int, std::string>* refusal) {
    // Used only by the plain second request in the catch block; WebSocketClient gets the cookie
    // alone.
    const http::HeaderMap headers{{"Connection", "Upgrade"},
                                  {"Upgrade", "websocket"},
                                  {"Sec-WebSocket-Version", "13"},
                                  {"Sec-WebSocket-Key", "ZGVtby1jbGllbnQta2V5MQ=="},
                                  {"Cookie", "pem=" + pem}};
    // Only a std::runtime_error counts as a refusal. Other exceptions pass through run to main and
    // end the program with 1.
    try {
      return std::make_unique<stand_in::WebSocketClient>(endpoint(), loopback::kAsyncRoute,
                                                         http::HeaderMap{{"pem", pem}});
    } catch (const std::runtime_error&) {
      // Ask once more without upgrading, to show what the refusal says.
      stand_in::WebReply reply =
          stand_in::WebClient(endpoint()).request("GET", loopback::kAsyncRoute, "", headers);
      // Written only on refusal, so after an accepted upgrade the caller's pair keeps its old
      // content. Callers that don't need the reason pass nullptr.
      if (refusal) *refusal = {reply.status, reply.body};
      return nullptr;
    }
  }

  loopback::MobileRoutes routes;
  std::unique_ptr<http::WebServer> server;
  std::unique_ptr<stand_in::WebClient> client;
};

int run(std::uint16_t port) {
  fl::log::add_sink([](const fl::log::diagnostic_record& r) {
    std::cout << "    log [" << r.channel << ", level 0x" << std::hex << r.level << std::dec << "] "
              << r.message << "\n";
  });
  http::WebServerSettings settings;
  settings.port = port;
  Session session(settings);
  std::cout << "serving on 127.0.0.1:" << session.server->port() << "\n";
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
  const auto stored = session.routes.configuration->get("connector.pairingKey.key");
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
  std::unique_ptr<WebSocketClient> socket =
      session.upgrade(pairing_key::makePairingToken(key), nullptr);
  check(socket != nullptr, "upgrade accepted (status 101)");
  if (socket) {
    const std::string frame = seal(key, R"({"channel":"/meta/connect"})");
    std::cout << "    client sends : " << shorten(frame) << "\n";
    socket->sendText(frame);
    WebSocketClient::Received received = socket->receive();
    check(!received.closed, "a frame comes back");
    std::cout << "    client gets  : " << shorten(received.payload)
              << "\n    opened       : " << open(key, received.payload) << "\n";
    check(open(key, received.payload) == R"(echo: {"channel":"/meta/connect"})",
          "outgoing frame is sealed with the key");
  }

  step("Key change: the desktop re-pairs with a new key (" + std::to_string(newKey.size()) +
       " bytes)");
  session.setKey(newKey);
  if (socket) {
    WebSocketClient::Received end = socket->receive();
    check(end.closed && end.closeStatus == 1000,
          "the live websocket is closed with a normal close frame (" +
              std::to_string(end.closeStatus) + ")");
  }
  {
    std::pair<int, std::string> refusal;
    auto stale = session.upgrade(pairing_key::makePairingToken(key), &refusal);
    std::cout << "    old token    : " << refusal.first << " \"" << refusal.second << "\"\n";
    check(!stale && refusal.first == 500, "upgrade with the old token: 500");
    check(refusal.second == "Bayeux protocol error.", "body \"Bayeux protocol error.\"");
  }
  std::unique_ptr<WebSocketClient> renewed =
      session.upgrade(pairing_key::makePairingToken(newKey), nullptr);
  check(renewed != nullptr, "upgrade with the new token accepted");
  if (renewed) {
    renewed->sendText(seal(newKey, "ping"));
    WebSocketClient::Received received = renewed->receive();
    check(!received.closed && open(newKey, received.payload) == "echo: ping",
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
  if (renewed) {
    check(renewed->receive().closeStatus == 1000,
          "the websocket opened under the new key is closed too");
  }
  {
    auto [status, body] = session.post(seal(newKey, echoRequest("x", newKey.size())));
    check(status == 503, "HTTP requests get 503 again");
  }

  std::cout << "\n"
            << (failures == 0 ? "Session completed as expected." : "Session FAILED: ")
            << (failures == 0 ? "" : std::to_string(failures) + " step(s) misbehaved.") << "\n";
  return failures == 0 ? 0 : 1;
}

// A type that a signal handler may portably write; volatile makes the loop in serve read it afresh
// each time.
volatile std::sig_atomic_t interrupted = 0;

// Serves the routes until SIGINT or SIGTERM.
int serve(const http::WebServerSettings& settings, const stand_in::ContainerStageSettings& stage,
          const char* key) {
  Session session(settings, stage);
  if (key) session.setKey(key);
  std::signal(SIGINT, [](int) { interrupted = 1; });
  std::signal(SIGTERM, [](int) { interrupted = 1; });
  std::cout << "serving on " << settings.host << ":" << session.server->port()
            << (session.server->secure() ? " over TLS" : "") << "\n"
            << (key ? "pairing key set" : "no pairing key set") << "; interrupt to stop"
            << std::endl;
  while (!interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  session.server->stop();
  std::cout << "stopped" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool serving = false;
  std::optional<std::uint16_t> port;
  const char* key = nullptr;
  const char* settingsFile = nullptr;
  stand_in::ContainerStageSettings stage;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--serve") {
      serving = true;
    } else if (arg == "--port" && i + 1 < argc) {
      port = static_cast<std::uint16_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--key" && i + 1 < argc) {
      key = argv[++i];
    } else if (arg == "--settings" && i + 1 < argc) {
      settingsFile = argv[++i];
    } else if (arg == "--max-messages" && i + 1 < argc) {
      stage.maxMessagesPerRequest = std::strtoull(argv[++i], nullptr, 10);
    } else {
      std::cerr
          << "usage: mobile_session [--serve [--settings FILE] [--max-messages M]] [--port N] "
             "[--key KEY]\n";
      return 2;
    }
  }
  try {
    http::WebServerSettings settings;
    if (settingsFile) settings = http::readWebServerSettingsFile(settingsFile);
    if (port) settings.port = *port;
    return serving ? serve(settings, stage, key) : run(port.value_or(0));
  } catch (const std::exception& e) {
    std::cerr << "mobile_session: " << e.what() << "\n";
    return 1;
  }
}
