#include "connector/us_common/dependency.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework_fixture.h"

namespace connector::us_common {
namespace {

using configuration::Configuration;
using configuration::ConfigurationImpl;

// The text of the std::runtime_error that get throws; "<no error>" when it
// returns.
template <typename T>
std::string getError(Dependency<T>& dependency, us::BundleContext* context) {
  try {
    dependency.get(context);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "<no error>";
}

// Every callback, with the availability it saw.
class DependencyTest : public testing::FrameworkTest {
 protected:
  void start() {
    // The callback runs inside the dependency's own call, after the new availability is stored, so
    // the value pushed is the one just reported.
    dependency.start(context, [this] { seen.push_back(dependency.isAvailable()); });
  }

  std::vector<bool> seen;  // outlives the dependency, whose stop calls back
  // Destroyed before the base fixture stops the framework, so its listener is removed from a
  // context still in use.
  Dependency<Configuration> dependency;
};

TEST_F(DependencyTest, TwoServicesAtStartAreCountedAndGoOneByOne) {
  auto first = publishConfiguration();
  auto second = publishConfiguration();
  start();
  EXPECT_EQ(dependency.serviceCount(), 2u);
  EXPECT_EQ(seen, std::vector<bool>{true});

  // The count goes from 2 to 1. The set of ids is not empty yet, so no callback runs and seen
  // keeps its single entry.
  first.Unregister();
  EXPECT_EQ(dependency.serviceCount(), 1u);
  EXPECT_TRUE(dependency.isAvailable());
  EXPECT_EQ(seen, std::vector<bool>{true});

  second.Unregister();
  EXPECT_EQ(dependency.serviceCount(), 0u);
  EXPECT_FALSE(dependency.isAvailable());
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(DependencyTest, NothingAtStartThenTheFirstRegistrationCallsBackOnce) {
  start();
  EXPECT_EQ(dependency.serviceCount(), 0u);
  EXPECT_TRUE(seen.empty());
  auto first = publishConfiguration();
  auto second = publishConfiguration();
  EXPECT_EQ(seen, std::vector<bool>{true});
  EXPECT_EQ(dependency.serviceCount(), 2u);
}

TEST_F(DependencyTest, RegisteredAndAtOnceUnregisteredGivesTwoCallbacksInOrder) {
  start();
  publishConfiguration().Unregister();
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(DependencyTest, ModificationChangesNothing) {
  auto registration = publishConfiguration();
  start();
  // A property change is neither REGISTERED nor UNREGISTERING, so serviceChanged returns before it
  // touches the ids or the count.
  registration.SetProperties({{"classifier", us::Any(std::string("changed"))}});
  EXPECT_EQ(dependency.serviceCount(), 1u);
  EXPECT_EQ(seen, std::vector<bool>{true});
}

TEST_F(DependencyTest, ServicesOfOtherInterfacesAreNotCounted) {
  start();
  // The listener's filter names the configuration interface, so the router's registration is not
  // counted.
  auto router = publish<http::HttpRouter>(std::make_shared<http::HttpRouterImpl>());
  EXPECT_EQ(dependency.serviceCount(), 0u);
  EXPECT_TRUE(seen.empty());
}

// Counted by events alone, a repeated registration event would count one
// service twice, and an unregistration of a service never seen would take
// the count to zero (or below) while a service is still there.
TEST_F(DependencyTest, RepeatedAndUnknownEventsCountEachServiceOnce) {
  auto registration = publishConfiguration();
  start();
  // Taken while the service is registered, because the event repeated after Unregister below still
  // needs it.
  const us::ServiceReferenceBase reference = registration.GetReference();
  // The id is in the set from the query in start, so inserting it again changes nothing.
  dependency.serviceChanged(us::ServiceEvent(us::ServiceEvent::REGISTERED, reference));
  EXPECT_EQ(dependency.serviceCount(), 1u);

  auto other = publishConfiguration();
  auto stranger = publish<http::HttpRouter>(std::make_shared<http::HttpRouterImpl>());
  // The stranger's id was never inserted. The erase removes nothing and the count stays at 2.
  dependency.serviceChanged(
      us::ServiceEvent(us::ServiceEvent::UNREGISTERING, stranger.GetReference()));
  EXPECT_EQ(dependency.serviceCount(), 2u);

  registration.Unregister();
  // The real event has already erased this id, so the repeat leaves the other service's count of 1
  // alone.
  dependency.serviceChanged(us::ServiceEvent(us::ServiceEvent::UNREGISTERING, reference));
  EXPECT_EQ(dependency.serviceCount(), 1u);
  EXPECT_TRUE(dependency.isAvailable());
  EXPECT_EQ(seen, std::vector<bool>{true});

  other.Unregister();
  EXPECT_EQ(dependency.serviceCount(), 0u);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(DependencyTest, StopCallsBackOnceEvenWhenNeverAvailable) {
  start();
  // stop calls back without asking whether a service was ever there, hence one false with no true
  // before it.
  dependency.stop();
  EXPECT_EQ(seen, std::vector<bool>{false});
  dependency.stop();
  EXPECT_EQ(seen, std::vector<bool>{false});
  publishConfiguration();
  EXPECT_EQ(seen, std::vector<bool>{false});
}

TEST_F(DependencyTest, GetReturnsTheBestRankedService) {
  auto low = std::make_shared<ConfigurationImpl>();
  auto high = std::make_shared<ConfigurationImpl>();
  // The lower rank is registered first, so a lookup that simply took the oldest service would
  // return the wrong one.
  auto r1 = publish<Configuration>(low, {{us::Constants::SERVICE_RANKING, us::Any(1)}});
  auto r2 = publish<Configuration>(high, {{us::Constants::SERVICE_RANKING, us::Any(5)}});
  EXPECT_EQ(dependency.get(context), high);
}

TEST_F(DependencyTest, GetAfterTheLastServiceWentThrowsWithTheTypeName) {
  auto registration = publishConfiguration();
  EXPECT_TRUE(dependency.get(context));
  registration.Unregister();
  EXPECT_EQ(getError(dependency, context),
            "Expected service to exist but it doesn't: "
            "class connector::configuration::Configuration");
}

// A service interface that is a template, with a value and a nested template
// among its arguments: its name in the error follows the one convention of
// type names (values bare, no blank between closing brackets).
template <class T, int N>
struct Versioned {};
struct Api {};

TEST_F(DependencyTest, MissingTemplateServiceIsNamedLikeEveryOtherType) {
  Dependency<Versioned<Versioned<Api, 2>, 1>> missing;
  EXPECT_EQ(getError(missing, context),
            "Expected service to exist but it doesn't: "
            "class connector::us_common::(anonymous namespace)::Versioned<class "
            "connector::us_common::(anonymous namespace)::Versioned<class "
            "connector::us_common::(anonymous namespace)::Api,2>,1>");
}

}  // namespace
}  // namespace connector::us_common
