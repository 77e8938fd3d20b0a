#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"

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

DataBuffer readWholeBody(std::shared_ptr<reactive_streams::PublisherAPI<DataBuffer>> body) {
  return reactive_streams::reduceBody(std::move(body)).get();
}

}  // namespace

PairingKeyHttpServiceProvider::PairingKeyHttpServiceProvider(const std::string& key)
    : key_(std::make_shared<detail::SharedKey>(key)) {}

PairingKeyHttpServiceProvider::PairingKeyHttpServiceProvider(
    std::shared_ptr<configuration::Configuration> configuration)
    : key_(std::make_shared<detail::SharedKey>()) {
  if (!configuration) return;
  cancellers_.push_back(detail::watchPairingKey(
      *configuration, [key = key_](const std::string& text) { key->replace(text); }));
}

PairingKeyHttpServiceProvider::~PairingKeyHttpServiceProvider() {
  for (auto& canceller : cancellers_) canceller->cancel();
}

Future<std::unique_ptr<Message>> PairingKeyHttpServiceProvider::handle(
    std::unique_ptr<http::HttpRequest>&& request, Address&& address,
    std::shared_ptr<Context>&& context) {
  const std::string key = key_->copy();
  if (key.empty()) return http::makeReadyHttpResponse(503, "");
  try {
    if (!context->hasAttribute("clientType")) {
      context->setAttribute("clientType", boost::any(std::string("mobile")), 2);
    }
    if (request->method == "get") {
      return context->handle<http::HttpRequest>(std::move(request), std::move(address));
    }
    return exchangeSealed(key, std::move(request), std::move(address), context);
  } catch (const std::exception& e) {
    return http::makeReadyJsonHttpResponse(403, e.what());
  }
}

Future<std::unique_ptr<Message>> PairingKeyHttpServiceProvider::exchangeSealed(
    const std::string& key, std::unique_ptr<http::HttpRequest> request, Address&& address,
    const std::shared_ptr<Context>& context) {
  DataBuffer opened = decryptWithKey(key, readWholeBody(std::move(request->body)));
  request->body = reactive_streams::makeOneShotPublisher(std::move(opened));
  // The pending reply is kept until a failure's text is copied: the failure
  // may be owned by another thread's state too, and only releasing the state
  // after the copy orders the copy before that thread frees the exception.
  Future<std::unique_ptr<Message>> pending =
      context->handle(std::unique_ptr<Message>(std::move(request)), std::move(address));
  std::unique_ptr<Message> reply;
  try {
    reply = pending.get();
  } catch (const std::exception& e) {
    return http::makeReadyJsonHttpResponse(403, e.what());
  }
  auto* response = dynamic_cast<http::HttpResponse*>(reply.get());
  if (response != nullptr) {
    if (response->status != 200) return http::makeReadyJsonHttpResponse(403, "Error.");
    if (response->body) {
      DataBuffer sealed = encryptWithKey(key, readWholeBody(std::move(response->body)));
      response->body = reactive_streams::makeOneShotPublisher(std::move(sealed));
    }
  }
  return makeReadyFuture<std::unique_ptr<Message>>(std::move(reply));
}

}  // namespace connector::pairing_key::v1
