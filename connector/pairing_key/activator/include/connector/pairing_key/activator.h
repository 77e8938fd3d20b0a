#pragma once

// The bundle activator of the pairing-key plug-in, which offers the four
// pairing-key providers through the micro-services framework. The framework
// calls Start and Stop one at a time; an error of Start passes to it.

#include <list>
#include <memory>

#include "connector/us_common/detail/framework.h"
#include "connector/us_common/watcher.h"

namespace connector::pairing_key {

// Offers the pairing-key providers as service factories: the HTTP provider,
// the length check and the websocket gate as connector service providers
// while the connector and a configuration service are registered, and the
// route provider while an HTTP router is registered. Each provider is built
// on first use and released with its last user.
class Activator : public us::BundleActivator {
 public:
  ~Activator() override;

  // Makes the four watchers in order; each registers its factory as soon as
  // its services exist. A watcher that fails leaves the ones made before it
  // in place until Stop.
  void Start(us::BundleContext* context) override;
  // Destroys the watchers front to back, withdrawing their registrations.
  void Stop(us::BundleContext* context) override;

 private:
  std::list<std::shared_ptr<us_common::Watcher>> watchers;
};

}  // namespace connector::pairing_key
