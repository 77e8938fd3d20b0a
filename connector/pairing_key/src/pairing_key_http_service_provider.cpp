/*
 * Answers HTTP requests whose bodies travel sealed with the pairing key. handle() takes one copy
 * of the current key and passes a "get" straight on; other methods go to exchangeSealed(), which
 * reads and opens the body, forwards the plain request through the context and seals the reply.
 * outcomeOf() and awaitOutcome() turn futures and body streams into waits with a time limit, so
 * the calling thread blocks during an exchange. The key sits in a SharedKey that the setting's
 * callback may replace at any moment.
 */
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include <boost/any.hpp>

#include "connector/http/http_response.h"
#include "connector/pairing_key/pairing_key_cipher.h"
#include "connector/reactive_streams/reactive_streams.h"
#include "watched_key.h"
#include "watched_key_state.h"

namespace connector::pairing_key::v1 {
namespace {

using common::DataBuffer;
using Reply = std::unique_ptr<Message>;

// What a future brought, kept where a bounded wait can look for it: the
// continuation may run long after the wait gave up.
template <typename T>
struct Outcome {
  std::mutex mutex;
  std::condition_variable arrived;
  // Tells a real arrival from a spurious wake-up; written and read under the mutex.
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
};

template <typename T>
std::shared_ptr<Outcome<T>> outcomeOf(Future<T>&& future) {
  // Shared by the waiter and the continuation, so a result that comes after the waiter has left
  // still has somewhere to go.
  auto outcome = std::make_shared<Outcome<T>>();
  future.then([outcome](Future<T>& ready) {
    std::optional<T> value;
    std::exception_ptr error;
    // get() rethrows the future's failure, which is kept as an exception_ptr; so exactly one of
    // value and error is set once done is true.
    try {
      value.emplace(ready.get());
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(outcome->mutex);
      outcome->value = std::move(value);
      outcome->error = error;
      outcome->done = true;
    }
    // Notified after the lock is released, so the woken waiter does not run into a mutex that is
    // still held.
    outcome->arrived.notify_all();
    return true;
  });
  return outcome;
}

// False when the bound passed first.
template <typename T>
bool awaitOutcome(Outcome<T>& outcome, std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> lock(outcome.mutex);
  // The predicate is checked once more when the bound passes, so a result that arrived at the last
  // moment still counts.
  return outcome.arrived.wait_for(lock, bound, [&] { return outcome.done; });
}

// A type of its own lets readBody() tell its size limit from any other length_error of the body.
struct BodyTooLarge : std::length_error {
  using std::length_error::length_error;
};

enum class BodyRead { kRead, kTooLarge, kTimedOut };

// Folds a body into one buffer, giving up when it passes maxBytes or does not
// complete within the bound; either way the rest of the body is cancelled.
// Other failures of the body are rethrown.
BodyRead readBody(std::shared_ptr<reactive_streams::PublisherAPI<DataBuffer>> body,
                  std::size_t maxBytes, std::chrono::milliseconds bound, DataBuffer& into) {
  if (!body) {
    into = DataBuffer();
    return BodyRead::kRead;
  }
  auto reducer = std::make_shared<reactive_streams::ReducingSubscriber<DataBuffer, DataBuffer>>(
      [maxBytes](DataBuffer&& chunk, DataBuffer&& sofar) {
        // Checked before appending, so the buffer never grows past the limit: with maxBytes 10 and
        // 8 bytes held, a chunk of 2 passes and a chunk of 3 throws.
        if (sofar.size + chunk.size > maxBytes) throw BodyTooLarge("body too large");
        return reactive_streams::appendChunk(std::move(chunk), std::move(sofar));
      },
      DataBuffer());
  // The continuation is attached before subscribing, so a body that delivers everything inside
  // subscribe() is caught as well.
  auto outcome = outcomeOf(reducer->getValueFuture());
  body->subscribe(reducer);
  if (!awaitOutcome(*outcome, bound)) {
    reducer->cancel();
    return BodyRead::kTimedOut;
  }
  std::lock_guard<std::mutex> lock(outcome->mutex);
  if (outcome->error) {
    try {
      std::rethrow_exception(outcome->error);
    } catch (const BodyTooLarge&) {
      return BodyRead::kTooLarge;
    }
  }
  into = std::move(*outcome->value);
  return BodyRead::kRead;
}

std::optional<unsigned long long> declaredLength(const http::HttpRequest& request) {
  const auto header = request.headers.find("content-length");
  if (header == request.headers.end()) return std::nullopt;
  try {
    std::size_t used = 0;
    const unsigned long long length = std::stoull(header->second, &used);
    // The whole header must be a number: "12x" stops after 2 of 3 characters and counts as
    // undeclared, which leaves the limit to readBody().
    if (used == header->second.size()) return length;
  } catch (const std::logic_error&) {
  }
  return std::nullopt;
}

Future<Reply> tooLarge(std::size_t maxBytes) {
  return http::makeReadyJsonHttpResponse(
      413, "The sealed body is larger than " + std::to_string(maxBytes) + " bytes.");
}

}  // namespace

PairingKeyHttpServiceProvider::PairingKeyHttpServiceProvider(const std::string& key,
                                                             const PairingKeyHttpLimits& limits)
    : key_(std::make_shared<detail::SharedKey>(key)), limits_(limits) {}

// The key starts empty, so requests get 503 until the setting delivers a text that is not empty;
// without a configuration that never changes.
PairingKeyHttpServiceProvider::PairingKeyHttpServiceProvider(
    std::shared_ptr<configuration::Configuration> configuration, const PairingKeyHttpLimits& limits)
    : key_(std::make_shared<detail::SharedKey>()), limits_(limits) {
  if (!configuration) return;
  // The callback captures the shared key and not this, so a call still running during destruction
  // writes to a live object.
  cancellers_.push_back(detail::watchPairingKey(
      *configuration, [key = key_](const std::string& text) { key->replace(text); }));
}

PairingKeyHttpServiceProvider::~PairingKeyHttpServiceProvider() {
  for (auto& canceller : cancellers_) canceller->cancel();
}

Future<Reply> PairingKeyHttpServiceProvider::handle(std::unique_ptr<http::HttpRequest>&& request,
                                                    Address&& address,
                                                    std::shared_ptr<Context>&& context) {
  // One copy serves the whole exchange: the reply is sealed with the key that opened the request
  // even if the setting changes in between.
  const std::string key = key_->copy();
  if (key.empty()) return http::makeReadyHttpResponse(503, "");
  try {
    if (!context->hasAttribute("clientType")) {
      context->setAttribute("clientType", boost::any(std::string("mobile")), 2);
    }
    // A "get" is forwarded without opening or sealing anything, and its future is returned without
    // waiting.
    if (request->method == "get") {
      return context->handle<http::HttpRequest>(std::move(request), std::move(address));
    }
    return exchangeSealed(key, std::move(request), std::move(address), context);
  } catch (const std::exception& e) {
    // Failures from exchangeSealed() end here too, such as the "Pairing key mismatch" thrown by
    // decryptWithKey().
    return http::makeReadyJsonHttpResponse(403, e.what());
  }
}

Future<Reply> PairingKeyHttpServiceProvider::exchangeSealed(
    const std::string& key, std::unique_ptr<http::HttpRequest> request, Address&& address,
    const std::shared_ptr<Context>& context) {
  const std::size_t maxBytes = limits_.maxSealedBodyBytes;
  const auto declared = declaredLength(*request);
  // An oversized declaration is refused before any of the body is read; readBody() still counts
  // the bytes that really arrive.
  if (declared && *declared > maxBytes) return tooLarge(maxBytes);
  DataBuffer sealedBody;
  switch (readBody(std::move(request->body), maxBytes, limits_.wait, sealedBody)) {
    case BodyRead::kRead:
      break;
    case BodyRead::kTooLarge:
      return tooLarge(maxBytes);
    case BodyRead::kTimedOut:
      return http::makeReadyJsonHttpResponse(403, "Timed out reading the request body.");
  }
  DataBuffer opened = decryptWithKey(key, std::move(sealedBody));
  request->body = reactive_streams::makeOneShotPublisher(std::move(opened));
  // The outcome keeps a failure alive until its text is copied: the failure
  // may be owned by another thread's state too, and only releasing it after
  // the copy orders the copy before that thread frees the exception.
  auto pending =
      outcomeOf(context->handle(std::unique_ptr<Message>(std::move(request)), std::move(address)));
  // Each of the up to three waits in this method has the full limit, so an exchange can take about
  // three times limits_.wait.
  if (!awaitOutcome(*pending, limits_.wait)) {
    return http::makeReadyJsonHttpResponse(403, "Timed out waiting for the reply.");
  }
  Reply reply;
  {
    std::lock_guard<std::mutex> lock(pending->mutex);
    if (pending->error) {
      try {
        std::rethrow_exception(pending->error);
      } catch (const std::exception& e) {
        return http::makeReadyJsonHttpResponse(403, e.what());
      }
    }
    reply = std::move(*pending->value);
  }
  auto* response = dynamic_cast<http::HttpResponse*>(reply.get());
  if (response != nullptr) {
    // A status other than 200 is replaced by a plain 403, so neither the original status nor its
    // body reaches the client.
    if (response->status != 200) return http::makeReadyJsonHttpResponse(403, "Error.");
    if (response->body) {
      DataBuffer plain;
      // The largest size_t switches the size limit off, which leaves the timeout as the reason for
      // a result other than kRead.
      if (readBody(std::move(response->body), static_cast<std::size_t>(-1), limits_.wait, plain) !=
          BodyRead::kRead) {
        return http::makeReadyJsonHttpResponse(403, "Timed out reading the reply body.");
      }
      response->body =
          reactive_streams::makeOneShotPublisher(encryptWithKey(key, std::move(plain)));
    }
  }
  return makeReadyFuture<Reply>(std::move(reply));
}

}  // namespace connector::pairing_key::v1
