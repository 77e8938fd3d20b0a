#pragma once

// A connector service provider for the tests, built from the configuration
// service, that counts how many of it are alive.

#include <atomic>
#include <memory>
#include <stdexcept>

#include "connector/configuration/configuration.h"
#include "connector/service_provider.h"

namespace bundle_test {

class Probe : public connector::ServiceProvider {
 public:
  explicit Probe(std::shared_ptr<connector::configuration::Configuration> configuration)
      : configuration(std::move(configuration)) {
    if (failNext.exchange(false)) throw std::runtime_error("probe refused");
    ++alive;
  }
  ~Probe() override { --alive; }

  connector::Future<std::unique_ptr<connector::Message>> deliver(
      std::unique_ptr<connector::Message>&&, connector::Address&&,
      std::shared_ptr<connector::Context>&&) override {
    return connector::makeFailedFuture(std::runtime_error("not used"));
  }

  std::shared_ptr<connector::configuration::Configuration> configuration;

  static inline std::atomic<int> alive{0};
  // The next construction throws "probe refused".
  static inline std::atomic<bool> failNext{false};
};

}  // namespace bundle_test
