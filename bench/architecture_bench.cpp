// Adding components to an architecture against inserting the same final names
// into a hash set: the ratio shows what making names unique costs on top of
// the bookkeeping any name table needs.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "dk/sysarch/architecture.h"

namespace {

struct Case {
  const char* name;
  int count;
  bool sameName;
};

constexpr Case kCases[] = {
    {"distinctNames", 10000, false},
    {"sameName", 1000, true},
};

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

void addComponents(benchmark::State& state, const Case& c) {
  const auto names = requested(c);
  for (auto _ : state) {
    state.PauseTiming();
    auto architecture = std::make_unique<dk::sysarch::Architecture>(kf::zero::Model::create());
    state.ResumeTiming();
    for (const auto& n : names) benchmark::DoNotOptimize(architecture->addComponent(n));
    state.PauseTiming();
    architecture.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * c.count);
}

void insertNames(benchmark::State& state, const Case& c) {
  const auto names = finalNames(c);
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_unique<std::unordered_set<std::wstring>>();
    state.ResumeTiming();
    for (const auto& n : names) benchmark::DoNotOptimize(set->insert(n));
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * c.count);
}

const bool kRegistered = [] {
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
