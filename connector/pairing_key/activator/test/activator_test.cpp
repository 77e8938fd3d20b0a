/*
 * Drives the bundle's activator through its exported entry point on a running framework, with the
 * test playing the host that registers and withdraws the connector, the configuration and the
 * router. A listener writes each registration and withdrawal of the bundle's factories into one
 * vector, which shows their order, while a query of the framework shows what is registered at a
 * given moment. The entry point hands out the same activator again and again, so whatever a test
 * starts has to be stopped before the next one; the fixture's destructor sees to that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "connector/configuration/configuration.h"
#include "connector/connector.h"
#include "connector/http/http_route_provider.h"
#include "connector/http/http_router.h"
#include "connector/pairing_key/bayeux_pairing_key_service_provider.h"
#include "connector/pairing_key/pairing_key_http_route_provider.h"
#include "connector/pairing_key/v1/length_check_service_provider.h"
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"
#include "connector/us_common/interface_ids.h"
#include "ostrel/diagnostic_logger.h"
#include "us/usBundleActivator.h"
#include "us/usBundleContext.h"
#include "us/usFramework.h"

extern "C" {
// Declared by hand because the bundle macros generate these functions and no header offers them.
// The suffix is the bundle's name, so renaming the bundle breaks the link until these lines
// follow.
us::BundleActivator* _us_bundle_activator_instance_com_tarnwell_orbisanplug();
us::BundleContext* _us_get_bundle_context_instance_com_tarnwell_orbisanplug();
void _us_set_bundle_context_instance_com_tarnwell_orbisanplug(us::BundleContext*);
extern const char* const orbisanplug_build_date;
extern const char* const orbisanplug_relative_path;
extern const char* const orbisanplug_version;
}

namespace connector::pairing_key {
namespace {

const std::string kPairingKey = "connector/v1/pairingKey";
const std::string kLengthCheck = "connector/v1/pairingKey/lengthCheck";
const std::string kBayeux = "connector/v1/pairingKey/bayeux";

// One registration event of the bundle's factories: "+" or "-", the
// interface id and the classifier.
std::string eventText(const us::ServiceEvent& event) {
  const auto reference = event.GetServiceReference();
  // Every type but REGISTERED gets a minus, so the caller has to filter first. A result reads
  // "+connector.ServiceProvider/1.0 connector/v1/pairingKey".
  const char* sign = event.GetType() == us::ServiceEvent::REGISTERED ? "+" : "-";
  return sign + reference.GetInterfaceId() + " " + reference.GetProperty("classifier").ToString();
}

// The bundle's activator started on a running framework, whose own context
// registers the services the bundle waits for.
class ActivatorTest : public ::testing::Test {
 protected:
  ActivatorTest() {
    framework->Start();
    context = framework->GetBundleContext();
    auto record = [this](const us::ServiceEvent& event) {
      if (event.GetType() == us::ServiceEvent::REGISTERED ||
          event.GetType() == us::ServiceEvent::UNREGISTERING) {
        events.push_back(eventText(event));
      }
    };
    // The filter admits just the two interfaces the bundle offers, so the connector, configuration
    // and router that the tests register themselves leave no entry in events.
    context->AddServiceListener(record, &events,
                                "(|(objectclass=connector.ServiceProvider/1.0)"
                                "(objectclass=connector.http.HttpRouteProvider/1.0))");
  }
  ~ActivatorTest() override {
    // The watchers go while the framework still runs. Both stops happen in the destructor's body,
    // before any member is destroyed, so withdrawals they cause are still recorded in a live
    // vector. After a test that has already called Stop, the list is empty and this call does
    // nothing.
    activator->Stop(context);
    framework->Stop();
  }

  // The values 0 to 2 index registrations and are printed in the trace text; a fourth service
  // needs a larger array.
  enum Service { kConnector, kConfiguration, kRouter };

  void publish(Service service) {
    switch (service) {
      case kConnector:
        // Each service has one slot. Publishing it again without a withdraw would overwrite the
        // handle that withdraw needs.
        registrations[service] = context->RegisterService<Connector>(connector);
        break;
      case kConfiguration:
        registrations[service] =
            context->RegisterService<configuration::Configuration>(configuration);
        break;
      case kRouter:
        registrations[service] = context->RegisterService<http::HttpRouter>(router);
        break;
    }
  }
  void withdraw(Service service) {
    registrations[service].Unregister();
    registrations[service] = nullptr;
  }

  // The classifiers of the bundle's factories now registered, by interface.
  std::multiset<std::string> registered() {
    // A multiset, so a factory registered twice shows up as a difference. The prefixes keep apart
    // the provider and the route provider, which share the classifier "connector/v1/pairingKey".
    std::multiset<std::string> out;
    for (const auto& r : context->GetServiceReferences<ServiceProvider>()) {
      out.insert("provider " + r.GetProperty("classifier").ToString());
    }
    for (const auto& r : context->GetServiceReferences<http::HttpRouteProvider>()) {
      out.insert("routes " + r.GetProperty("classifier").ToString());
    }
    return out;
  }

  std::shared_ptr<us::Framework> framework = us::FrameworkFactory().NewFramework();
  us::BundleContext* context = nullptr;
  us::BundleActivator* activator = _us_bundle_activator_instance_com_tarnwell_orbisanplug();
  // Held as the base type so that a test can put in another connector; it must do so before
  // publish, which registers whatever is held then.
  std::shared_ptr<Connector> connector = std::make_shared<Connector>("default");
  std::shared_ptr<configuration::ConfigurationImpl> configuration =
      std::make_shared<configuration::ConfigurationImpl>();
  std::shared_ptr<http::HttpRouterImpl> router = std::make_shared<http::HttpRouterImpl>();
  std::array<us::ServiceRegistrationBase, 3> registrations;
  std::vector<std::string> events;
  fl::log::capturing_sink log;  // keeps the gate's records off the test output
};

TEST_F(ActivatorTest, EntryPointsHandOutOneActivatorAndTheStoredContext) {
  EXPECT_EQ(_us_bundle_activator_instance_com_tarnwell_orbisanplug(), activator);
  // The stored context outlives this test, so the earlier value is put back at the end.
  us::BundleContext* before = _us_get_bundle_context_instance_com_tarnwell_orbisanplug();
  _us_set_bundle_context_instance_com_tarnwell_orbisanplug(context);
  EXPECT_EQ(_us_get_bundle_context_instance_com_tarnwell_orbisanplug(), context);
  _us_set_bundle_context_instance_com_tarnwell_orbisanplug(before);
}

TEST_F(ActivatorTest, VersionDataNamesThePluginPath) {
  EXPECT_STREQ(orbisanplug_relative_path,
               "bin\\win64\\connector_plugins\\connector\\pairing_key\\orbisanplug.dll");
  EXPECT_FALSE(std::string(orbisanplug_version).empty());
  // Three letters, a space, two places for the day, a space and four digits make 11, so a
  // one-digit day has to be padded.
  EXPECT_EQ(std::string(orbisanplug_build_date).size(), 11u);  // "Jun 29 2017"
}

TEST_F(ActivatorTest, StartWithEverythingPresentRegistersTheFourFactoriesInTableOrder) {
  // With all services there before Start, each watcher registers while it is being made, and the
  // events follow the order of the calls in Start.
  publish(kConnector);
  publish(kConfiguration);
  publish(kRouter);
  activator->Start(context);
  const std::vector<std::string> expected = {
      "+connector.ServiceProvider/1.0 " + kPairingKey,
      "+connector.ServiceProvider/1.0 " + kLengthCheck,
      "+connector.ServiceProvider/1.0 " + kBayeux,
      "+connector.http.HttpRouteProvider/1.0 " + kPairingKey,
  };
  EXPECT_EQ(events, expected);

  // Drops the four "+" entries, so that the next comparison sees withdrawals alone.
  events.clear();
  activator->Stop(context);
  const std::vector<std::string> withdrawn = {
      "-connector.ServiceProvider/1.0 " + kPairingKey,
      "-connector.ServiceProvider/1.0 " + kLengthCheck,
      "-connector.ServiceProvider/1.0 " + kBayeux,
      "-connector.http.HttpRouteProvider/1.0 " + kPairingKey,
  };
  EXPECT_EQ(events, withdrawn);
  EXPECT_TRUE(registered().empty());
}

// Every order of the three services arriving after Start, then every order
// of their leaving: after each step the bundle's factories are exactly those
// whose services are all registered.
TEST_F(ActivatorTest, FactoriesFollowTheServicesInEveryOrder) {
  // The rule restated independently of the watchers: connector and router give the routes alone,
  // and adding the configuration brings the three providers as well.
  auto expectedFor = [](const std::set<Service>& present) {
    std::multiset<std::string> out;
    if (present.count(kConnector) && present.count(kConfiguration)) {
      out.insert("provider " + kPairingKey);
      out.insert("provider " + kLengthCheck);
      out.insert("provider " + kBayeux);
    }
    if (present.count(kRouter)) out.insert("routes " + kPairingKey);
    return out;
  };
  // next_permutation visits every order only from an ascending start, and returns false when it
  // wraps round to it. The values here are 0, 1, 2.
  std::array<Service, 3> arrival = {kConnector, kConfiguration, kRouter};
  int cases = 0;
  do {
    // Declared inside the outer loop, so each arrival order begins with the leaving orders sorted
    // again.
    std::array<Service, 3> leaving = {kConnector, kConfiguration, kRouter};
    do {
      SCOPED_TRACE("arrival " + std::to_string(arrival[0]) + std::to_string(arrival[1]) +
                   std::to_string(arrival[2]) + ", leaving " + std::to_string(leaving[0]) +
                   std::to_string(leaving[1]) + std::to_string(leaving[2]));
      activator->Start(context);
      EXPECT_TRUE(registered().empty());
      std::set<Service> present;
      for (Service service : arrival) {
        publish(service);
        present.insert(service);
        EXPECT_EQ(registered(), expectedFor(present));
      }
      for (Service service : leaving) {
        withdraw(service);
        present.erase(service);
        EXPECT_EQ(registered(), expectedFor(present));
      }
      // By now all services have left and the watchers are waiting. The next round starts the same
      // activator on the same context, so a leftover watcher would double its factories there.
      activator->Stop(context);
      ++cases;
    } while (std::next_permutation(leaving.begin(), leaving.end()));
  } while (std::next_permutation(arrival.begin(), arrival.end()));
  // 6 arrival orders times 6 leaving orders. An array that did not start ascending would end its
  // loop early and show up here.
  EXPECT_EQ(cases, 36);
}

TEST_F(ActivatorTest, ConfigurationLeavingWithdrawsThreeFactoriesInOrderAndKeepsTheRoutes) {
  publish(kConnector);
  publish(kConfiguration);
  publish(kRouter);
  activator->Start(context);
  events.clear();
  withdraw(kConfiguration);
  const std::vector<std::string> expected = {
      "-connector.ServiceProvider/1.0 " + kPairingKey,
      "-connector.ServiceProvider/1.0 " + kLengthCheck,
      "-connector.ServiceProvider/1.0 " + kBayeux,
  };
  EXPECT_EQ(events, expected);
  // The route watcher depends on the router alone, which is still registered.
  EXPECT_EQ(registered(), std::multiset<std::string>{"routes " + kPairingKey});
}

// The service of one classifier under one interface.
template <typename I>
std::shared_ptr<I> getByClassifier(us::BundleContext* context, const std::string& classifier) {
  // The classifier goes into the filter text unescaped, so it must not contain characters with a
  // meaning there, such as parentheses or an asterisk.
  auto references = context->GetServiceReferences<I>("(classifier=" + classifier + ")");
  // None and several both give null, so a caller's ASSERT_TRUE also checks that the classifier is
  // unique within the interface.
  if (references.size() != 1) return nullptr;
  return context->GetService(references.front());
}

TEST_F(ActivatorTest, EachProviderIsAddedUnderItsAddressWhileInUse) {
  publish(kConnector);
  publish(kConfiguration);
  activator->Start(context);
  struct Case {
    std::string address;
    // The lambdas return the cast pointer, which becomes false when the provider is of another
    // class.
    std::function<bool(ServiceProvider*)> isExpectedClass;
  };
  const Case cases[] = {
      {kPairingKey,
       [](ServiceProvider* p) { return dynamic_cast<v1::PairingKeyHttpServiceProvider*>(p); }},
      {kLengthCheck,
       [](ServiceProvider* p) { return dynamic_cast<v1::LengthCheckServiceProvider*>(p); }},
      {kBayeux,
       [](ServiceProvider* p) { return dynamic_cast<BayeuxPairingKeyServiceProvider*>(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    auto provider = getByClassifier<ServiceProvider>(context, c.address);
    ASSERT_TRUE(provider);
    EXPECT_TRUE(c.isExpectedClass(provider.get()));
    EXPECT_EQ(connector->getServiceProvider(c.address), provider);
    // The test was the only user, so this gives the provider back and takes it off the connector.
    provider.reset();
    EXPECT_EQ(connector->getServiceProvider(c.address), nullptr);
  }
}

TEST_F(ActivatorTest, RouteProviderPublishesTheBundlesChainsWhileInUse) {
  publish(kRouter);
  activator->Start(context);
  auto routes = getByClassifier<http::HttpRouteProvider>(context, kPairingKey);
  ASSERT_TRUE(routes);
  EXPECT_NE(dynamic_cast<PairingKeyHttpRouteProvider*>(routes.get()), nullptr);
  const http::HttpRouter::RouteTable expected = {
      {"/messageservice/async/pairingkey",
       Address("connector/http/session", "connector/v1/pairingKey/bayeux",
               "connector/bayeux/webSocket", "connector/bayeux/service")},
      {"/messageservice/json/pairingkey",
       Address("connector/http/session", "connector/v1/pairingKey", "connector/v1/http",
               "connector/v1/pairingKey/lengthCheck", "connector/v1/clientType",
               "connector/v1/container")},
  };
  EXPECT_EQ(router->listRoutes(), expected);
  // The router stays registered; it is the end of the provider's use that clears its routes.
  routes.reset();
  EXPECT_TRUE(router->listRoutes().empty());
}

// A connector that takes no providers.
class RefusingConnector : public Connector {
 public:
  // Throws when a provider is added, which happens on first use and not when its factory is
  // registered.
  void addServiceProvider(const std::string&, std::shared_ptr<ServiceProvider>) override {
    throw std::runtime_error("no room");
  }
};

TEST_F(ActivatorTest, FailedConstructionNamesTheRequestingBundleAndTheFactoryType) {
  connector = std::make_shared<RefusingConnector>();
  publish(kConnector);
  publish(kConfiguration);
  activator->Start(context);
  ::testing::internal::CaptureStdout();
  // Null alone could also mean that no single factory matched; the captured text proves that
  // construction was tried and failed.
  EXPECT_EQ(getByClassifier<ServiceProvider>(context, kBayeux), nullptr);
  // Compared to the character, so any other output on stdout during the request fails the test.
  // The bundle named is the requester, here the framework's own, since the test uses its context.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Error while constructing service for bundle: system_bundle, service: "
            "class connector::us_common::MakeInterfaceMap<"
            "class connector::pairing_key::BayeuxPairingKeyServiceProvider,"
            "class connector::ServiceProvider>, error: no room\n");
}

}  // namespace
}  // namespace connector::pairing_key
