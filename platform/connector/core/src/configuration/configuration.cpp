/*
 * Keeps configuration values per key and source, picks one effective value for each key, and
 * streams its changes to subscribers that follow the key. A change is made and queued for the
 * watchers under the state's lock; the subscribers are called only after that lock is released,
 * each up to the demand it requested. Publishers and subscriptions hold the state weakly, so
 * destroying the configuration ends the watches instead of being held up by them. Where both locks
 * are held, the state's is taken first.
 */
#include "connector/configuration/configuration.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <stdexcept>
#include <utility>

#include "connector/reactive_streams/subscriber.h"
#include "connector/reactive_streams/subscription.h"

namespace connector::configuration {
namespace {

using reactive_streams::SubscriberAPI;
using Subscriber = std::shared_ptr<SubscriberAPI<OptionValue>>;

// Demand at this value counts as unlimited and is no longer counted down.
constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

}  // namespace

// One subscriber's view of one key: the values not yet delivered, its demand,
// and the flag that keeps deliveries to it one at a time.
class WatchSubscription : public reactive_streams::Subscription,
                          public std::enable_shared_from_this<WatchSubscription> {
 public:
  WatchSubscription(Subscriber subscriber, std::weak_ptr<ConfigurationImpl::State> state,
                    std::string key)
      : subscriber_(std::move(subscriber)), state_(std::move(state)), key_(std::move(key)) {}

  // Queues a value without calling out; the caller may hold the state lock,
  // which is what keeps the queue in the order of the changes.
  void enqueue(const OptionValue& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!finished_) queue_.push_back(value);
  }

  // Delivers what the demand allows, outside every lock.
  void drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    drainLocked(lock);
  }

  void request(std::uint64_t n) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (finished_) return;
    // Adds without wrapping round: with a demand of 5, a request for the maximum exceeds the
    // maximum minus 5, so the demand becomes kUnbounded.
    demand_ = n > kUnbounded - demand_ ? kUnbounded : demand_ + n;
    // A request made from inside onNext returns at once here, and the loop further up the stack
    // sees the raised demand. That keeps a subscriber asking for one value at a time from
    // recursing.
    drainLocked(lock);
  }

  void cancel() override {
    // finish() has released mutex_ before the state is locked. Detaching under mutex_ would take
    // the two locks in the opposite order to attach() and could deadlock.
    if (!finish()) return;
    detachFromState();
  }

  // Ends the watch because the configuration goes away.
  void complete() {
    Subscriber subscriber;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (finished_) return;
      subscriber = subscriber_;
    }
    // Of a cancel() and a complete() that race, only the one that finishes the subscription goes
    // on, so onComplete is sent at most once. Values still queued are discarded.
    if (!finish()) return;
    try {
      subscriber->onComplete();
    } catch (...) {
    }
  }

  bool finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
  }

 private:
  // Expects the lock to be held and returns with it held, but lets go of it around each onNext.
  // The conditions are therefore checked anew for every value, which lets a cancel() from within
  // onNext stop the loop.
  void drainLocked(std::unique_lock<std::mutex>& lock) {
    if (delivering_) return;  // the thread already delivering picks the new values up
    delivering_ = true;
    while (!finished_ && demand_ > 0 && !queue_.empty()) {
      OptionValue value = std::move(queue_.front());
      queue_.pop_front();
      if (demand_ != kUnbounded) --demand_;
      Subscriber subscriber = subscriber_;
      lock.unlock();
      try {
        subscriber->onNext(std::move(value));
      } catch (...) {
        // A failing subscriber must not stop the others or the publisher.
      }
      lock.lock();
    }
    delivering_ = false;
  }

  // Returns whether this call finished the subscription; the subscriber is
  // released outside the lock, since its destructor may call back.
  bool finish() {
    // Declared before the lock guard, so it is destroyed after the guard has unlocked mutex_.
    Subscriber released;
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return false;
    finished_ = true;
    queue_.clear();
    released = std::move(subscriber_);
    subscriber_ = nullptr;
    return true;
  }

  void detachFromState();

  mutable std::mutex mutex_;
  Subscriber subscriber_;
  std::weak_ptr<ConfigurationImpl::State> state_;
  std::string key_;
  std::deque<OptionValue> queue_;
  std::uint64_t demand_ = 0;
  bool delivering_ = false;
  bool finished_ = false;
};

