/*
 * Tests how the host builds, registers and withdraws its connector, above all when a step fails.
 * Each row of the failure table arms one breakdown, starts, compares the error and the surviving
 * objects, heals, and starts again to show that nothing of the failed attempt remains. The tests
 * after it check what a good start registers, that a restart registers anew, and that a second
 * stop can finish a failed one.
 */
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "us/usBundleContext.h"
#include "us/usFramework.h"
#include "us/usServiceEvent.h"

namespace host_test {
namespace {

using foundation::cppmicroservices::getFramework;

std::vector<std::string> liveIdentities() {
  std::vector<std::string> out;
  for (const auto& live : rec::liveObjects()) out.push_back(live.identity);
  return out;
}

// How a case makes the start fail, and how the retry is let through.
struct Breakdown {
  std::function<void()> arm;
  // Does nothing where a breakdown wears off by itself, as an armed construction failure does once
  // it has struck.
  std::function<void()> heal;
};

Breakdown failingConstruction(const char* cls) {
  return {[cls] { rec::failNextConstruction(cls); }, [] {}};
}

Breakdown noFramework() {
  return {[] { foundation::cppmicroservices::testing::setFrameworkAvailable(false); },
          [] { foundation::cppmicroservices::testing::setFrameworkAvailable(true); }};
}

// A framework that has stopped refuses registrations; a fresh one takes them.
Breakdown stoppedFramework() {
  return {[] { getFramework()->Stop(); },
          [] { foundation::cppmicroservices::testing::resetFramework(); }};
}

// Listed in the order of construction. Defined above kCoreFailures, which reads it while being
// initialised; within one file such objects are initialised from top to bottom.
const std::vector<std::string> kUpToConnector = {"connector::administration::AdministrationImpl#1",
                                                 "connector::ConnectorImpl2#1"};

// Takes head by value, so kUpToConnector itself stays unchanged when rows extend it.
std::vector<std::string> plus(std::vector<std::string> head, std::vector<std::string> tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A start that fails in a core group leaves what was built so far (and the
// registration, once made); the next start leaves exactly one connector
// registered and nothing of the failed attempt alive.
struct CoreFailureCase {
  const char* label;
  Breakdown breakdown;
  const char* error;
  std::vector<std::string> aliveAfterFailure;
  // Tells apart rows with the same survivors: Registration and JsonSerializer both leave
  // kUpToConnector, but the first fails before the registration exists (0) and the second after it
  // (1).
  std::size_t registeredAfterFailure;
};

const CoreFailureCase kCoreFailures[] = {
    {"Administration",
     failingConstruction("connector::administration::AdministrationImpl"),
     "connector::administration::AdministrationImpl construction failed",
     {},
     0},
    {"Connector",
     failingConstruction("connector::ConnectorImpl2"),
     "connector::ConnectorImpl2 construction failed",
     {"connector::administration::AdministrationImpl#1"},
     0},
    {"NoFramework", noFramework(), "Invalid CppMicroServices framework", kUpToConnector, 0},
    {"Registration", stoppedFramework(), "The bundle context is no longer valid", kUpToConnector,
     0},
    {"JsonSerializer", failingConstruction("connector::json::JsonSerializerImpl"),
     "connector::json::JsonSerializerImpl construction failed", kUpToConnector, 1},
    {"JsonDeserializerProvider",
     failingConstruction("connector::json::JsonDeserializerServiceProvider"),
     "connector::json::JsonDeserializerServiceProvider construction failed",
     plus(kUpToConnector, {"connector::json::JsonSerializerImpl#1",
                           "connector::json::JsonSerializerServiceProvider#1"}),
     1},
    {"ConfigurationCommandProvider",
     failingConstruction("connector::configuration::ConfigurationCommandProvider"),
     "connector::configuration::ConfigurationCommandProvider construction failed",
     plus(kUpToConnector, {"connector::json::JsonSerializerImpl#1",
                           "connector::json::JsonSerializerServiceProvider#1",
                           "connector::json::JsonDeserializerServiceProvider#1",
                           "connector::configuration::ConfigurationImpl#1"}),
     1},
    {"ConfigurationJsonSerialization",
     failingConstruction("connector::configuration::ConfigurationJsonSerialization"),
     "connector::configuration::ConfigurationJsonSerialization construction failed",
     plus(kUpToConnector, {"connector::json::JsonSerializerImpl#1",
                           "connector::json::JsonSerializerServiceProvider#1",
                           "connector::json::JsonDeserializerServiceProvider#1",
                           "connector::configuration::ConfigurationImpl#1",
                           "connector::configuration::ConfigurationCommandProvider#1",
                           "connector::configuration::ConfigurationServiceProviderImpl#1"}),
     1},
};

class CoreFailureTest : public HostTest, public ::testing::WithParamInterface<CoreFailureCase> {};

TEST_P(CoreFailureTest, FailedStartKeepsWhatWasBuiltAndARetryLeavesNoneOfItAlive) {
  const CoreFailureCase& c = GetParam();
  c.breakdown.arm();
  CallResult failed = call(kStart);
  EXPECT_EQ(failed.error, c.error);
  EXPECT_EQ(liveIdentities(), c.aliveAfterFailure);
  // Heals before the count below, because with the framework switched off registeredConnectors
  // returns an empty list whatever was registered.
  c.breakdown.heal();
  EXPECT_EQ(registeredConnectors().size(), c.registeredAfterFailure);
  // These entries watch the objects without owning them, so keeping the list holds nothing alive.
  // Taken before the retry, it names exactly the objects that have to go.
  std::vector<connector::stand_in::LiveObject> failedAttempt = rec::liveObjects();

  clearLog();
  call(kStop);
  EXPECT_EQ(hostLog(), std::vector<std::string>{}) << "a failed start leaves it not started";

  start();
  for (const auto& object : failedAttempt) {
    EXPECT_TRUE(object.witness.expired()) << object.identity << " outlived its attempt";
  }
  // The exact count rules out both a missing object and a second copy left beside the new one.
  EXPECT_EQ(liveIdentities().size(), kRecordedObjects);
  std::vector<std::shared_ptr<connector::Connector>> registered = registeredConnectors();
  ASSERT_EQ(registered.size(), 1u);
  std::string identity = rec::describe(registered[0]);
  EXPECT_TRUE(identity.starts_with("connector::ConnectorImpl2#")) << identity;
  // Where the failed attempt got as far as a connector, such as connector::ConnectorImpl2#1, the
  // registered one must carry another number, which shows that the old one wasn't kept.
  for (const auto& object : failedAttempt) EXPECT_NE(object.identity, identity);
}

INSTANTIATE_TEST_SUITE_P(CoreGroups, CoreFailureTest, ::testing::ValuesIn(kCoreFailures),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(HostTest, StartRegistersTheOneConnectorWithoutPropertiesAndAddsOnlyProviders) {
  start();
  std::shared_ptr<us::Framework> framework = getFramework();
  std::vector<us::ServiceReferenceU> references =
      framework->GetBundleContext()->GetServiceReferences(kConnectorId);
  ASSERT_EQ(references.size(), 1u);
  std::vector<std::string> keys = references[0].GetPropertyKeys();
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()),
            (std::set<std::string>{"objectclass", "service.id", "service.scope"}))
      << "only the framework's own keys";
  std::shared_ptr<connector::Connector> connector = registeredConnectors().at(0);
  EXPECT_EQ(connector->getName(), "default");
  EXPECT_EQ(connector->listServiceProviders(), kAllProviders);
  // Lets go of the test's own reference, which would otherwise keep the connector alive beyond the
  // stop.
  connector.reset();
  stop();
  EXPECT_EQ(registeredConnectors().size(), 0u);
}

TEST_F(HostTest, StartStopStartRegistersTheConnectorTwice) {
  std::size_t registrations = 0;
  us::BundleContext* context = getFramework()->GetBundleContext();
  // Counts events rather than the registrations present, because after the second start only one
  // is left and the first would go unseen.
  us::ListenerToken token = context->AddServiceListener(
      [&](const us::ServiceEvent& event) {
        if (event.GetType() == us::ServiceEvent::REGISTERED) ++registrations;
      },
      "(objectclass=connector.Connector/1.0)");
  start();
  stop();
  start();
  // The listener refers to the local counter, so it is removed before that goes out of scope.
  context->RemoveListener(std::move(token));
  EXPECT_EQ(registrations, 2u);
  EXPECT_EQ(registeredConnectors().size(), 1u);
}

// A registration that can no longer be withdrawn (its framework went away
// under it) fails the stop once; the repeated stop does not try it again and
// finishes.
TEST_F(HostTest, AStopWhoseWithdrawalFailsIsFinishedByTheNextStop) {
  start();
  std::vector<connector::stand_in::LiveObject> built = rec::liveObjects();
  // Replaces the framework under the live registration, so the withdrawal in the next call fails.
  foundation::cppmicroservices::testing::resetFramework();
  CallResult failed = call(kStop);
  EXPECT_TRUE(failed.threw);
  // Drops what the first stop recorded; a remove line seen later can then only come from the
  // second.
  rec::reset();
  clearLog();
  stop();
  // The second stop logs the full sequence, so the host still counted as started after the failed
  // one; stopping a stopped host logs nothing.
  EXPECT_EQ(hostLog(), kStopLog);
  EXPECT_EQ(rec::linesStartingWith("remove ").size(), 0u) << "removed by the first stop";
  for (const auto& object : built) EXPECT_TRUE(object.witness.expired()) << object.identity;
}

}  // namespace
}  // namespace host_test
