// What a bundle's library gives the framework to start and stop the bundle.
#pragma once

namespace us {

class BundleContext;

class BundleActivator {
 public:
  virtual ~BundleActivator() = default;
  // Called by Bundle::Start with the bundle's context, no framework lock
  // held. An exception fails the start: the framework then withdraws what
  // the bundle registered and wraps the error in std::runtime_error.
  virtual void Start(BundleContext* context) = 0;
  // Called by Bundle::Stop; afterwards the framework withdraws what the
  // bundle still has registered, gives back what it still holds and removes
  // its listeners.
  virtual void Stop(BundleContext* context) = 0;
};

}  // namespace us