// The entries, watcher lists and promises are guarded by one mutex. The configuration owns the
// state; others lock a weak pointer for the length of a call, so the state can briefly outlive its
// owner.
class ConfigurationImpl::State {
 public:
  using Watchers = std::vector<std::shared_ptr<WatchSubscription>>;

  // Fulfils the futures given out by completion(), once the last holder lets go.
  ~State() {
    for (auto& promise : completions_) promise.setValue(true);
  }

  // Returns the watchers to drain, or nothing when the effective value did
  // not change.
  std::optional<Watchers> store(const std::string& key, OptionValue value,
                                const std::string& source) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = entries_[key];
    std::optional<OptionValue> before = effective(entry);
    // Setting a source again gives it a new, higher number, so it counts as the latest even if the
    // value is the same.
    entry.values[source] = Sourced{std::move(value), ++sequence_};
    return publishIfChanged(entry, before);
  }

  std::optional<Watchers> withdraw(const std::string& key, const std::string& source) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    Entry& entry = it->second;
    std::optional<OptionValue> before = effective(entry);
    entry.values.erase(source);
    std::optional<Watchers> watchers = publishIfChanged(entry, before);
    // An entry without values stays as long as it has watchers, so they see a later store().
    if (entry.values.empty() && entry.watchers.empty()) entries_.erase(it);
    return watchers;
  }

  std::optional<OptionValue> get(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(key);
    return it == entries_.end() ? std::nullopt : effective(it->second);
  }

  std::set<std::string> keys() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::set<std::string> result;
    for (const auto& [key, entry] : entries_) {
      if (!entry.values.empty()) result.insert(key);
    }
    return result;
  }

  // Registers the watcher and queues the current value for it, under one
  // lock, so that no change can slip in between.
  void attach(const std::string& key, const std::shared_ptr<WatchSubscription>& watcher) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = entries_[key];
    prune(entry);
    entry.watchers.push_back(watcher);
    if (std::optional<OptionValue> current = effective(entry)) watcher->enqueue(*current);
  }

  void detach(const std::string& key, const WatchSubscription* watcher) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    auto& watchers = it->second.watchers;
    watchers.erase(std::remove_if(watchers.begin(), watchers.end(),
                                  [watcher](const auto& w) { return w.get() == watcher; }),
                   watchers.end());
    if (it->second.values.empty() && watchers.empty()) entries_.erase(it);
  }

  Future<bool> completion() {
    std::lock_guard<std::mutex> lock(mutex_);
    completions_.emplace_back();
    return completions_.back().getFuture();
  }

  // Moves the watchers out so that the caller can complete them without holding this lock, which
  // their subscribers may need.
  Watchers takeAllWatchers() {
    std::lock_guard<std::mutex> lock(mutex_);
    Watchers all;
    for (auto& [key, entry] : entries_) {
      for (auto& watcher : entry.watchers) all.push_back(std::move(watcher));
      entry.watchers.clear();
    }
    return all;
  }

 private:
  struct Sourced {
    OptionValue value;
    std::uint64_t sequence;
  };
  struct Entry {
    std::map<std::string, Sourced> values;
    Watchers watchers;
  };

  // Any other source beats the default one, and among equals the highest sequence wins. With the
  // default at 5, one source at 2 and another at 3, the value at 3 is chosen.
  static std::optional<OptionValue> effective(const Entry& entry) {
    const Sourced* best = nullptr;
    bool bestIsDefault = true;
    for (const auto& [source, sourced] : entry.values) {
      const bool isDefault = source == kDefaultSource;
      const bool better = best == nullptr || (bestIsDefault && !isDefault) ||
                          (bestIsDefault == isDefault && sourced.sequence > best->sequence);
      if (better) {
        best = &sourced;
        bestIsDefault = isDefault;
      }
    }
    if (best == nullptr) return std::nullopt;
    return best->value;
  }

  static void prune(Entry& entry) {
    auto& watchers = entry.watchers;
    watchers.erase(std::remove_if(watchers.begin(), watchers.end(),
                                  [](const auto& w) { return w->finished(); }),
                   watchers.end());
  }

  std::optional<Watchers> publishIfChanged(Entry& entry, const std::optional<OptionValue>& before) {
    std::optional<OptionValue> after = effective(entry);
    // Nothing is published when no value is left or the effective one is equal, for example after
    // a store to the default source while another source has a value.
    if (!after || (before && *before == *after)) return std::nullopt;
    prune(entry);
    for (const auto& watcher : entry.watchers) watcher->enqueue(*after);
    return entry.watchers;
  }

  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::uint64_t sequence_ = 0;
  std::vector<Promise<bool>> completions_;
};

