/*
 * Compares the key length a client declares with that of the configured key, then passes the
 * container request on or answers with a failed future. The length sits in a mutex-guarded holder
 * that the constructors fill, the setting callback updates and the request handler reads once per
 * request. A key change thus counts from the next request on, and keys of equal length look the
 * same here.
 */
#include "connector/pairing_key/v1/length_check_service_provider.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "connector/context_handle.h"
#include "connector/pairing_key/pairing_key_cipher.h"
#include "watched_key.h"

namespace connector::pairing_key {
namespace detail {

class SharedKeyLength {
 public:
  explicit SharedKeyLength(std::size_t length = 0) : length_(length) {}

  std::size_t get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return length_;
  }

  void set(std::size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    length_ = length;
  }

 private:
  mutable std::mutex mutex_;
  std::size_t length_;
};

}  // namespace detail

namespace v1 {
namespace {

using container::v1::ContainerRequest;

Future<std::unique_ptr<Message>> incorrectKey() {
  return makeFailedFuture(std::runtime_error("Incorrect pairing key."));
}

}  // namespace

LengthCheckServiceProvider::LengthCheckServiceProvider(const std::string& key)
    : keyLength_(std::make_shared<detail::SharedKeyLength>(key.size())) {}

LengthCheckServiceProvider::LengthCheckServiceProvider(
    std::shared_ptr<configuration::Configuration> configuration)
    : keyLength_(std::make_shared<detail::SharedKeyLength>()) {
  if (!configuration) return;
  // The callback holds its own share of the length, so a late call still writes to a live object.
  cancellers_.push_back(detail::watchPairingKey(
      *configuration,
      [length = keyLength_](const std::string& text) { length->set(text.size()); }));
}

LengthCheckServiceProvider::~LengthCheckServiceProvider() {
  for (auto& canceller : cancellers_) canceller->cancel();
}

Future<std::unique_ptr<Message>> LengthCheckServiceProvider::handle(
    std::unique_ptr<container::v1::ContainerResponse>&& response, Address&& address,
    std::shared_ptr<Context>&& context) {
  return makeFailedFuture(
      std::runtime_error("LengthCheckServiceProvider response handler not implemented."));
}

Future<std::unique_ptr<Message>> LengthCheckServiceProvider::handle(
    std::unique_ptr<ContainerRequest>&& request, Address&& address,
    std::shared_ptr<Context>&& context) {
  const std::size_t keyLength = keyLength_->get();
  const auto clientType = request->entries.find("ClientType");
  // An entry without values passes like a missing one, which also keeps front() valid below.
  if (clientType != request->entries.end() && !clientType->second.empty()) {
    // Zero means no key; testing it first refuses even a declared "0".
    if (keyLength == 0) return incorrectKey();
    const auto& properties = clientType->second.front().properties;
    auto declared = properties.find("pklen");
    if (declared == properties.end()) declared = properties.find("PKLEN");
    // With a 6-byte key "6" and "06" pass, while "5" is refused.
    if (declared != properties.end() && parseDeclaredLength(declared->second) != keyLength) {
      return incorrectKey();
    }
  }
  return context->handle<ContainerRequest>(std::move(request), std::move(address));
}

}  // namespace v1
}  // namespace connector::pairing_key
