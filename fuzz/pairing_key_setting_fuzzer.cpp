// Sets arbitrary values of the pairing-key setting, of every kind a setting
// may hold, while the three providers that follow it watch. After each value
// every provider must act on the same key: the value when it is a text, no
// key otherwise (a value of another kind withdraws the key).
//
// Input: records of one byte choosing the kind, then its payload (a length
// byte and that many bytes for texts and lists, four bytes for numbers).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "connector/configuration/configuration.h"
#include "connector/container/v1/container_request.h"
#include "connector/http/http_request.h"
#include "connector/http/http_response.h"
#include "connector/pairing_key/bayeux_pairing_key_service_provider.h"
#include "connector/pairing_key/pairing_key_cipher.h"
#include "connector/pairing_key/v1/length_check_service_provider.h"
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"
#include "connector/stand_in/recorder.h"
#include "ostrel/diagnostic_logger.h"

namespace {

namespace pk = connector::pairing_key;
using connector::Address;
using connector::Future;
using connector::Message;
using connector::configuration::OptionValue;

void require(bool condition) {
  if (!condition) std::abort();
}

// The next hop: counts what reaches it and fails it, which the providers
// pass back.
class CountingContext : public connector::Context {
 public:
  using Context::handle;
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<Message>&&, Address&&) override {
    ++calls;
    return connector::makeFailedFuture(std::runtime_error("end of the chain"));
  }
  int calls = 0;
};

void settle(Future<std::unique_ptr<Message>> reply) {
  try {
    reply.get();
  } catch (const std::exception&) {
  }
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string text() {
    std::string s;
    for (std::size_t n = byte(); n > 0 && !done(); --n) s += static_cast<char>(byte());
    return s;
  }
  std::uint32_t word() {
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = w << 8 | byte();
    return w;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

OptionValue nextValue(Reader& in) {
  switch (in.byte() % 8) {
    case 0:
    case 1:
      return in.text();
    case 2:
      return static_cast<int>(in.word());
    case 3: {
      const std::string narrow = in.text();
      return std::wstring(narrow.begin(), narrow.end());
    }
    case 4:
      return std::vector<std::string>{in.text()};
    case 5:
      return (in.byte() & 1) != 0;
    case 6: {
      const std::uint32_t w = in.word();
      float f;
      std::memcpy(&f, &w, sizeof f);
      return static_cast<double>(f);
    }
    default:
      return std::vector<int>{static_cast<int>(in.word())};
  }
}

bool reachesNextHop(pk::v1::PairingKeyHttpServiceProvider& http) {
  auto next = std::make_shared<CountingContext>();
  settle(http.handle(std::make_unique<connector::http::HttpRequest>("get", "/"), Address("next"),
                     next));
  return next->calls == 1;
}

bool reachesNextHop(pk::v1::LengthCheckServiceProvider& check, std::size_t length) {
  auto next = std::make_shared<CountingContext>();
  auto request = std::make_unique<connector::container::v1::ContainerRequest>();
  request->entries["ClientType"].push_back({"mobile", {{"pklen", std::to_string(length)}}});
  settle(check.handle(std::move(request), Address("next"), next));
  return next->calls == 1;
}

bool reachesNextHop(pk::BayeuxPairingKeyServiceProvider& gate, const std::string& tokenKey) {
  auto next = std::make_shared<CountingContext>();
  auto request = std::make_unique<connector::http::HttpRequest>("get", "/bayeux");
  request->headers.emplace("upgrade", "websocket");
  request->cookies.emplace("pem", pk::makePairingToken(tokenKey));
  settle(gate.handle(std::move(request), Address("next"), next));
  return next->calls == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fl::log::capturing_sink quiet;  // the warnings would flood the output
  auto configuration = std::make_shared<connector::configuration::ConfigurationImpl>();
  auto http = std::make_shared<pk::v1::PairingKeyHttpServiceProvider>(configuration);
  auto check = std::make_shared<pk::v1::LengthCheckServiceProvider>(configuration);
  auto gate = std::make_shared<pk::BayeuxPairingKeyServiceProvider>(configuration);
  Reader in(data, size);
  while (!in.done()) {
    const OptionValue value = nextValue(in);
    configuration->set("connector.pairingKey.key", value, "user");
    const std::string* text = boost::get<std::string>(&value);
    const std::string key = text ? *text : std::string();
    require(reachesNextHop(*http) == !key.empty());
    require(reachesNextHop(*check, key.size()) == !key.empty());
    const bool validKey = key.size() >= 5 && key.size() <= 32;
    require(reachesNextHop(*gate, validKey ? key : std::string("other-key")) == validKey);
  }
  quiet.clear();
  // Nothing of one input may stay for the next: the connector stand-ins keep
  // no record in a program that does not switch it on.
  require(connector::stand_in::recorder::lines().empty());
  return 0;
}
