#include "connector/us_common/watcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "connector/us_common/make_service_watcher.h"
#include "framework_fixture.h"
#include "probe_provider.h"

namespace connector::us_common {
namespace {

using bundle_test::Probe;
using configuration::Configuration;

// Counts the registrations and withdrawals of connector service providers.
class WatcherTest : public testing::FrameworkTest {
 protected:
  WatcherTest() { context->AddServiceListener(listener(), this, kProviders); }
  ~WatcherTest() override { context->RemoveServiceListener(listener(), this); }

  us::ServiceListener listener() {
    return [this](const us::ServiceEvent& event) {
      if (event.GetType() == us::ServiceEvent::REGISTERED) ++registrations;
      if (event.GetType() == us::ServiceEvent::UNREGISTERING) ++withdrawals;
    };
  }

  static constexpr const char* kProviders = "(objectclass=connector.ServiceProvider/1.0)";

  std::shared_ptr<Watcher> makeProbeWatcher() {
    return makeConnectorServiceWatcher<Probe>(context, "test/probe", "test/classifier");
  }

  int registrations = 0;
  int withdrawals = 0;
};

TEST_F(WatcherTest, BothServicesPresentRegistersDuringConstruction) {
  auto connectorRegistration = publishConnector();
  auto configuration = publishConfiguration();
  auto watcher = makeProbeWatcher();
  EXPECT_TRUE(watcher->isRegistered());
  EXPECT_EQ(classifiers<ServiceProvider>(), std::vector<std::string>{"test/classifier"});
  EXPECT_EQ(registrations, 1);
}

TEST_F(WatcherTest, RegistrationFollowsTheConfigurationService) {
  auto connectorRegistration = publishConnector();
  auto watcher = makeProbeWatcher();
  EXPECT_EQ(registrations, 0);

  auto configuration = publishConfiguration();
  EXPECT_EQ(registrations, 1);
  auto first = context->GetServiceReferences<ServiceProvider>();
  ASSERT_EQ(first.size(), 1u);

  auto second = publishConfiguration();
  EXPECT_EQ(registrations, 1);
  configuration.Unregister();
  EXPECT_EQ(withdrawals, 0);
  second.Unregister();
  EXPECT_EQ(withdrawals, 1);
  EXPECT_TRUE(classifiers<ServiceProvider>().empty());

  auto again = publishConfiguration();
  EXPECT_EQ(registrations, 2);
  auto renewed = context->GetServiceReferences<ServiceProvider>();
  ASSERT_EQ(renewed.size(), 1u);
  EXPECT_NE(renewed.front(), first.front());
}

TEST_F(WatcherTest, RenewedRegistrationHandsOutANewProvider) {
  auto connectorRegistration = publishConnector();
  auto watcher = makeProbeWatcher();
  auto configuration = publishConfiguration();
  auto reference = context->GetServiceReference<ServiceProvider>();
  std::shared_ptr<ServiceProvider> first = context->GetService(reference);
  ASSERT_TRUE(first);
  EXPECT_EQ(connector->getServiceProvider("test/probe"), first);

  // Withdrawn while in use: the framework gives the provider back, which
  // takes it off the connector; a new registration builds a new one.
  configuration.Unregister();
  EXPECT_EQ(connector->getServiceProvider("test/probe"), nullptr);
  auto again = publishConfiguration();
  std::shared_ptr<ServiceProvider> second =
      context->GetService(context->GetServiceReference<ServiceProvider>());
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(connector->getServiceProvider("test/probe"), second);
}

TEST_F(WatcherTest, DestroyedWhileRegisteredWithdrawsExactlyOnce) {
  auto connectorRegistration = publishConnector();
  auto configuration = publishConfiguration();
  auto watcher = makeProbeWatcher();
  watcher.reset();
  EXPECT_EQ(withdrawals, 1);
  EXPECT_TRUE(classifiers<ServiceProvider>().empty());
  configuration.Unregister();
  EXPECT_EQ(withdrawals, 1);
}

TEST_F(WatcherTest, DestroyedWhileWaitingWithdrawsNothing) {
  auto connectorRegistration = publishConnector();
  makeProbeWatcher().reset();
  EXPECT_EQ(withdrawals, 0);
  EXPECT_EQ(registrations, 0);
}

TEST_F(WatcherTest, RouteProviderStyleWatcherWaitsForTheRouterAlone) {
  auto watcher = makeServiceWatcher<Probe, ServiceProvider>(
      context, "test/routes", Dependency<Configuration>(), NoOpLifecycle<Probe>());
  EXPECT_FALSE(watcher->isRegistered());
  auto configuration = publishConfiguration();
  EXPECT_TRUE(watcher->isRegistered());
  EXPECT_EQ(classifiers<ServiceProvider>(), std::vector<std::string>{"test/routes"});
}

// A registration that refuses as often as it is told to, and records what
// it was asked.
struct ScriptedRegistration {
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<int> refusals = std::make_shared<int>(0);

