#include "endpoint_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "connector_lifecycle.h"
#include "host_fixture.h"

namespace quillmere {
namespace {

struct ProblemCase {
  const char* address;
  const char* requiredPath;
  const char* problem;  // nullptr: acceptable
};

TEST(EndpointSettingsTest, OnlyPlainHttpsAddressesAreAccepted) {
  const ProblemCase cases[] = {
      {"https://drive.example.test/pvx", "/pvx", nullptr},
      {"https://drive.example.test:8443/pvx", "/pvx", nullptr},
      {"https://login.example.test/a/b", nullptr, nullptr},
      {"https://login.example.test", nullptr, nullptr},
      {"http://drive.example.test/pvx", "/pvx", "is not an https address"},
      {"https://user:secret@drive.example.test/pvx", "/pvx", "carries user information"},
      {"https://drive.example.test/pvx?token=abc", "/pvx", "carries a query or fragment"},
      {"https://drive.example.test/pvx#x", "/pvx", "carries a query or fragment"},
      {"https://drive.example.test/other", "/pvx", "does not have the path \"/pvx\""},
      {"https:///pvx", "/pvx", "names no host"},
      {"https://drive.example.test/p vx", nullptr, "contains a blank or control character"},
  };
  for (const auto& c : cases) {
    auto problem = endpointProblem(c.address, c.requiredPath);
    if (c.problem) {
      ASSERT_TRUE(problem.has_value()) << c.address;
      EXPECT_EQ(*problem, c.problem) << c.address;
    } else {
      EXPECT_FALSE(problem.has_value()) << c.address << ": " << *problem;
    }
  }
}

TEST(EndpointSettingsTest, DefaultsAreSafePlaceholders) {
  for (const EndpointSetting& s : {kCloudDriveEndpoint, kLoginEndpoint, kLoginSecondEndpoint}) {
    EXPECT_FALSE(endpointProblem(s.defaultValue, s.requiredPath).has_value()) << s.variable;
    EXPECT_NE(std::string(s.defaultValue).find(".invalid/"), std::string::npos) << s.variable;
  }
}

TEST(EndpointSettingsTest, RefusedValueFallsBackWithoutBeingRepeated) {
  const char* secret = "https://someone:hunter2@drive.example.test/pvx";
  ::setenv(kCloudDriveEndpoint.variable, secret, 1);
  EndpointValue refused = readEndpoint(kCloudDriveEndpoint);
  ::setenv(kCloudDriveEndpoint.variable, "https://drive.example.test/pvx", 1);
  EndpointValue taken = readEndpoint(kCloudDriveEndpoint);
  ::unsetenv(kCloudDriveEndpoint.variable);
  EndpointValue unset = readEndpoint(kCloudDriveEndpoint);

  EXPECT_EQ(refused.address, kCloudDriveEndpoint.defaultValue);
  ASSERT_TRUE(refused.refusal.has_value());
  EXPECT_EQ(*refused.refusal,
            "Setting QUILLMERE_CLOUD_DRIVE_ENDPOINT ignored: it carries user information; the "
            "default endpoint is used");
  EXPECT_EQ(refused.refusal->find("hunter2"), std::string::npos);
  EXPECT_EQ(taken.address, "https://drive.example.test/pvx");
  EXPECT_FALSE(taken.refusal.has_value());
  EXPECT_EQ(unset.address, kCloudDriveEndpoint.defaultValue);
  EXPECT_FALSE(unset.refusal.has_value());
}

using EndpointStartTest = HostFixture;

TEST_F(EndpointStartTest, RefusedEndpointsAreLoggedInTheOrderTheyAreRead) {
  ::setenv(kCloudDriveEndpoint.variable, "http://drive.example.test/pvx", 1);
  ::setenv(kLoginEndpoint.variable, "https://login.example.test/a?token=1", 1);
  ::setenv(kLoginSecondEndpoint.variable, "https://login.example.test/b#part", 1);
  startConnector();
  std::vector<std::string> refusals;
  for (const std::string& message : log_.messages("connector::us_ostrel_host")) {
    if (message.starts_with("Setting ")) refusals.push_back(message);
  }
  const std::vector<std::string> expected = {
      *readEndpoint(kCloudDriveEndpoint).refusal,
      *readEndpoint(kLoginEndpoint).refusal,
      *readEndpoint(kLoginSecondEndpoint).refusal,
  };
  EXPECT_EQ(refusals, expected);
}

}  // namespace
}  // namespace quillmere
