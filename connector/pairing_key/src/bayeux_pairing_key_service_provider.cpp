#include "connector/pairing_key/bayeux_pairing_key_service_provider.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "connector/context_handle.h"
#include "connector/http/http_response.h"
#include "connector/http/web_socket.h"
#include "connector/pairing_key/pairing_key_cipher.h"
#include "connector/reactive_streams/reactive_streams.h"
#include "pairing_key_log.h"
#include "watched_key.h"

namespace connector::pairing_key {
namespace {

using http::WebSocketFrame;
using FrameTransform = reactive_streams::TransformProcessor<WebSocketFrame, WebSocketFrame>;

WebSocketFrame encryptFrame(WebSocketFrame&& frame, const std::string& key) {
  frame.payload = encryptWithKey(key, std::move(frame.payload));
  return std::move(frame);
}

WebSocketFrame decryptFrame(WebSocketFrame&& frame, const std::string& key) {
  frame.payload = decryptWithKey(key, frame.payload);
  return std::move(frame);
}

Future<std::unique_ptr<Message>> refuse() {
  detail::logPairing(detail::kLogRejection, "Websocket pairing key connection rejected");
  return http::makeReadyHttpResponse(500, "Bayeux protocol error.");
}

std::unique_ptr<Message> protocolError() {
  return std::unique_ptr<Message>(http::makeHttpResponse(500, "Bayeux protocol error."));
}

}  // namespace

class BayeuxPairingKeyServiceProvider::State {
 public:
  struct Snapshot {
    std::string key;
    std::uint64_t generation;
  };

  enum class Admission { kLive, kRevoked, kClosed };

  Snapshot snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {key_, generation_};
  }

  // Every value counts as a change, also the same text again.
  void onKeyChanged(const std::string& key) {
    std::list<Live> ended;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      key_ = key;
      ++generation_;
      ended.swap(live_);
    }
    // Cancelling calls the web server's subscribers, which may come straight
    // back with a new upgrade; so it runs outside the gate mutex.
  }

  void close() {
    std::list<Live> ended;
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    ended.swap(live_);
    key_.clear();
  }

  // Lists the sealing transform of a connection accepted under generation g,
  // unless the key has changed since (kRevoked) or the gate is gone (kClosed).
  Admission admit(const std::shared_ptr<FrameTransform>& sealing, std::uint64_t g) {
    // Declared before the lock so that dropped entries, and a transform whose
    // last reference the sweep happened to hold, go after it is released.
    std::list<Live> dropped;
    std::vector<std::shared_ptr<FrameTransform>> held;
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return Admission::kClosed;
    if (g != generation_) return Admission::kRevoked;
    if (live_.size() >= sweepAt_) sweep(dropped, held);
    live_.push_back({sealing, reactive_streams::makeWeakCanceller(sealing)});
    return Admission::kLive;
  }

  std::size_t liveCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.size();
  }

 private:
  struct Live {
    std::weak_ptr<FrameTransform> transform;
    std::shared_ptr<reactive_streams::Canceller> canceller;
  };

  // Drops connections that are gone or whose outgoing stream has ended, at
  // amortised constant cost per admission.
  void sweep(std::list<Live>& dropped, std::vector<std::shared_ptr<FrameTransform>>& held) {
    for (auto it = live_.begin(); it != live_.end();) {
      std::shared_ptr<FrameTransform> transform = it->transform.lock();
      const bool gone = !transform || transform->ended();
      if (transform) held.push_back(std::move(transform));
      auto next = std::next(it);
      if (gone) dropped.splice(dropped.end(), live_, it);
      it = next;
    }
    sweepAt_ = std::max<std::size_t>(kMinSweep, 2 * live_.size());
  }

  static constexpr std::size_t kMinSweep = 64;

  mutable std::mutex mutex_;
  std::string key_;
  std::uint64_t generation_ = 0;
  bool closed_ = false;
  std::list<Live> live_;
  std::size_t sweepAt_ = kMinSweep;
};

