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

// The addresses of the 58 providers of a whole start, in ascending order.
inline const std::set<std::string> kAllProviders = {"connector/bayeux/http",
                                                    "connector/bayeux/longPoll",
                                                    "connector/bayeux/service",
                                                    "connector/bayeux/webSocket",
                                                    "connector/configuration",
                                                    "connector/http/client",
                                                    "connector/http/localhostFilter",
                                                    "connector/http/manager",
                                                    "connector/http/ostrelToolbox",
                                                    "connector/http/pathFilter",
                                                    "connector/http/responseHeader",
                                                    "connector/http/router",
                                                    "connector/http/serviceUnavailable",
                                                    "connector/http/session",
                                                    "connector/http/staticContent",
                                                    "connector/http/staticContentManager",
                                                    "connector/jniNativeBridge",
                                                    "connector/json/deserialize",
                                                    "connector/json/serialize",
                                                    "connector/login",
                                                    "connector/pvx/accessControl",
                                                    "connector/pvx/fileAccess",
                                                    "connector/pvx/session",
                                                    "connector/pvx/versioning",
                                                    "connector/tavo/registration",
                                                    "connector/v1/clientType",
                                                    "connector/v1/compute",
                                                    "connector/v1/container",
                                                    "connector/v1/desktop",
                                                    "connector/v1/editor",
                                                    "connector/v1/editorFileUpdate",
                                                    "connector/v1/feval",
                                                    "connector/v1/file",
                                                    "connector/v1/fileSharing",
                                                    "connector/v1/fileUpload",
                                                    "connector/v1/hitchhiker",
                                                    "connector/v1/hitchhikerContainer",
                                                    "connector/v1/http",
                                                    "connector/v1/httpNonce",
                                                    "connector/v1/information",
                                                    "connector/v1/interpreter",
                                                    "connector/v1/mobileConfigurationContainer",
                                                    "connector/v1/nonce",
                                                    "connector/v1/nonceGenerator",
                                                    "connector/v1/ostrelEngine",
                                                    "connector/v1/pairingKey",
                                                    "connector/v1/pairingKey/bayeux",
                                                    "connector/v1/pairingKey/lengthCheck",
                                                    "connector/v1/restOstrel",
                                                    "connector/v1/security",
                                                    "connector/v1/session",
                                                    "connector/v1/shadowFiles",
                                                    "connector/v1/shadowFilesContainer",
                                                    "connector/v1/sharing",
                                                    "connector/v1/versioning",
                                                    "connector/v1/worker",
                                                    "echo",
                                                    "log"};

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
