// Interfaces shared by the test bundle library and the tests that load it.
#pragma once

#include <us/usServiceInterface.h>

#include <string>

namespace us_test {

// Registered by the test bundle's activator.
struct BundleService {
  virtual ~BundleService() = default;
  virtual std::string name() const = 0;
};

// Offered by the tests; the activator gets it on start and never gives it
// back, so that stopping the bundle must.
struct Probe {
  virtual ~Probe() = default;
};

}  // namespace us_test

US_DECLARE_SERVICE_INTERFACE(us_test::BundleService, "test.BundleService/1.0")
US_DECLARE_SERVICE_INTERFACE(us_test::Probe, "test.Probe/1.0")
