// Service events and service requests on several threads at once. Run under
// ThreadSanitizer in CI, where a data race fails the test; a deadlock ends
// the program through the watchdog.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "connector/us_common/make_service_watcher.h"
#include "framework_fixture.h"
#include "probe_provider.h"
#include "watchdog.h"

namespace connector::us_common {
namespace {

using bundle_test::Probe;

class WatcherThreadsTest : public testing::FrameworkTest {};

TEST_F(WatcherThreadsTest, RegisteringWhileOthersGetAndUngetStaysBalanced) {
  constexpr int kRounds = 200;
  constexpr int kUsers = 3;
  bundle_test::Watchdog watchdog("registering while getting");
  auto connectorRegistration = publishConnector();
  auto watcher = makeConnectorServiceWatcher<Probe>(context, "test/probe", "test/probe");

  std::atomic<bool> running{true};
  std::atomic<int> served{0};
  std::vector<std::thread> users;
  for (int i = 0; i < kUsers; ++i) {
    users.emplace_back([&] {
      while (running) {
        auto reference = context->GetServiceReference<ServiceProvider>();
        if (!reference) continue;
        if (std::shared_ptr<ServiceProvider> provider = context->GetService(reference)) {
          ++served;
        }
      }
    });
  }
  std::thread events([&] {
    for (int round = 0; round < kRounds; ++round) publishConfiguration().Unregister();
    running = false;
  });
  events.join();
  for (auto& user : users) user.join();

  EXPECT_FALSE(watcher->isRegistered());
  EXPECT_EQ(Probe::alive, 0);
  EXPECT_EQ(connector->getServiceProvider("test/probe"), nullptr);
  EXPECT_TRUE(connector->listServiceProviders().empty());

  // Still working afterwards.
  auto configuration = publishConfiguration();
  std::shared_ptr<ServiceProvider> provider =
      context->GetService(context->GetServiceReference<ServiceProvider>());
  EXPECT_TRUE(provider);
  EXPECT_EQ(Probe::alive, 1);
}

// The connector's events and the configuration's arrive on different
// threads, so each check reads the other dependency's availability while that
// one may be changing it: with a flag that is neither atomic nor read under
// its lock, ThreadSanitizer reports the race here.
TEST_F(WatcherThreadsTest, TwoDependenciesChangingOnTwoThreadsNeverDeadlock) {
  constexpr int kRounds = 200;
  bundle_test::Watchdog watchdog("two dependencies on two threads");
  std::vector<std::shared_ptr<Watcher>> watchers;
  for (const char* name : {"test/a", "test/b", "test/c"}) {
    watchers.push_back(makeConnectorServiceWatcher<Probe>(context, name, name));
  }
  std::thread connectors([&] {
    for (int round = 0; round < kRounds; ++round) publishConnector().Unregister();
  });
  std::thread configurations([&] {
    for (int round = 0; round < kRounds; ++round) publishConfiguration().Unregister();
  });
  connectors.join();
  configurations.join();
  for (auto& watcher : watchers) EXPECT_FALSE(watcher->isRegistered());
  EXPECT_TRUE(context->GetServiceReferences<ServiceProvider>().empty());
}

}  // namespace
}  // namespace connector::us_common
