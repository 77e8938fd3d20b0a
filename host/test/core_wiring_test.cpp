#include <string>
#include <vector>

#include "host_fixture.h"

namespace host_test {
namespace {

std::vector<std::string> liveIdentities() {
  std::vector<std::string> out;
  for (const auto& live : rec::liveObjects()) out.push_back(live.identity);
  return out;
}

// A start that fails in a core group leaves what was built so far, and the
// next start leaves nothing of the failed attempt alive.
struct CoreFailureCase {
  const char* label;
  const char* failingClass;
  std::vector<std::string> aliveAfterFailure;
};

const CoreFailureCase kCoreFailures[] = {
    {"Administration", "connector::administration::AdministrationImpl", {}},
    {"Connector", "connector::ConnectorImpl2", {"connector::administration::AdministrationImpl#1"}},
    {"JsonSerializer",
     "connector::json::JsonSerializerImpl",
     {"connector::administration::AdministrationImpl#1", "connector::ConnectorImpl2#1"}},
    {"JsonDeserializerProvider",
     "connector::json::JsonDeserializerServiceProvider",
     {"connector::administration::AdministrationImpl#1", "connector::ConnectorImpl2#1",
      "connector::json::JsonSerializerImpl#1", "connector::json::JsonSerializerServiceProvider#1"}},
    {"ConfigurationCommandProvider",
     "connector::configuration::ConfigurationCommandProvider",
     {"connector::administration::AdministrationImpl#1", "connector::ConnectorImpl2#1",
      "connector::json::JsonSerializerImpl#1", "connector::json::JsonSerializerServiceProvider#1",
      "connector::json::JsonDeserializerServiceProvider#1",
      "connector::configuration::ConfigurationImpl#1"}},
    {"ConfigurationJsonSerialization",
     "connector::configuration::ConfigurationJsonSerialization",
     {"connector::administration::AdministrationImpl#1", "connector::ConnectorImpl2#1",
      "connector::json::JsonSerializerImpl#1", "connector::json::JsonSerializerServiceProvider#1",
      "connector::json::JsonDeserializerServiceProvider#1",
      "connector::configuration::ConfigurationImpl#1",
      "connector::configuration::ConfigurationCommandProvider#1",
      "connector::configuration::ConfigurationServiceProviderImpl#1"}},
};

class CoreFailureTest : public HostTest, public ::testing::WithParamInterface<CoreFailureCase> {};

TEST_P(CoreFailureTest, FailedStartKeepsWhatWasBuiltAndARetryLeavesNoneOfItAlive) {
  const CoreFailureCase& c = GetParam();
  rec::failNextConstruction(c.failingClass);
  CallResult failed = call(kStart);
  EXPECT_EQ(failed.error, std::string(c.failingClass) + " construction failed");
  EXPECT_EQ(liveIdentities(), c.aliveAfterFailure);
  std::vector<connector::stand_in::LiveObject> failedAttempt = rec::liveObjects();

  clearLog();
  call(kStop);
  EXPECT_EQ(hostLog(), std::vector<std::string>{}) << "a failed start leaves it not started";

  start();
  for (const auto& object : failedAttempt) {
    EXPECT_TRUE(object.witness.expired()) << object.identity << " outlived its attempt";
  }
  EXPECT_EQ(liveIdentities().size(), kRecordedObjects);
}

INSTANTIATE_TEST_SUITE_P(CoreGroups, CoreFailureTest, ::testing::ValuesIn(kCoreFailures),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace host_test
