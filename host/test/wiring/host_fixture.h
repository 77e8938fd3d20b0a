#pragma once

// The environment of a host test: a ready session with a virtual machine,
// the installation folder /opt/ostrel, the placeholder endpoints, an empty
// record; after the test, a stopped connector.

#include <gtest/gtest.h>

#include <cstdlib>

#include <boost/make_shared.hpp>

#include "connector/stand_in/recorder.h"
#include "connector_lifecycle.h"
#include "endpoint_settings.h"
#include "fl/filesystem.h"
#include "host_state.h"
#include "ostrel/diagnostic_logger.h"
#include "ovm/ovm.h"

namespace quillmere {

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ovm::stand_in::setSessionState(ovm::stand_in::SessionState::ReadyWithVM,
                                   boost::make_shared<ovm::OVM>());
    fl::filesystem::stand_in::setInstallPath(L"/opt/ostrel");
    for (const EndpointSetting* s :
         {&kCloudDriveEndpoint, &kLoginEndpoint, &kLoginSecondEndpoint}) {
      ::unsetenv(s->variable);
    }
    connector::stand_in::recorder::clearFailures();
    connector::stand_in::recorder::reset();
  }

  void TearDown() override {
    connector::stand_in::recorder::clearFailures();
    stopConnector();
    ovm::stand_in::setSessionState(ovm::stand_in::SessionState::NoSession);
  }

  fl::log::capturing_sink log_;  // keeps host and gate records off the test output
};

}  // namespace quillmere
