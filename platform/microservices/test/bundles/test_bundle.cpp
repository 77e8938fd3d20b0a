// A bundle for the loading tests: registers one service on start, gets the
// probe service if there is one, and fails to start when the framework's
// header "test.fail_start" is true.
#include <us/usBundle.h>
#include <us/usBundleInitialization.h>

#include <stdexcept>

#include "probe.h"

namespace {

struct Named : us_test::BundleService {
  std::string name() const override { return "from the test bundle"; }
};

class Activator : public us::BundleActivator {
 public:
  void Start(us::BundleContext* context) override {
    context->RegisterService<us_test::BundleService>(std::make_shared<Named>());
    if (auto probe = context->GetServiceReference<us_test::Probe>()) {
      held_ = context->GetService(probe);
    }
    const us::Any fail = context->GetBundle(0)->GetProperty("test.fail_start");
    if (!fail.Empty() && us::any_cast<bool>(fail)) throw std::runtime_error("asked to fail");
  }
  void Stop(us::BundleContext*) override {}

 private:
  std::shared_ptr<us_test::Probe> held_;
};

}  // namespace

US_INITIALIZE_BUNDLE
US_EXPORT_BUNDLE_ACTIVATOR(Activator)
