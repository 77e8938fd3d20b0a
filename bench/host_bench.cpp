// startStop:quillmere is one connectorStart and one connectorStop through
// the host's built-in table: the 29 groups build their 132 objects, add 58
// providers, register the connector, and stop takes it all down.
// startStop:baseline does the same number of std::make_shared calls and
// std::set inserts, and releases them. Both report the heap allocations of
// one iteration ("allocations"). startStop:rss runs 10,000 cycles once and
// reports the resident set before and after.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <set>
#include <string>

#include "connector/stand_in/recorder.h"
#include "ostrel/builtin_table.h"
#include "ostrel/diagnostic_logger.h"
#include "provider_addresses.h"

extern "C" const BuiltinTableDescriptor* QueryOLFcnTable_quillmere();

// Every allocation of the process goes through these; the count is the
// calling thread's, so that the stand-ins' worker threads do not blur it.
// Kept out of line: inlined into a caller, the free of a block from new
// reads to the compiler as a mismatched release.
namespace {
thread_local std::uint64_t allocationsOfThisThread = 0;
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocationsOfThisThread;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Reports the allocations per iteration of the benchmark's loop.
class AllocationCount {
 public:
  explicit AllocationCount(benchmark::State& state)
      : state_(state), before_(allocationsOfThisThread) {}
  ~AllocationCount() {
    state_.counters["allocations"] = benchmark::Counter(
        static_cast<double>(allocationsOfThisThread - before_), benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& state_;
  std::uint64_t before_;
};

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
  AllocationCount count(state);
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
  AllocationCount count(state);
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
