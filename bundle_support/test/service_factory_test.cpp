#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "connector/detail/type_name.h"
#include "connector/us_common/connector_lifecycle.h"
#include "connector/us_common/dependency.h"
#include "connector/us_common/make_interface_map.h"
#include "connector/us_common/service_constructor.h"
#include "connector/us_common/service_factory_constructor.h"
#include "connector/us_common/service_factory_helper.h"
#include "framework_fixture.h"
#include "probe_provider.h"

namespace connector::us_common {
namespace {

using bundle_test::Probe;
using configuration::Configuration;

using ProbeConstructor = ServiceConstructor1<Probe, Dependency<Configuration>, ConnectorLifecycle>;
using ProbeMap = MakeInterfaceMap<Probe, ServiceProvider>;
using ProbeFactory = ServiceFactoryHelper<ProbeConstructor, ProbeMap>;
using ProbeFactoryConstructor = ServiceFactoryConstructor<ProbeConstructor, ProbeMap>;

// The two literals join into one name with no blank after the comma, the form that typeName
// produces.
const char* const kProbeMapName =
    "class connector::us_common::MakeInterfaceMap<class bundle_test::Probe,"
    "class connector::ServiceProvider>";

TEST(MakeInterfaceMapTest, FactoryFormMapsTheInterfaceToNothingAndHoldsTheFactory) {
  // A null context will do, because nothing here asks the factory for a service.
  auto factory = std::make_shared<ProbeFactory>(
      nullptr, ProbeConstructor(Dependency<Configuration>(), ConnectorLifecycle("a")));
  std::shared_ptr<us::InterfaceMap> map =
      MakeInterfaceMap<us::ServiceFactory, ServiceProvider>(factory);
  // Two entries: the interface id with a null pointer, and the factory under the framework's own
  // key.
  ASSERT_EQ(map->size(), 2u);
  EXPECT_EQ(map->at("connector.ServiceProvider/1.0"), nullptr);
  EXPECT_EQ(map->at("org.cppmicroservices.factory"), factory);
}

TEST(MakeInterfaceMapTest, ImplementationFormMapsTheInterfaceToTheProvider) {
  // The probe just stores its configuration, so null is enough here.
  auto probe = std::make_shared<Probe>(nullptr);
  std::shared_ptr<us::InterfaceMap> map = ProbeMap(probe);
  ASSERT_EQ(map->size(), 1u);
  // The map holds untyped pointers, so the stored address must be that of the ServiceProvider
  // base. providerOf below relies on this when it casts back.
  EXPECT_EQ(map->at("connector.ServiceProvider/1.0").get(),
            static_cast<ServiceProvider*>(probe.get()));
}

TEST(MakeInterfaceMapTest, NullFactoryIsRefused) {
  // A try block instead of EXPECT_THROW, because both the text and the type code of the exception
  // are compared. FAIL catches the case where nothing is thrown.
  try {
    MakeInterfaceMap<us::ServiceFactory, ServiceProvider>(std::shared_ptr<us::ServiceFactory>());
    FAIL() << "no error";
  } catch (const us::ServiceException& error) {
    EXPECT_STREQ(error.what(), "The service factory argument must not be NULL.");
    EXPECT_EQ(error.GetType(), us::ServiceException::UNSPECIFIED);
  }
}

TEST(TypeNameTest, TemplateArgumentsAreClassesSeparatedByABareComma) {
  EXPECT_EQ(connector::detail::typeName<ProbeMap>(), kProbeMapName);
  EXPECT_EQ(connector::detail::typeName<Configuration>(),
            "class connector::configuration::Configuration");
}

// The factory of one registration, asked by the framework's own bundle.
class ServiceFactoryTest : public testing::FrameworkTest {
 protected:
  std::shared_ptr<ProbeFactory> makeFactory() {
    auto made = factories.construct(context);
    // The cast is valid because construct makes a ServiceFactoryHelper with these same two
    // template arguments, which is ProbeFactory.
    return std::static_pointer_cast<ProbeFactory>(made);
  }