  void registerService(us::BundleContext*) {
    if (*refusals > 0) {
      --*refusals;
      calls->push_back("register refused");
      throw std::runtime_error("registration refused");
    }
    calls->push_back("register");
  }
  void unregisterService(us::BundleContext*) { calls->push_back("unregister"); }
};

// A dependency under the test's control. Copies share the state; only the
// copy that was started calls back, and any use of the state after that
// copy is destroyed is noted as misuse.
struct ScriptedDependency {
  struct State {
    bool up = false;
    bool failStart = false;
    bool stopped = false;
    bool startedCopyGone = false;
    std::function<void()> callback;
    std::vector<std::string> misuse;
  };
  std::shared_ptr<State> state = std::make_shared<State>();
  bool started = false;

  ScriptedDependency() = default;
  ScriptedDependency(const ScriptedDependency& other) : state(other.state) {}
  ~ScriptedDependency() {
    if (!started) return;
    stop();
    state->startedCopyGone = true;
  }

  void start(us::BundleContext*, std::function<void()> notify) {
    started = true;
    state->callback = std::move(notify);
    if (state->failStart) throw std::runtime_error("start refused");
    if (state->up) state->callback();
  }
  void stop() {
    if (state->startedCopyGone) state->misuse.push_back("stop");
    state->stopped = true;
    auto notify = std::move(state->callback);
    state->callback = nullptr;
    if (notify) notify();
  }
  bool isAvailable() const {
    if (state->startedCopyGone) state->misuse.push_back("isAvailable");
    return state->up;
  }
  void set(bool up) {
    state->up = up;
    if (state->callback) state->callback();
  }
};

// Left as it was, the flag would say "registered" after the refusal: the
// next loss of the service would withdraw a registration that never existed.
TEST(WatcherFlagTest, RefusedRegistrationLeavesTheWatcherWaiting) {
  ScriptedRegistration registration;
  *registration.refusals = 1;
  ScriptedDependency dependency;
  Watcher1<ScriptedRegistration, ScriptedDependency> watcher(nullptr, registration, dependency);

  EXPECT_THROW(dependency.set(true), std::runtime_error);
  EXPECT_FALSE(watcher.isRegistered());
  dependency.set(false);
  EXPECT_EQ(*registration.calls, std::vector<std::string>{"register refused"});

  dependency.set(true);
  EXPECT_TRUE(watcher.isRegistered());
  EXPECT_EQ(*registration.calls, (std::vector<std::string>{"register refused", "register"}));
}

// Left to the members' own destructors, the stops would run in reverse
// order: the first dependency's stop would call back into the watcher, which
// would then read the second dependency after it was destroyed.
TEST(WatcherRollbackTest, FailedConstructionStopsTheDependenciesWhileTheyExist) {
  ScriptedDependency first;
  first.state->up = true;
  ScriptedDependency second;
  second.state->failStart = true;
  ScriptedRegistration registration;
  using FragileWatcher = Watcher2<ScriptedRegistration, ScriptedDependency, ScriptedDependency>;
  EXPECT_THROW(FragileWatcher(nullptr, registration, first, second), std::runtime_error);
  EXPECT_TRUE(first.state->stopped);
  EXPECT_TRUE(second.state->stopped);
  EXPECT_EQ(first.state->misuse, std::vector<std::string>{});
  EXPECT_EQ(second.state->misuse, std::vector<std::string>{});
  EXPECT_TRUE(registration.calls->empty());
}

}  // namespace
}  // namespace connector::us_common