void WatchSubscription::detachFromState() {
  if (auto state = state_.lock()) state->detach(key_, this);
}

namespace {

// What watchOption hands out: any number of subscribers, each with its own
// subscription, all following one key.
class WatchPublisher : public reactive_streams::PublisherAPI<OptionValue> {
 public:
  WatchPublisher(std::weak_ptr<ConfigurationImpl::State> state, std::string key)
      : state_(std::move(state)), key_(std::move(key)) {}

  Future<bool> getFuture() override {
    if (auto state = state_.lock()) return state->completion();
    return makeReadyFuture(true);
  }

  void subscribe(Subscriber subscriber) override {
    if (!subscriber) throw std::invalid_argument("Cannot subscribe an empty subscriber.");
    auto subscription = std::make_shared<WatchSubscription>(subscriber, state_, key_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      subscriptions_.push_back(subscription);
    }
    std::shared_ptr<ConfigurationImpl::State> state = state_.lock();
    // The current value is queued first, but the demand is zero until the subscriber has received
    // its subscription and called request(), so no value arrives before onSubscribe.
    if (state) state->attach(key_, subscription);
    subscriber->onSubscribe(subscription);
    // With the configuration already gone, the subscriber gets its subscription and then the
    // completion at once.
    if (!state) subscription->complete();
  }

 private:
  std::weak_ptr<ConfigurationImpl::State> state_;
  std::string key_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<WatchSubscription>> subscriptions_;
};

// Has to run without the state's lock, since a subscriber may read or set options from onNext.
void drainAll(const std::optional<ConfigurationImpl::State::Watchers>& watchers) {
  if (!watchers) return;
  for (const auto& watcher : *watchers) watcher->drain();
}

}  // namespace

ConfigurationImpl::ConfigurationImpl()
    : recorded_("connector::configuration::ConfigurationImpl", this, ""),
      state_(std::make_shared<State>()) {}

ConfigurationImpl::~ConfigurationImpl() {
  for (const auto& watcher : state_->takeAllWatchers()) watcher->complete();
}

Future<bool> ConfigurationImpl::set(const std::string& key, OptionValue value,
                                    const std::string& source) {
  // Subscribers with demand are called in this thread before set() returns, unless another thread
  // is already delivering to them. The future is ready and tells whether the effective value
  // changed.
  std::optional<State::Watchers> watchers = state_->store(key, std::move(value), source);
  drainAll(watchers);
  return makeReadyFuture(watchers.has_value());
}

Future<bool> ConfigurationImpl::unset(const std::string& key, const std::string& source) {
  std::optional<State::Watchers> watchers = state_->withdraw(key, source);
  drainAll(watchers);
  return makeReadyFuture(watchers.has_value());
}

std::optional<OptionValue> ConfigurationImpl::get(const std::string& key) const {
  return state_->get(key);
}

bool ConfigurationImpl::has(const std::string& key) const { return state_->get(key).has_value(); }

std::set<std::string> ConfigurationImpl::keys() const { return state_->keys(); }

std::shared_ptr<reactive_streams::PublisherAPI<OptionValue>> ConfigurationImpl::watchOption(
    const std::string& key) {
  stand_in::recorder::throwIfCallFails("connector::configuration::ConfigurationImpl::watchOption");
  return std::make_shared<WatchPublisher>(state_, key);
}

}  // namespace connector::configuration
