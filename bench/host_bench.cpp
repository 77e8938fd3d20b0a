// startStop:quillmere is one connectorStart and one connectorStop through
// the host's built-in table: the 29 groups build their 132 objects, add 58
// providers, register the connector, and stop takes it all down.
// startStop:baseline does the same number of std::make_shared calls and
// std::set inserts, and releases them. startStop:rss runs 10,000 cycles once
// and reports the resident set before and after.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "connector/stand_in/recorder.h"
#include "ostrel/builtin_table.h"
#include "ostrel/diagnostic_logger.h"

extern "C" const BuiltinTableDescriptor* QueryOLFcnTable_quillmere();

namespace {

constexpr int kObjects = 132;
constexpr int kProviders = 58;

// The environment's view: no recording, no log line written.
void quietHost() {
  connector::stand_in::recorder::setRecording(false);
  fl::log::set_level_mask("connector::us_ostrel_host", 0);
}

void cycle(const BuiltinTableDescriptor* table) {
  qxArray* outputs[1] = {nullptr};
  table->functions[0](1, outputs, 0, nullptr);
  table->functions[1](1, outputs, 0, nullptr);
}

void BM_StartStopQuillmere(benchmark::State& state) {
  quietHost();
  const BuiltinTableDescriptor* table = QueryOLFcnTable_quillmere();
  for (auto _ : state) cycle(table);
}
BENCHMARK(BM_StartStopQuillmere)->Name("startStop:quillmere");

struct Object {
  virtual ~Object() = default;
  std::shared_ptr<Object> held;
};

void BM_StartStopBaseline(benchmark::State& state) {
  static const std::string kAddresses[kProviders] = {
      "connector/bayeux/http",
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
      "log",
  };
  for (auto _ : state) {
    std::shared_ptr<Object> objects[kObjects];
    for (int i = 0; i < kObjects; ++i) {
      objects[i] = std::make_shared<Object>();
      if (i > 0) objects[i]->held = objects[i - 1];
    }
    std::set<std::string> providers;
    for (const std::string& address : kAddresses) providers.insert(address);
    benchmark::DoNotOptimize(providers);
  }
}
BENCHMARK(BM_StartStopBaseline)->Name("startStop:baseline");

long residentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_StartStopResident(benchmark::State& state) {
  quietHost();
  const BuiltinTableDescriptor* table = QueryOLFcnTable_quillmere();
  for (int i = 0; i < 100; ++i) cycle(table);  // first-use allocations out of the way
  long before = residentKilobytes();
  for (auto _ : state) {
    for (int i = 0; i < 10'000; ++i) cycle(table);
  }
  state.counters["rss_before_kB"] = static_cast<double>(before);
  state.counters["rss_after_kB"] = static_cast<double>(residentKilobytes());
}
BENCHMARK(BM_StartStopResident)
    ->Name("startStop:rss")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
