#include "connector/us_common/registration.h"

#include <gtest/gtest.h>

#include <memory>

#include "connector/us_common/make_interface_map.h"
#include "connector/us_common/no_op_lifecycle.h"
#include "connector/us_common/service_constructor.h"
#include "connector/us_common/service_factory_constructor.h"
#include "connector/us_common/value.h"
#include "framework_fixture.h"
#include "probe_provider.h"

namespace connector::us_common {
namespace {

using bundle_test::Probe;
using configuration::Configuration;
using configuration::ConfigurationImpl;

// A probe built from a configuration given as a value: each copy of the
// constructor (the prototype's, each factory's) holds the configuration, so
// its use count shows how many factories are still kept.
using ValueProbeConstructor =
    ServiceConstructor1<Probe, Value<std::shared_ptr<Configuration>>, NoOpLifecycle<Probe>>;
using ProbeFactories =
    ServiceFactoryConstructor<ValueProbeConstructor, MakeInterfaceMap<Probe, ServiceProvider>>;
using ProbeRegistration =
    Registration<ProbeFactories, MakeInterfaceMap<us::ServiceFactory, ServiceProvider>>;

class RegistrationTest : public testing::FrameworkTest {
 protected:
  std::shared_ptr<Configuration> configuration = std::make_shared<ConfigurationImpl>();
  ProbeRegistration registration{
      ProbeFactories(ValueProbeConstructor(Value<std::shared_ptr<Configuration>>(configuration),
                                           NoOpLifecycle<Probe>())),
      {}};
};

TEST_F(RegistrationTest, WithdrawnRegistrationKeepsNoFactory) {
  const long unregistered = configuration.use_count();
  registration.registerService(context);
  {
    auto provider = context->GetService(context->GetServiceReference<ServiceProvider>());
    ASSERT_TRUE(provider);
    // Withdrawn while in use: the framework gives the provider back.
    registration.unregisterService(context);
  }
  EXPECT_TRUE(context->GetServiceReferences<ServiceProvider>().empty());
  EXPECT_EQ(Probe::alive.load(), 0);
  EXPECT_EQ(configuration.use_count(), unregistered);
}

}  // namespace
}  // namespace connector::us_common
