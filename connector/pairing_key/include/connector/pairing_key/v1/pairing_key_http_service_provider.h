#pragma once

// The hop of the mobile clients' JSON route that opens request bodies and seals
// reply bodies with the pairing key, within bounds on waiting and size. Safe
// for concurrent requests; each blocks only the thread that brought it.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "connector/configuration/configuration.h"
#include "connector/http/http_service_provider.h"
#include "connector/pairing_key/orbisan_export.h"
#include "connector/reactive_streams/interfaces.h"

namespace connector::pairing_key {
namespace detail {
class SharedKey;
}

namespace v1 {

// Bounds on one exchange, so that a stalled or oversized request cannot hold
// a web-server thread or memory without limit.
struct PairingKeyHttpLimits {
  // Longest wait for each of: the request body, the reply, the reply body.
  // On expiry the answer is 403 with a text naming the wait; a request whose
  // body did not arrive in time is not passed on.
  std::chrono::milliseconds wait = std::chrono::seconds(30);
  // Largest sealed request body. A larger one is answered 413 as soon as its
  // declared length ("content-length") or the bytes read so far show it, and
  // the rest of it is not read.
  std::size_t maxSealedBodyBytes = std::size_t{16} << 20;
};

// The hop of the mobile clients' JSON route that keeps their HTTP traffic
// sealed with the pairing key: it opens each request body, passes the request
// on, waits for the reply and seals the reply body. Requests with method
// "get" pass through untouched. It also marks the request's context with the
// client type "mobile" unless a client type is set.
//
// Answers: 503 with an empty body while no key is known; 403 with the JSON
// text of the error when a body cannot be opened or sealed (for example
// "Pairing key mismatch" or "Invalid pairing key."), when the rest of the
// chain fails with a standard exception, or ("Error.") when it answers with a
// status other than 200.
//
// A request other than "get" blocks the calling thread until its body is
// read, the rest of the chain has answered and the reply body is read, each
// for at most the wait of its limits; no lock is held meanwhile. The key is copied once per
// request, so a key change takes effect from the next request on.
class ORBISAN_API PairingKeyHttpServiceProvider : public http::HttpServiceProvider {
 public:
  // A provider with a fixed key (its length is tested only when it is used).
  explicit PairingKeyHttpServiceProvider(const std::string& key,
                                         const PairingKeyHttpLimits& limits = {});
  // A provider that follows the setting "connector.pairingKey.key", after
  // putting its empty default under the source "default". With an empty
  // pointer the key stays empty for good. The pointer is not kept.
  explicit PairingKeyHttpServiceProvider(
      std::shared_ptr<configuration::Configuration> configuration,
      const PairingKeyHttpLimits& limits = {});
  // Ends the setting subscription; a callback still running then changes a
  // key that nobody reads any more.
  ~PairingKeyHttpServiceProvider() override;

  Future<std::unique_ptr<Message>> handle(std::unique_ptr<http::HttpRequest>&& request,
                                          Address&& address,
                                          std::shared_ptr<Context>&& context) override;

 private:
  Future<std::unique_ptr<Message>> exchangeSealed(const std::string& key,
                                                  std::unique_ptr<http::HttpRequest> request,
                                                  Address&& address,
                                                  const std::shared_ptr<Context>& context);

  std::vector<std::shared_ptr<reactive_streams::Canceller>> cancellers_;
  // Shared with the setting callback, which must never reach this object.
  std::shared_ptr<detail::SharedKey> key_;
  PairingKeyHttpLimits limits_;
};

}  // namespace v1
}  // namespace connector::pairing_key
