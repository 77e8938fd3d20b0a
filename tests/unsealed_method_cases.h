#pragma once

// Requests on the sealed JSON route by every method but POST, sent as raw
// bytes over real connections to a web server in front of the route. The
// pairing-key hop passes "get" on untouched, so none of them may reach a hop
// behind the container stage (the length check, the client-type stage, the
// dispatcher, the service) or carry back what one wrote; a sealed POST still
// goes all the way. Written once for any wiring of the route; each test file
// instantiates it with its own (the demo's routes, the host's).
//
// A Wiring is default-constructible and offers:
//   std::shared_ptr<Connector> connector();         the connector with the route
//   void setKey(const std::string&);                 the pairing key, through the
//                                                    configuration service
//   std::unique_ptr<http::WebServer> server();       a server for the connector,
//                                                    as its program serves it
//   static constexpr const char* kEchoAddress;       the service of "Echo"
// and registers an "Echo" container message that answers "echo: <text>".

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connector/connector.h"
#include "connector/http/http_response.h"
#include "connector/http/web_server.h"
#include "connector/service_provider.h"
#include "connector/stand_in/web_client.h"
#include "mobile_messages.h"
#include "ostrel/diagnostic_logger.h"

namespace connector::pairing_key::unsealed_cases {

using loopback::echoReply;
using loopback::echoRequest;
using loopback::open;
using loopback::seal;

const std::string kKey = "e2e-pairing-key!";

// Stands at a hop's address in front of the provider that was there, and
// counts the messages that reach it.
class CountingHop : public ServiceProvider {
 public:
  explicit CountingHop(std::shared_ptr<ServiceProvider> provider)
      : provider_(std::move(provider)) {}

  Future<std::unique_ptr<Message>> deliver(std::unique_ptr<Message>&& message, Address&& address,
                                           std::shared_ptr<Context>&& context) override {
    ++calls;
    return provider_->deliver(std::move(message), std::move(address), std::move(context));
  }

  std::atomic<int> calls{0};

 private:
  std::shared_ptr<ServiceProvider> provider_;
};

struct WireReply {
  int status = 0;
  std::string head;   // the status line and headers, each line ended by CRLF
  std::string body;   // all after the head
  std::string bytes;  // all that came
};

template <class Wiring>
class UnsealedMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    wiring_.setKey(kKey);
    const std::shared_ptr<Connector> connector = wiring_.connector();
    for (const std::string& address : hopsBehindTheStage()) {
      std::shared_ptr<ServiceProvider> provider = connector->getServiceProvider(address);
      ASSERT_NE(provider, nullptr) << address;
      auto hop = std::make_shared<CountingHop>(std::move(provider));
      connector->addServiceProvider(address, hop);
      behind_.emplace_back(address, std::move(hop));
    }
    server_ = wiring_.server();
    server_->start();
  }

  // One request on a connection of its own, which the server closes after
  // the reply.
  WireReply exchange(const std::string& method, const std::string& body) {
    stand_in::RawConnection connection(server_->port());
    std::string request = method + " /messageservice/json/pairingkey HTTP/1.1\r\n" +
                          "Host: 127.0.0.1\r\nConnection: close\r\n";
    if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    connection.send(request + "\r\n" + body);
    WireReply reply;
    reply.bytes = connection.readUntilClosed(std::chrono::seconds(10)).bytes;
    const std::size_t end = reply.bytes.find("\r\n\r\n");
    if (reply.bytes.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return reply;
    reply.status = std::stoi(reply.bytes.substr(9, 3));
    reply.head = reply.bytes.substr(0, end + 2);
    reply.body = reply.bytes.substr(end + 4);
    return reply;
  }

  static std::vector<std::string> hopsBehindTheStage() {
    return {"connector/v1/pairingKey/lengthCheck", "connector/v1/clientType",
            "connector/v1/container", Wiring::kEchoAddress};
  }

  // "<address>: <calls>" for each hop behind the container stage.
  std::vector<std::string> callsBehind() const {
    std::vector<std::string> calls;
    for (const auto& [address, hop] : behind_) {
      calls.push_back(address + ": " + std::to_string(hop->calls.load()));
    }
    return calls;
  }

  void resetCalls() {
    for (const auto& hop : behind_) hop.second->calls = 0;
  }

  static std::vector<std::string> callsEach(int n) {
    std::vector<std::string> calls;
    for (const std::string& address : hopsBehindTheStage()) {
      calls.push_back(address + ": " + std::to_string(n));
    }
    return calls;
  }

  fl::log::capturing_sink log_;  // keeps the providers' records off the test output
  Wiring wiring_;
  std::vector<std::pair<std::string, std::shared_ptr<CountingHop>>> behind_;
  std::unique_ptr<http::WebServer> server_;
};

