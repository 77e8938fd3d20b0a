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
#include "provider_addresses.h"

extern "C" const BuiltinTableDescriptor* QueryOLFcnTable_quillmere();

namespace {

constexpr int kObjects = 132;

// The environment's view: no recording, no log line written.
void quietHost() {
  connector::stand_in::recorder::setRecording(false);
  fl::log::set_level_mask("connector::us_ostrel_host", 0);
}

// The bodies of both benchmarks are kept out of line, so that
// scripts/instructions.py can count the instructions of one iteration.
[[gnu::noinline]] void startStopCycle(const BuiltinTableDescriptor* table) {
  qxArray* outputs[1] = {nullptr};
  table->functions[0](1, outputs, 0, nullptr);
  table->functions[1](1, outputs, 0, nullptr);
}

void BM_StartStopQuillmere(benchmark::State& state) {
  quietHost();
  const BuiltinTableDescriptor* table = QueryOLFcnTable_quillmere();
  for (auto _ : state) startStopCycle(table);
}
BENCHMARK(BM_StartStopQuillmere)->Name("startStop:quillmere");

struct Object {
  virtual ~Object() = default;
  std::shared_ptr<Object> held;
};

[[gnu::noinline]] void baselineCycle() {
  std::shared_ptr<Object> objects[kObjects];
  for (int i = 0; i < kObjects; ++i) {
    objects[i] = std::make_shared<Object>();
    if (i > 0) objects[i]->held = objects[i - 1];
  }
  std::set<std::string> providers;
  for (const std::string& address : host_test::kAllProviders) providers.insert(address);
  benchmark::DoNotOptimize(providers);
}

void BM_StartStopBaseline(benchmark::State& state) {
  for (auto _ : state) baselineCycle();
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
  for (int i = 0; i < 100; ++i) startStopCycle(table);  // first-use allocations out of the way
  long before = residentKilobytes();
  for (auto _ : state) {
    for (int i = 0; i < 10'000; ++i) startStopCycle(table);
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
