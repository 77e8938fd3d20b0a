#pragma once

#include <mutex>
#include <string>

namespace connector::pairing_key::detail {

// A key shared between a provider and its setting callback, which may outlive
// the provider by the length of one running callback.
class SharedKey {
 public:
  explicit SharedKey(std::string key = {}) : key_(std::move(key)) {}

  std::string copy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return key_;
  }

  void replace(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    key_ = key;
  }

 private:
  mutable std::mutex mutex_;
  std::string key_;
};

}  // namespace connector::pairing_key::detail
