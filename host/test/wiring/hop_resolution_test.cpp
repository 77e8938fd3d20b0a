// Every hop of every chain the host builds (those handed to constructors and
// those on the router's routes) names a provider that some group added, except
// the hops listed below.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "connector/stand_in/recorder.h"
#include "connector_lifecycle.h"
#include "host_fixture.h"
#include "host_state.h"

namespace quillmere {
namespace {

namespace rec = connector::stand_in::recorder;

// Hops that no group adds, and why.
const std::map<std::string, std::string> kUnresolvedHops = {
    {"connector/tavo/adaptor", "lies beyond the native bridge, on the Java side"},
};

TEST_F(HostFixture, EveryHopResolvesToAnAddedProviderExceptTheListedOnes) {
  startConnector();
  const std::set<std::string> added = objectSlots.connectorImpl2->listServiceProviders();
  ASSERT_EQ(added.size(), 58u);

  std::set<std::string> hops;
  static const std::regex kChain(R"(\[([^\]]*)\])");
  for (const std::string& line : rec::lines()) {
    for (std::sregex_iterator m(line.begin(), line.end(), kChain), end; m != end; ++m) {
      std::string chain = (*m)[1];
      for (std::size_t at = 0; !chain.empty();) {
        std::size_t next = chain.find(" -> ", at);
        hops.insert(chain.substr(at, next - at));
        if (next == std::string::npos) break;
        at = next + 4;
      }
    }
  }
  for (const auto& [path, chain] : objectSlots.httpRouterImpl->listRoutes()) {
    for (const std::string& hop : chain.hops()) hops.insert(hop);
  }
  ASSERT_GT(hops.size(), 40u) << "the chains were not found in the record";

  std::map<std::string, std::string> unresolved;
  for (const std::string& hop : hops) {
    // A leading '?' marks a hop the connector may skip; it names the provider
    // without it.
    const std::string name = hop.starts_with("?") ? hop.substr(1) : hop;
    if (!added.contains(name)) unresolved[name] = kUnresolvedHops.contains(name) ? "" : "?";
  }
  std::map<std::string, std::string> expected;
  for (const auto& [hop, why] : kUnresolvedHops) expected[hop] = "";
  EXPECT_EQ(unresolved, expected);

  // The optional hop is handed over exactly as written.
  EXPECT_TRUE(hops.contains("?connector/v1/fileSharing"));
  EXPECT_FALSE(hops.contains("connector/v1/fileSharing")) << "no chain names it without the '?'";
  // The pairing-key routes are on the router of this start.
  EXPECT_TRUE(objectSlots.httpRouterImpl->findRoute("/messageservice/json/pairingkey"));
  EXPECT_TRUE(objectSlots.httpRouterImpl->findRoute("/messageservice/async/pairingkey"));
}

}  // namespace
}  // namespace quillmere
