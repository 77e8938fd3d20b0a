// Every construction and every add of a whole start, made to fail in turn:
// the start fails with that error and stays not started, and the next start
// succeeds and leaves nothing of the failed attempt alive.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "connector/stand_in/recorder.h"
#include "connector_lifecycle.h"
#include "foundation/cppmicroservices/framework.h"
#include "host_fixture.h"
#include "host_state.h"
#include "slot_watch.h"
#include "us/usBundleContext.h"
#include "us/usFramework.h"
#include "us/usServiceInterface.h"

namespace quillmere {
namespace {

namespace rec = connector::stand_in::recorder;

std::vector<std::shared_ptr<connector::Connector>> registeredConnectors() {
  std::vector<std::shared_ptr<connector::Connector>> connectors;
  std::shared_ptr<us::Framework> framework = foundation::cppmicroservices::getFramework();
  if (!framework) return connectors;
  us::BundleContext* context = framework->GetBundleContext();
  for (const auto& reference : context->GetServiceReferences("connector.Connector/1.0")) {
    connectors.push_back(us::ExtractInterface<connector::Connector>(context->GetService(reference),
                                                                    "connector.Connector/1.0"));
  }
  return connectors;
}

struct FailurePoint {
  std::string label;
  std::string armed;  // the class or call to arm
  int nth;
  bool construction;  // a construction of a recorded class, else a call
  std::string error;
};

// The recorded constructions and the adds, in start order, from the trace
// written by hand; the four pairing-key objects are this system's own
// classes, so each is made to fail through what its constructor calls first.
std::vector<FailurePoint> failurePoints() {
  std::vector<FailurePoint> points;
  std::ifstream in(std::string(QUILLMERE_TEST_DATA) + "/start_stop_trace.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("construct ")) {
      std::string cls = line.substr(10, line.find('#') - 10);
      points.push_back({cls, cls, 1, true, cls + " construction failed"});
    } else if (line.starts_with("add ")) {
      std::string address = line.substr(4, line.rfind(' ') - 4);
      std::string call = "connector::ConnectorImpl2::addServiceProvider " + address;
      points.push_back({"add " + address, call, 1, false, call + " failed"});
    }
  }
  const std::string watch = "connector::configuration::ConfigurationImpl::watchOption";
  const std::string route = "connector::http::HttpRouterImpl::addRoute";
  for (const FailurePoint& p :
       std::vector<FailurePoint>{{"connector::pairing_key::v1::PairingKeyHttpServiceProvider",
                                  watch, 1, false, watch + " failed"},
                                 {"connector::pairing_key::v1::LengthCheckServiceProvider", watch,
                                  2, false, watch + " failed"},
                                 {"connector::pairing_key::BayeuxPairingKeyServiceProvider", watch,
                                  3, false, watch + " failed"},
                                 {"connector::pairing_key::PairingKeyHttpRouteProvider", route, 1,
                                  false, route + " failed"}}) {
    points.push_back(p);
  }
  return points;
}

class StartFailureTest : public HostFixture {};

TEST_F(StartFailureTest, EveryConstructionAndAddFailsTheStartAndTheNextStartIsClean) {
  const std::vector<FailurePoint> points = failurePoints();
  std::size_t constructions = 0, adds = 0;
  for (const auto& p : points) (p.label.starts_with("add ") ? adds : constructions)++;
  ASSERT_EQ(constructions, 132u);
  ASSERT_EQ(adds, 58u);

  for (const FailurePoint& p : points) {
    SCOPED_TRACE(p.label);
    rec::clearFailures();
    rec::reset();
    if (p.construction) {
      rec::failNextConstruction(p.armed, p.nth);
    } else {
      rec::failNextCall(p.armed, p.nth);
    }
    try {
      startConnector();
      ADD_FAILURE() << "the start went through";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), p.error);
    }
    EXPECT_FALSE(connectorStarted);
    const std::vector<WatchedSlot> failedAttempt = watchFilledSlots();
    const std::vector<connector::stand_in::LiveObject> recorded = rec::liveObjects();
    if (!p.label.starts_with("add ")) {
      // The object that failed never reached its slot; the ones before it did.
      for (const auto& slot : failedAttempt) EXPECT_NE(slot.name, p.label);
    }
    if (p.label == "connector::pairing_key::PairingKeyHttpRouteProvider") {
      // Its JSON route failed, so neither route was left behind.
      EXPECT_TRUE(rec::linesStartingWith("route ").empty());
    }

    rec::clearFailures();
    startConnector();
    EXPECT_TRUE(connectorStarted);
    for (const auto& slot : failedAttempt) {
      EXPECT_TRUE(slot.object.expired()) << slot.name << " outlived its attempt";
    }
    for (const auto& object : recorded) {
      EXPECT_TRUE(object.witness.expired()) << object.identity << " outlived its attempt";
    }
    EXPECT_EQ(watchFilledSlots().size(), 132u);
    std::size_t connectors = 0;
    for (const auto& object : rec::liveObjects()) {
      connectors += object.identity.starts_with("connector::ConnectorImpl2#");
    }
    EXPECT_EQ(connectors, 1u);
    EXPECT_EQ(registeredConnectors(),
              std::vector<std::shared_ptr<connector::Connector>>{objectSlots.connectorImpl2})
        << "one registration, of this start's connector";
    EXPECT_EQ(objectSlots.connectorImpl2->listServiceProviders().size(), 58u);
    stopConnector();
  }
}

}  // namespace
}  // namespace quillmere
