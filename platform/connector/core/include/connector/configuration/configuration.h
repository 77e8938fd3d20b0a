#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "connector/configuration/option_value.h"
#include "connector/future.h"
#include "connector/reactive_streams/publisher.h"
#include "connector/stand_in/recorder.h"

namespace connector::configuration {

// Keyed settings, each with values from several sources. The value in force
// (the effective value) is the one of the highest-ranked source that set the
// key: the source "default" ranks lowest; every other source outranks it, and
// among them the one that set the key most recently wins.
class Configuration {
 public:
  virtual ~Configuration() = default;

  // Stores the value under the source. The future holds true when the
  // effective value changed (and watchers were told), false otherwise;
  // callers may drop it.
  virtual Future<bool> set(const std::string& key, OptionValue value,
                           const std::string& source) = 0;
  // Withdraws the value of one source; the next-ranked one takes effect.
  virtual Future<bool> unset(const std::string& key, const std::string& source) = 0;

  virtual std::optional<OptionValue> get(const std::string& key) const = 0;
  virtual bool has(const std::string& key) const = 0;
  virtual std::set<std::string> keys() const = 0;

  // A publisher of the effective values of the key. Each subscriber gets the
  // current value first (when the key has one), then every change, as far as
  // its demand allows; a value equal to the one in force is not published.
  // The watch lasts until the subscriber cancels, whether or not the caller
  // keeps the publisher. Exceptions thrown by a subscriber are dropped.
  virtual std::shared_ptr<reactive_streams::PublisherAPI<OptionValue>> watchOption(
      const std::string& key) = 0;
};

// The working configuration service. Thread-safe; no lock is held while a
// subscriber is called, and each subscriber receives its values in the order
// in which the effective value changed, one call at a time.
class ConfigurationImpl : public Configuration,
                          public std::enable_shared_from_this<ConfigurationImpl> {
 public:
  static constexpr const char* kDefaultSource = "default";

  ConfigurationImpl();
  // Completes every watch still open.
  ~ConfigurationImpl() override;

  Future<bool> set(const std::string& key, OptionValue value, const std::string& source) override;
  Future<bool> unset(const std::string& key, const std::string& source) override;
  std::optional<OptionValue> get(const std::string& key) const override;
  bool has(const std::string& key) const override;
  std::set<std::string> keys() const override;
  std::shared_ptr<reactive_streams::PublisherAPI<OptionValue>> watchOption(
      const std::string& key) override;

  std::shared_ptr<ConfigurationImpl> getPtr() { return shared_from_this(); }

  class State;

 private:
  // Lets tests see each construction and release of the service.
  stand_in::RecordedObject recorded_;
  std::shared_ptr<State> state_;
};

}  // namespace connector::configuration
