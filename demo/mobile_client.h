#pragma once

// The mobile client's side of a session: sealing and opening with the
// pairing key, the JSON echo request (both from mobile_messages.h), and the
// two ends of a websocket.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connector/common/data_buffer.h"
#include "connector/http/web_socket.h"
#include "connector/pairing_key/pairing_key_cipher.h"
#include "connector/reactive_streams/reactive_streams.h"
#include "mobile_messages.h"

namespace mobile_client {

using connector::common::DataBuffer;
using connector::http::WebSocketFrame;
namespace reactive_streams = connector::reactive_streams;
namespace pairing_key = connector::pairing_key;
using connector::Future;
using connector::makeReadyFuture;

using connector::loopback::echoRequest;
using connector::loopback::seal;

// Shows a text that does not open as the error, for a session's printout.
inline std::string open(const std::string& key, const std::string& text) {
  try {
    return connector::loopback::open(key, text);
  } catch (const std::exception& e) {
    return std::string("<") + e.what() + ">";
  }
}

// Collects what the client's side of a websocket receives.
class ClientEnd : public reactive_streams::SubscriberAPI<WebSocketFrame> {
 public:
  void onSubscribe(std::weak_ptr<reactive_streams::Subscription> s) override {
    if (auto subscription = s.lock()) subscription->request(~std::uint64_t{0});
  }
  void onNext(WebSocketFrame&& frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(frame.payload.toString());
  }
  void onComplete() override {
    std::lock_guard<std::mutex> lock(mutex_);
    completed_ = true;
  }
  void onError(std::exception_ptr) override {}
  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }

  std::vector<std::string> frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  bool completed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return completed_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> frames_;
  bool completed_ = false;
};

// What the client sends over a websocket.
class ClientSender : public reactive_streams::PublisherAPI<WebSocketFrame> {
 public:
  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }
  void subscribe(std::shared_ptr<reactive_streams::SubscriberAPI<WebSocketFrame>> s) override {
    subscriber_ = s;
    s->onSubscribe(subscription_);
  }
  void send(const std::string& payload) {
    subscriber_->onNext(WebSocketFrame{DataBuffer(payload)});
  }

 private:
  struct Nothing : reactive_streams::Subscription {
    void request(std::uint64_t) override {}
    void cancel() override {}
  };
  std::shared_ptr<reactive_streams::SubscriberAPI<WebSocketFrame>> subscriber_;
  std::shared_ptr<Nothing> subscription_ = std::make_shared<Nothing>();
};

}  // namespace mobile_client
