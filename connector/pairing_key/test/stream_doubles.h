#pragma once

// Test doubles for the stream and hop sides of the pairing-key providers:
// a source that the test (or a thread standing in for the web server) pushes
// items into, a sink that collects them, and a context whose next hop is a
// function. All are safe to drive from several threads.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "connector/common/data_buffer.h"
#include "connector/configuration/configuration.h"
#include "connector/context.h"
#include "connector/future.h"
#include "connector/reactive_streams/reactive_streams.h"

namespace connector::pairing_key::testing {

template <typename T>
class ItemSource : public reactive_streams::PublisherAPI<T> {
 public:
  ItemSource() : subscription_(std::make_shared<Handle>()) {}

  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }

  void subscribe(std::shared_ptr<reactive_streams::SubscriberAPI<T>> subscriber) override {
    {
      std::lock_guard<std::mutex> lock(subscription_->mutex);
      subscription_->subscriber = subscriber;
    }
    subscriber->onSubscribe(subscription_);
  }

  // Hands the item to the subscriber; false when there is none or it cancelled.
  bool push(T item) {
    auto subscriber = current();
    if (!subscriber) return false;
    subscriber->onNext(std::move(item));
    return true;
  }

  void complete() {
    if (auto subscriber = current()) subscriber->onComplete();
  }

  void fail(std::exception_ptr error) {
    if (auto subscriber = current()) subscriber->onError(error);
  }

  bool subscribed() const {
    std::lock_guard<std::mutex> lock(subscription_->mutex);
    return subscription_->subscriber != nullptr;
  }

  bool cancelled() const {
    std::lock_guard<std::mutex> lock(subscription_->mutex);
    return subscription_->cancelled;
  }

  std::uint64_t demand() const {
    std::lock_guard<std::mutex> lock(subscription_->mutex);
    return subscription_->demand;
  }

  // Forgets the subscriber, as a finished connection does. The subscriber is
  // let go outside the lock: one that cancels upstream as it is destroyed (a
  // reducing subscriber does) comes back into this source.
  void release() {
    std::shared_ptr<reactive_streams::SubscriberAPI<T>> released;
    std::lock_guard<std::mutex> lock(subscription_->mutex);
    released = std::move(subscription_->subscriber);
  }

 private:
  struct Handle : reactive_streams::Subscription {
    void request(std::uint64_t n) override {
      std::lock_guard<std::mutex> lock(mutex);
      demand = n > ~std::uint64_t{0} - demand ? ~std::uint64_t{0} : demand + n;
    }
    void cancel() override {
      std::shared_ptr<reactive_streams::SubscriberAPI<T>> released;
      std::lock_guard<std::mutex> lock(mutex);
      cancelled = true;
      released = std::move(subscriber);
    }
    mutable std::mutex mutex;
    std::shared_ptr<reactive_streams::SubscriberAPI<T>> subscriber;
    std::uint64_t demand = 0;
    bool cancelled = false;
  };

  std::shared_ptr<reactive_streams::SubscriberAPI<T>> current() const {
    std::lock_guard<std::mutex> lock(subscription_->mutex);
    return subscription_->cancelled ? nullptr : subscription_->subscriber;
  }

  std::shared_ptr<Handle> subscription_;
};

template <typename T>
class ItemSink : public reactive_streams::SubscriberAPI<T> {
 public:
  void onSubscribe(std::weak_ptr<reactive_streams::Subscription> subscription) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      subscription_ = subscription;
    }
    if (auto s = subscription.lock()) s->request(~std::uint64_t{0});
  }

  void onNext(T&& item) override {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(item));
    changed_.notify_all();
  }

  void onComplete() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++completions_;
    changed_.notify_all();
  }

  void onError(std::exception_ptr error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = error;
    changed_.notify_all();
  }

  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }

  void cancel() {
    std::weak_ptr<reactive_streams::Subscription> subscription;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      subscription = subscription_;
    }
    if (auto s = subscription.lock()) s->cancel();
  }

  // Waits (a safety bound, not a measurement) until n items have arrived or
  // the stream has ended; returns whether n items arrived.
  bool waitForItems(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20),
                      [&] { return items_.size() >= n || completions_ > 0 || error_; });
    return items_.size() >= n;
  }

  bool waitForCompletion() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return completions_ > 0; });
    return completions_ > 0;
  }

  std::vector<T> items() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<T> copy;
    for (const T& item : items_) copy.push_back(T(item));
    return copy;
  }

  int completions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return completions_;
  }

  std::exception_ptr error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::weak_ptr<reactive_streams::Subscription> subscription_;
  std::vector<T> items_;
  int completions_ = 0;
  std::exception_ptr error_;
};

// A context whose next hop is a function of the message and the address.
class ScriptedContext : public Context {
 public:
  using Next =
      std::function<Future<std::unique_ptr<Message>>(std::unique_ptr<Message>&&, Address&&)>;

  explicit ScriptedContext(Next next) : next_(std::move(next)) {}

  using Context::handle;
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<Message>&& message,
                                          Address&& address) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++calls_;
    }
    return next_(std::move(message), std::move(address));
  }

  int calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  Next next_;
  mutable std::mutex mutex_;
  int calls_ = 0;
};

// A configuration service that records what is set and lets the test publish
// any value, the same one twice included, to whoever watches.
class FakeConfiguration : public configuration::Configuration {
 public:
  struct Set {
    std::string key;
    configuration::OptionValue value;
    std::string source;
  };

  Future<bool> set(const std::string& key, configuration::OptionValue value,
                   const std::string& source) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sets_.push_back({key, std::move(value), source});
    return makeReadyFuture<bool>(false);
  }
  Future<bool> unset(const std::string&, const std::string&) override {
    return makeReadyFuture<bool>(false);
  }
  std::optional<configuration::OptionValue> get(const std::string&) const override {
    return std::nullopt;
  }
  bool has(const std::string&) const override { return false; }
  std::set<std::string> keys() const override { return {}; }

  std::shared_ptr<reactive_streams::PublisherAPI<configuration::OptionValue>> watchOption(
      const std::string& key) override {
    std::lock_guard<std::mutex> lock(mutex_);
    watched_.push_back(key);
    return watch_;
  }

  // Hands the value to the watcher; false when there is none or it cancelled.
  bool publish(configuration::OptionValue value) { return watch_->push(std::move(value)); }

  std::vector<Set> sets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sets_;
  }
  std::vector<std::string> watched() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return watched_;
  }
  bool watchCancelled() const { return watch_->cancelled(); }

 private:
  mutable std::mutex mutex_;
  std::vector<Set> sets_;
  std::vector<std::string> watched_;
  std::shared_ptr<ItemSource<configuration::OptionValue>> watch_ =
      std::make_shared<ItemSource<configuration::OptionValue>>();
};

inline std::string readBody(
    std::shared_ptr<reactive_streams::PublisherAPI<common::DataBuffer>> body) {
  return reactive_streams::reduceBody(std::move(body)).get().toString();
}

inline std::shared_ptr<reactive_streams::PublisherAPI<common::DataBuffer>> bodyOf(
    const std::string& text) {
  return reactive_streams::makeOneShotPublisher(common::DataBuffer(text));
}

}  // namespace connector::pairing_key::testing