  std::shared_ptr<ServiceProvider> providerOf(const us::InterfaceMapConstPtr& map) {
    // Casts from the untyped pointer to the type whose address was stored. Casting straight to
    // Probe would skip the base conversion, so callers that need a Probe cast once more from the
    // result.
    return std::static_pointer_cast<ServiceProvider>(map->at("connector.ServiceProvider/1.0"));
  }

  us::Bundle* bundle() { return framework.get(); }

  // What standard output shows for a get that fails.
  std::string outputOfFailedGet(const std::shared_ptr<ProbeFactory>& factory) {
    ::testing::internal::CaptureStdout();
    // The exception must still arrive here after the line is printed, as the helper reports and
    // then throws again.
    EXPECT_THROW(factory->GetService(bundle(), registration), std::runtime_error);
    return ::testing::internal::GetCapturedStdout();
  }

  // The line of a failed construction or destruction ("constructing",
  // "destructing") of the probe asked for by the framework's bundle.
  static std::string line(const std::string& doing, const std::string& error) {
    // The bundle name is that of the framework itself, which bundle() passes as the one asking.
    return "Error while " + doing +
           " service for bundle: system_bundle, service: " + kProbeMapName + ", error: " + error +
           "\n";
  }

  // The prototype's dependency is never started, so each construct may copy it.
  ProbeFactoryConstructor factories{
      ProbeConstructor(Dependency<Configuration>(), ConnectorLifecycle("test/probe"))};
  // Left empty: the factory's signature asks for it, but the helper does not read it.
  us::ServiceRegistrationBase registration;
};

TEST_F(ServiceFactoryTest, SharedProviderIsAddedOnceAndRemovedAfterTheLastUnget) {
  auto configuration = publishConfiguration();
  auto connectorRegistration = publishConnector();
  auto factory = makeFactory();

  auto first = factory->GetService(bundle(), registration);
  auto second = factory->GetService(bundle(), registration);
  EXPECT_EQ(providerOf(first), providerOf(second));
  EXPECT_EQ(connector->getServiceProvider("test/probe"), providerOf(first));
  EXPECT_EQ(Probe::alive, 1);

  // One of two users leaves, so the count drops to 1 and the connector must keep the provider.
  factory->UngetService(bundle(), registration, first);
  EXPECT_EQ(connector->getServiceProvider("test/probe"), providerOf(second));
  factory->UngetService(bundle(), registration, second);
  EXPECT_EQ(connector->getServiceProvider("test/probe"), nullptr);
  // Each map shares ownership of the probe, so the live count can reach 0 only after both are
  // reset, even though the factory has already let go.
  first.reset();
  second.reset();
  EXPECT_EQ(Probe::alive, 0);
}

TEST_F(ServiceFactoryTest, GettingAgainAfterTheLastUngetBuildsANewProvider) {
  auto configuration = std::make_shared<configuration::ConfigurationImpl>();
  auto connectorRegistration = publishConnector();
  auto configurationRegistration = publish<Configuration>(configuration);
  auto factory = makeFactory();

  auto map = factory->GetService(bundle(), registration);
  // Weak, so that once the map is reset the test holds nothing that keeps the first provider
  // alive.
  std::weak_ptr<ServiceProvider> first = providerOf(map);
  factory->UngetService(bundle(), registration, map);
  map.reset();
  EXPECT_TRUE(first.expired());

  // A new configuration service in place of the old one is looked up afresh.
  configurationRegistration.Unregister();
  auto replacement = std::make_shared<configuration::ConfigurationImpl>();
  auto replacementRegistration = publish<Configuration>(replacement);
  map = factory->GetService(bundle(), registration);
  auto probe = std::static_pointer_cast<Probe>(providerOf(map));
  // A configuration kept from the first get would show up here as the withdrawn service.
  EXPECT_EQ(probe->configuration, replacement);
  EXPECT_EQ(connector->getServiceProvider("test/probe"), probe);
}

TEST_F(ServiceFactoryTest, EachNewFactoryStartsUnused) {
  auto configuration = publishConfiguration();
  auto connectorRegistration = publishConnector();
  auto old = makeFactory();
  auto map = old->GetService(bundle(), registration);
  // Copied from the prototype, which has no users, and not from the old factory, whose count stays
  // at 1.
  auto fresh = makeFactory();
  EXPECT_EQ(old->users(), 1);
  EXPECT_EQ(fresh->users(), 0);
  EXPECT_TRUE(factories.currentFactory() == fresh);
}

TEST_F(ServiceFactoryTest, MissingConfigurationPrintsTheConstructionLineAndPassesTheErrorOn) {
  auto connectorRegistration = publishConnector();
  auto factory = makeFactory();
  EXPECT_EQ(outputOfFailedGet(factory), line("constructing",
                                             "Expected service to exist but it doesn't: "
                                             "class connector::configuration::Configuration"));
  // The failed get must not leave a user behind, or the next get would not try to build.
  EXPECT_EQ(factory->users(), 0);
}

TEST_F(ServiceFactoryTest, MissingConnectorIsReportedWithItsTypeName) {
  auto configuration = publishConfiguration();
  auto factory = makeFactory();
  EXPECT_EQ(
      outputOfFailedGet(factory),
      line("constructing", "Expected service to exist but it doesn't: class connector::Connector"));
  // The configuration was found, so the error names the connector instead. No probe outlives the
  // failed get.
  EXPECT_EQ(Probe::alive, 0);
}

// Left as it was, the failed first get would keep its count, and the later
// gets would be handed no provider at all until the registration was made
// anew.
TEST_F(ServiceFactoryTest, FailedConstructionIsNotKeptForTheNextGet) {
  auto configuration = publishConfiguration();
  auto connectorRegistration = publishConnector();
  auto factory = makeFactory();
  // The probe's constructor clears this flag as it throws, so the second get succeeds without a
  // reset.
  Probe::failNext = true;
  EXPECT_EQ(outputOfFailedGet(factory), line("constructing", "probe refused"));

  auto map = factory->GetService(bundle(), registration);
  ASSERT_TRUE(providerOf(map));
  EXPECT_EQ(factory->users(), 1);
  EXPECT_EQ(connector->getServiceProvider("test/probe"), providerOf(map));
}

// A connector whose removal fails.
class StubbornConnector : public Connector {
 public:
  bool removeServiceProvider(const std::string& address) override {
    // Removes the provider first and throws afterwards, so the connector no longer holds it when
    // the error arrives. The expiry check in the test below depends on that order.
    Connector::removeServiceProvider(address);
    throw std::runtime_error("removal refused");
  }
};

// Left as it was, the failing removal would leave the provider and its
// configuration lookup held by the factory after its last user.
TEST_F(ServiceFactoryTest, FailedReleasePrintsTheDestructionLineAfterCleaningUp) {
  // Replaced before publishConnector, which registers the object this member points to at that
  // moment.
  connector = std::make_shared<StubbornConnector>();
  auto configuration = publishConfiguration();
  auto connectorRegistration = publishConnector();
  auto factory = makeFactory();
  auto map = factory->GetService(bundle(), registration);
  std::weak_ptr<ServiceProvider> provider = providerOf(map);
  // Drops the test's own share, leaving the provider to the factory and the connector.
  map.reset();

  ::testing::internal::CaptureStdout();
  // The service argument may be null because the helper releases through its constructor and does
  // not read the map.
  EXPECT_THROW(factory->UngetService(bundle(), registration, nullptr), std::runtime_error);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), line("destructing", "removal refused"));
  EXPECT_TRUE(provider.expired());
  EXPECT_EQ(factory->users(), 0);

  // The connector was let go too: the next get looks it up again.
  connectorRegistration.Unregister();
  // With the connector withdrawn, this error can come only from a new lookup.
  EXPECT_EQ(
      outputOfFailedGet(factory),
      line("constructing", "Expected service to exist but it doesn't: class connector::Connector"));
}

TEST(ConnectorLifecycleTest, ReleaseWithoutAConnectorIsRefused) {
  ConnectorLifecycle lifecycle("test/probe");
  try {
    // onCreate has not run, so the lifecycle holds no connector, and it reports that with an
    // exception instead of returning quietly.
    lifecycle.onDestroy<Probe>(nullptr, nullptr);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Connector pointer was null!");
  }
}

}  // namespace
}  // namespace connector::us_common
