#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "connector/connector.h"
#include "connector/stand_in/recorder.h"
#include "fl/filesystem.h"
#include "foundation/cppmicroservices/framework.h"
#include "host_under_test.h"
#include "ostrel/diagnostic_logger.h"
#include "ovm/ovm.h"
#include "provider_addresses.h"

namespace host_test {

namespace rec = connector::stand_in::recorder;

inline constexpr const char* kHostChannel = "connector::us_ostrel_host";
inline constexpr const char* kUnsupported =
    "CppMicroServices is not enabled so this method isn't supported.";

// What a whole start builds: 132 objects, of which the recorder sees all but
// the four pairing-key objects (this system's own classes), 58 providers, and
// 12 objects that hold the virtual machine.
inline constexpr std::size_t kRecordedObjects = 128;
inline constexpr std::size_t kProviders = 58;
inline constexpr long kObjectsHoldingTheMachine = 12;

inline const std::vector<std::string> kStartLog = {"Starting Connector Framework",
                                                   "Starting services manually",
                                                   "Done starting services manually"};
inline const std::vector<std::string> kStopLog = {"Stopping Connector Framework",
                                                  "Stopping services manually",
                                                  "Done stopping services manually"};

inline constexpr const char* kConnectorId = "connector.Connector/1.0";

// The connectors registered in the process framework under kConnectorId.
std::vector<std::shared_ptr<connector::Connector>> registeredConnectors();

// Each test begins with the connector stopped, nothing armed, a running
// framework, no session, an installation folder, every log bit on, and an empty record.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec::clearFailures();
    foundation::cppmicroservices::testing::setFrameworkAvailable(true);
    fl::log::reset_level_masks();
    ovm::stand_in::setSessionState(ovm::stand_in::SessionState::NoSession);
    fl::filesystem::stand_in::setInstallPath(L"/opt/ostrel");
    call(kStop);
    rec::reset();
    sink_.clear();
  }
  void TearDown() override {
    rec::clearFailures();
    foundation::cppmicroservices::testing::setFrameworkAvailable(true);
    call(kStop);
  }

  std::vector<std::string> hostLog() const { return sink_.messages(kHostChannel); }
  void clearLog() { sink_.clear(); }

 private:
  fl::log::capturing_sink sink_;
};

}  // namespace host_test
