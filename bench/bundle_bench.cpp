// One first get and last give-back of the pairing-key HTTP provider per
// iteration. getUnget:orbisanplug goes through the framework and the
// bundle's service factory (lookups, use counts, the connector's add and
// remove); getUnget:direct builds the provider and adds and removes it by
// hand. The ratio of the two is the price of the factory.

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "connector/configuration/configuration.h"
#include "connector/connector.h"
#include "connector/pairing_key/v1/pairing_key_http_service_provider.h"
#include "connector/us_common/interface_ids.h"
#include "us/usBundleContext.h"
#include "us/usFramework.h"

namespace {

using connector::Connector;
using connector::ServiceProvider;
using connector::configuration::Configuration;
using connector::configuration::ConfigurationImpl;

const std::string kAddress = "connector/v1/pairingKey";

std::shared_ptr<ConfigurationImpl> keyedConfiguration() {
  auto configuration = std::make_shared<ConfigurationImpl>();
  configuration->set("connector.pairingKey.key", std::string("bench-pairing-key"), "user");
  return configuration;
}

void BM_GetUngetBundle(benchmark::State& state) {
  auto framework = us::FrameworkFactory().NewFramework();
  framework->Start();
  us::BundleContext* context = framework->GetBundleContext();
  std::vector<us::Bundle*> bundles = context->InstallBundles(ORBISANPLUG_LIBRARY);
  bundles.front()->Start();
  auto connector = std::make_shared<Connector>("default");
  auto configuration = keyedConfiguration();
  context->RegisterService<Connector>(connector);
  context->RegisterService<Configuration>(configuration);
  auto references = context->GetServiceReferences<ServiceProvider>("(classifier=" + kAddress + ")");
  if (references.size() != 1) {
    state.SkipWithError("the bundle registered no pairing-key factory");
    return;
  }
  for (auto _ : state) {
    std::shared_ptr<ServiceProvider> provider = context->GetService(references.front());
    benchmark::DoNotOptimize(provider.get());
  }
  if (connector->getServiceProvider(kAddress)) state.SkipWithError("provider left behind");
  framework->Stop();
}

void BM_GetUngetDirect(benchmark::State& state) {
  auto connector = std::make_shared<Connector>("default");
  auto configuration = keyedConfiguration();
  for (auto _ : state) {
    auto provider =
        std::make_shared<connector::pairing_key::v1::PairingKeyHttpServiceProvider>(configuration);
    connector->addServiceProvider(kAddress, provider);
    benchmark::DoNotOptimize(provider.get());
    connector->removeServiceProvider(kAddress);
  }
}

}  // namespace

BENCHMARK(BM_GetUngetBundle)->Name("getUnget:orbisanplug");
BENCHMARK(BM_GetUngetDirect)->Name("getUnget:direct");

BENCHMARK_MAIN();
