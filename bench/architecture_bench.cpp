// Adding components to an architecture against inserting the same final names
// into a hash set: the ratio shows what making names unique costs on top of
// the bookkeeping any name table needs.
//
// addPort:topoweave adds N ports to one component, each under a name of its
// own (/N) or all under one name (sameName/N), against the same final names
// inserted into a hash set (addPort:baseline).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "dk/sysarch/architecture.h"

namespace {

// One component scenario: how many names to request and whether they are all equal. The name
// becomes the prefix of the registered benchmark.
struct Case {
  const char* name;
  int count;
  bool sameName;
};

constexpr Case kCases[] = {
    {"distinctNames", 10000, false},
    {"sameName", 1000, true},
};

// Index 7 asks for "Comp7x" in the distinct case and plain "Comp" in the other. The trailing x
// keeps distinct names from ending in a digit.
std::vector<std::wstring> requested(const Case& c) {
  std::vector<std::wstring> names;
  for (int i = 0; i < c.count; ++i) {
    names.push_back(c.sameName ? std::wstring(L"Comp") : L"Comp" + std::to_wstring(i) + L"x");
  }
  return names;
}

// The names the components end up with.
std::vector<std::wstring> finalNames(const Case& c) {
  dk::sysarch::Architecture architecture(kf::zero::Model::create());
  std::vector<std::wstring> names;
  for (const auto& n : requested(c)) names.push_back(architecture.addComponent(n)->getName());
  return names;
}

// Only the addComponent calls are timed; creating the model and architecture falls in the paused
// stretch.
void addComponents(benchmark::State& state, const Case& c) {
  const auto names = requested(c);
  for (auto _ : state) {
    state.PauseTiming();
    auto architecture = std::make_unique<dk::sysarch::Architecture>(kf::zero::Model::create());
    state.ResumeTiming();
    for (const auto& n : names) benchmark::DoNotOptimize(architecture->addComponent(n));
    state.PauseTiming();
    // Destroyed by hand while the timer is paused. Left to the end of the loop body, the
    // destructor would run after ResumeTiming and be counted.
    architecture.reset();
    state.ResumeTiming();
  }
  // Counts names, not iterations: 3 iterations of 10000 names report 30000 items.
  state.SetItemsProcessed(state.iterations() * c.count);
}

// Times inserting `names` into a fresh hash set.
void timeInserts(benchmark::State& state, const std::vector<std::wstring>& names) {
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_unique<std::unordered_set<std::wstring>>();
    state.ResumeTiming();
    for (const auto& n : names) benchmark::DoNotOptimize(set->insert(n));
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}

// finalNames runs to completion before timeInserts enters its loop, so building the architecture
// that yields the names is not timed.
void insertNames(benchmark::State& state, const Case& c) { timeInserts(state, finalNames(c)); }

// Holds no count, unlike Case: the number of ports comes from the benchmark argument through
// state.range(0).
struct PortCase {
  const char* name;
  bool sameName;
};

constexpr PortCase kPortCases[] = {{"addPort", false}, {"addPortSameName", true}};

std::vector<std::wstring> requestedPorts(const PortCase& c, int count) {
  std::vector<std::wstring> names;
  for (int i = 0; i < count; ++i)
    names.push_back(c.sameName ? std::wstring(L"p") : L"p" + std::to_wstring(i) + L"x");
  return names;
}

// Adds the requested ports to one component of a fresh architecture per iteration. The component
// is created while the timer is paused, so only addPort is measured.
void addPorts(benchmark::State& state, const PortCase& c) {
  const auto names = requestedPorts(c, static_cast<int>(state.range(0)));
  // insertPortNames casts the same value, so both sides of the comparison add ports with the same
  // action.
  const dk::sysarchModel::arch::PortAction action =
      static_cast<dk::sysarchModel::arch::PortAction>(1);
  for (auto _ : state) {
    state.PauseTiming();
    auto architecture = std::make_unique<dk::sysarch::Architecture>(kf::zero::Model::create());
    auto component = architecture->addComponent(L"C");
    state.ResumeTiming();
    for (const auto& n : names)
      benchmark::DoNotOptimize(architecture->addPort(component, n, action));
    state.PauseTiming();
    // The component handle and then the architecture are released here to keep their teardown out
    // of the timing.
    component.reset();
    architecture.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Adds the ports once, untimed, to learn their final names, then times putting those names into a
// hash set.
void insertPortNames(benchmark::State& state, const PortCase& c) {
  const auto requested = requestedPorts(c, static_cast<int>(state.range(0)));
  std::vector<std::wstring> names;
  {
    // The inner scope destroys the architecture and component before the timed inserts start; only
    // the collected names survive.
    dk::sysarch::Architecture architecture(kf::zero::Model::create());
    auto component = architecture.addComponent(L"C");
    for (const auto& n : requested)
      names.push_back(
          architecture.addPort(component, n, static_cast<dk::sysarchModel::arch::PortAction>(1))
              ->getName());
  }
  timeInserts(state, names);
}

// Initialising this constant runs the lambda before main, which is what registers the benchmarks.
// The port cases give 2 cases x 2 sides x 2 sizes = 8 runs and the component cases 2 x 2 = 4.
const bool kRegistered = [] {
  for (const auto& c : kPortCases) {
    for (const char* side : {":topoweave", ":baseline"}) {
      // Compared as a std::string because == on two character pointers would compare addresses,
      // not text.
      const bool ours = std::string(side) == ":topoweave";
      benchmark::RegisterBenchmark((std::string(c.name) + side).c_str(),
                                   ours ? addPorts : insertPortNames, c)
          ->Arg(1000)
          ->Arg(10000)
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (const auto& c : kCases) {
    benchmark::RegisterBenchmark((std::string(c.name) + ":topoweave").c_str(), addComponents, c)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(c.name) + ":baseline").c_str(), insertNames, c)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
