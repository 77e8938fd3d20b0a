/*
 * Gives each test a framework of its own: the constructor starts it, the destructor stops it, and
 * the helpers in between publish services through its bundle context. A derived fixture's members
 * are destroyed before the stop, so they can still use the context while they go.
 */
#pragma once

// A started framework whose own bundle context registers, looks up and
// withdraws the connector's services in the tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connector/configuration/configuration.h"
#include "connector/connector.h"
#include "connector/http/http_router.h"
#include "connector/us_common/detail/framework.h"
#include "us/usFramework.h"

namespace connector::us_common::testing {

class FrameworkTest : public ::testing::Test {
 protected:
  FrameworkTest() {
    framework->Start();
    // Fetched after Start, since a bundle has a valid context only while it is active.
    context = framework->GetBundleContext();
  }
  ~FrameworkTest() override { framework->Stop(); }

  template <typename I, typename Impl>
  us::ServiceRegistration<I> publish(std::shared_ptr<Impl> service,
                                     us::ServiceProperties properties = {}) {
    return context->RegisterService<I>(std::move(service), properties);
  }

  us::ServiceRegistration<configuration::Configuration> publishConfiguration() {
    return publish<configuration::Configuration>(
        std::make_shared<configuration::ConfigurationImpl>());
  }
  // Publishes whatever connector points to at the time of the call, so a test that wants another
  // connector must replace the member first.
  us::ServiceRegistration<Connector> publishConnector() { return publish<Connector>(connector); }

  // The "classifier" of every registered service of interface I, best ranked
  // first.
  template <typename I>
  std::vector<std::string> classifiers() {
    std::vector<std::string> out;
    for (const auto& reference : context->GetServiceReferences<I>()) {
      out.push_back(reference.GetProperty("classifier").ToString());
    }
    return out;
  }

  // Created by the member initialiser, so it exists before the constructor body starts it.
  std::shared_ptr<us::Framework> framework = us::FrameworkFactory().NewFramework();
  us::BundleContext* context = nullptr;
  std::shared_ptr<Connector> connector = std::make_shared<Connector>("default");
};

}  // namespace connector::us_common::testing