TYPED_TEST_SUITE_P(UnsealedMethods);

// A container body that declares the key's true length, so that each hop
// behind the stage would let it through to the service.
TYPED_TEST_P(UnsealedMethods, NoMethodButPostReachesAHopBehindTheContainerStage) {
  const std::string container = echoRequest("unsealed!", kKey.size());
  const std::string sealed = seal(kKey, echoRequest("sealed!", kKey.size()));
  const std::string refused = "Method not allowed.";
  const std::string mismatch = http::makeJsonStatusBody(403, "Pairing key mismatch");
  // The pairing-key hop masks every refusal of a sealed request but 200.
  const std::string masked = http::makeJsonStatusBody(403, "Error.");
  struct Case {
    const char* method;
    std::string body;
    int status;
    std::string reply;
  };
  const Case cases[] = {
      // Passed on untouched by the pairing-key hop: refused by the stage.
      {"GET", container, 405, refused},
      {"GET", "", 405, refused},
      {"GET", sealed, 405, refused},
      // Opened by the pairing-key hop, which a body not sealed with the key
      // does not pass.
      {"HEAD", container, 403, mismatch},
      {"PUT", container, 403, mismatch},
      {"DELETE", container, 403, mismatch},
      {"OPTIONS", container, 403, mismatch},
      {"PATCH", container, 403, mismatch},
      // Sealed with the key, opened, and refused by the stage.
      {"HEAD", sealed, 403, masked},
      {"PUT", sealed, 403, masked},
      {"DELETE", sealed, 403, masked},
      {"OPTIONS", sealed, 403, masked},
      {"PATCH", sealed, 403, masked},
  };
  for (const Case& c : cases) {
    const std::string label =
        std::string(c.method) + (c.body.empty()     ? " without a body"
                                 : c.body == sealed ? " with a sealed body"
                                                    : " with a container body");
    this->resetCalls();
    const WireReply reply = this->exchange(c.method, c.body);
    EXPECT_EQ(reply.status, c.status) << label << "\n" << reply.bytes;
    // A reply to HEAD has no body by the rules, whether or not a server sends one.
    if (std::string(c.method) != "HEAD") {
      EXPECT_EQ(reply.body, c.reply) << label;
    }
    if (c.status == 405) {
      EXPECT_NE(reply.head.find("\r\nAllow: POST\r\n"), std::string::npos) << label << "\n"
                                                                           << reply.head;
    }
    EXPECT_EQ(reply.bytes.find("echo:"), std::string::npos) << label;
    EXPECT_EQ(this->callsBehind(), this->callsEach(0)) << label;
  }
}

TYPED_TEST_P(UnsealedMethods, SealedPostGoesThroughEveryHopBehindTheContainerStage) {
  const WireReply reply = this->exchange("POST", seal(kKey, echoRequest("sealed!", kKey.size())));
  ASSERT_EQ(reply.status, 200) << reply.bytes;
  EXPECT_EQ(open(kKey, reply.body), echoReply("sealed!"));
  EXPECT_EQ(this->callsBehind(), this->callsEach(1));
}

REGISTER_TYPED_TEST_SUITE_P(UnsealedMethods, NoMethodButPostReachesAHopBehindTheContainerStage,
                            SealedPostGoesThroughEveryHopBehindTheContainerStage);

}  // namespace connector::pairing_key::unsealed_cases