namespace {

// Puts the transforms of an accepted connection in place once the rest of the
// chain has answered; runs on the thread that completes the reply.
struct SecureWebSocketReply {
  std::weak_ptr<BayeuxPairingKeyServiceProvider::State> gate;
  std::string key;
  std::uint64_t generation;

  std::unique_ptr<Message> operator()(Future<std::unique_ptr<Message>>& future) const {
    std::unique_ptr<Message> reply = future.get();
    auto* socket = dynamic_cast<http::WebSocket*>(reply.get());
    if (socket == nullptr) return reply;
    std::shared_ptr<BayeuxPairingKeyServiceProvider::State> state = gate.lock();
    if (!state) return protocolError();
    // Without both streams the frames could not be sealed; never pass it on.
    if (!socket->outgoing || !socket->incoming) {
      detail::logPairing(detail::kLogRejection, "Websocket pairing key connection rejected");
      return protocolError();
    }
    auto sealing = reactive_streams::makeTransform<WebSocketFrame, WebSocketFrame>(
        [k = key](WebSocketFrame&& frame) { return encryptFrame(std::move(frame), k); });
    auto opening = reactive_streams::makeTransform<WebSocketFrame, WebSocketFrame>(
        [k = key](WebSocketFrame&& frame) { return decryptFrame(std::move(frame), k); });
    const auto admission = state->admit(sealing, generation);
    if (admission == BayeuxPairingKeyServiceProvider::State::Admission::kClosed) {
      return protocolError();
    }
    socket->outgoing->subscribe(sealing);
    socket->outgoing = sealing;
    opening->subscribe(socket->incoming);
    socket->incoming = opening;
    if (admission == BayeuxPairingKeyServiceProvider::State::Admission::kRevoked) {
      sealing->cancel();
    }
    return reply;
  }
};

}  // namespace

BayeuxPairingKeyServiceProvider::BayeuxPairingKeyServiceProvider(
    std::shared_ptr<configuration::Configuration> configuration)
    : configuration_(std::move(configuration)), state_(std::make_shared<State>()) {
  if (!configuration_) return;
  settingCanceller_ = detail::watchPairingKey(
      *configuration_, [state = state_](const std::string& text) { state->onKeyChanged(text); });
}

BayeuxPairingKeyServiceProvider::~BayeuxPairingKeyServiceProvider() {
  settingCanceller_.reset();
  state_->close();
}

std::size_t BayeuxPairingKeyServiceProvider::liveConnectionCount() const {
  return state_->liveCount();
}

Future<std::unique_ptr<Message>> BayeuxPairingKeyServiceProvider::handle(
    std::unique_ptr<http::HttpRequest>&& request, Address&& address,
    std::shared_ptr<Context>&& context) {
  detail::logPairing(detail::kLogInfo, "Websocket pairing key connection requested");
  State::Snapshot s = state_->snapshot();
  const auto upgrade = request->headers.find("upgrade");
  const auto pem = request->cookies.find("pem");
  if (s.key.empty() || upgrade == request->headers.end() || upgrade->second != "websocket" ||
      pem == request->cookies.end()) {
    detail::logPairing(detail::kLogRejection, "Invalid pairing key request headers or cookies");
    return refuse();
  }
  switch (checkPairingToken(s.key, pem->second)) {
    case PairingTokenCheck::kValid:
      break;
    case PairingTokenCheck::kWrongMarker:
      detail::logPairing(detail::kLogRejection, "Invalid pairing key token");
      return refuse();
    case PairingTokenCheck::kRejected:
      return refuse();
  }
  detail::logPairing(detail::kLogInfo, "Websocket pairing key connection accepted");
  SecureWebSocketReply secure{state_, s.key, s.generation};
  return context->handle<http::HttpRequest>(std::move(request), std::move(address))
      .then(std::move(secure));
}

}  // namespace connector::pairing_key
